// SPDX-License-Identifier: GPL-2.0-or-later
// The parallel port by direct I/O instructions (x86 only): for cards the kernel driver does
// not know, or machines without ppdev. Needs root (CAP_SYS_RAWIO) and no kernel lockdown.
#include "directio.h"

#include <cerrno>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>

#include "ioinstr.h"

// Control register bits: 0x0C is nInit high and SelectIn set, strobe and autofeed idle;
// 0x20 would turn the data lines into inputs, 0x10 would enable the interrupt.
static constexpr uint8_t CONTROLIDLE = 0x0C;

int IOOPEN(uint16_t ADDRESS)
{
	if (ioperm(ADDRESS, 3, 1) != 0)
		return errno;
	// ioperm succeeds whether or not a card sits there. Like the kernel's own probe, see that the
	// control register keeps what is written to its low four bits (pins 1, 14, 16 and 17, which
	// the adapter does not use); an empty bus reads back 0xFF.
	uint16_t CONTROL = static_cast<uint16_t>(ADDRESS + 2);
	static const uint8_t PROBES[] = {0x0C, 0x0E};
	bool ANSWERS = true;
	for (uint8_t VALUE : PROBES) {
		OUTBYTE(CONTROL, VALUE);
		ANSWERS = ANSWERS && (INBYTE(CONTROL) & 0x0F) == VALUE;
	}
	// Whatever the firmware or an earlier program left: data lines out, interrupt off.
	OUTBYTE(CONTROL, CONTROLIDLE);
	if (!ANSWERS) {
		ioperm(ADDRESS, 3, 0);
		return ENXIO;
	}
	return 0;
}

void IOWRITE(uint16_t IOADDRESS, uint8_t VALUE)
{
	OUTBYTE(IOADDRESS, VALUE);
}

uint8_t IOREAD(uint16_t IOADDRESS)
{
	return INBYTE(IOADDRESS);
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
