// The x86 port instructions behind direct I/O (see ioinstr.h).
#include "ioinstr.h"

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>

void OUTBYTE(uint16_t IOADDRESS, uint8_t VALUE)
{
	outb(VALUE, IOADDRESS);
}

uint8_t INBYTE(uint16_t IOADDRESS)
{
	return inb(IOADDRESS);
}
#endif
