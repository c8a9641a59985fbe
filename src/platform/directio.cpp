// The parallel port by direct I/O instructions (x86 only): for cards the kernel driver does
// not know, or machines without ppdev. Needs root (CAP_SYS_RAWIO) and no kernel lockdown.
#include <cerrno>

#include "directio.h"

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>

int IOOPEN(uint16_t ADDRESS)
{
	// Data, status and control registers.
	return ioperm(ADDRESS, 3, 1) == 0 ? 0 : errno;
}

void IOWRITE(uint16_t IOADDRESS, uint8_t VALUE)
{
	outb(VALUE, IOADDRESS);
}

uint8_t IOREAD(uint16_t IOADDRESS)
{
	return inb(IOADDRESS);
}
#else
int IOOPEN(uint16_t)
{
	return ENOTSUP;
}

void IOWRITE(uint16_t, uint8_t) {}

uint8_t IOREAD(uint16_t)
{
	return 0xFF;
}
#endif
