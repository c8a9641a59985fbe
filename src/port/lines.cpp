// SPDX-License-Identifier: GPL-2.0-or-later
// Output line changes: always on PORTBYTE first, then the whole byte to the data register.
// The data register is never read back, and no change pauses by itself.
#include "port.h"
#include "portio.h"

uint8_t PORTBYTE = 0;

void RAISELINE(uint8_t MASK)
{
	PORTBYTE = static_cast<uint8_t>(PORTBYTE | MASK);
	PORTWRITE(PORT, PORTBYTE);
}

void LOWERLINE(uint8_t MASK)
{
	PORTBYTE = static_cast<uint8_t>(PORTBYTE & ~MASK);
	PORTWRITE(PORT, PORTBYTE);
}

void LINESATREST()
{
	// 0x00, then 0x10, then 0x18: whatever the port held before, the adapter sees every line
	// low first. No pause here, and none before the first read.
	PORTBYTE = 0;
	PORTWRITE(PORT, PORTBYTE);
	RAISELINE(ADDRPHASE);
	RAISELINE(DATALOAD);
}
