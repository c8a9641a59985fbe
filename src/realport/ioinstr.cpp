// SPDX-License-Identifier: GPL-2.0-or-later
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
#else
// No port instructions here: directio.cpp never gets as far as calling these.
void OUTBYTE(uint16_t, uint8_t) {}

uint8_t INBYTE(uint16_t)
{
	return 0xFF;
}
#endif
