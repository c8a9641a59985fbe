// SPDX-License-Identifier: GPL-2.0-or-later
// Which row of the chip table a device is. Where the sources part on a figure the table holds the
// one that is safer for the run: the fastest bit-bang clock (a scope on an FT232R and pyftdi give
// 16 x the baud rate, libsigrok 30/4 and avrdude's ft245r.c 1/4 of it; libsigrok gives the FT232H
// 7.5 x, pyftdi 5 x), so that a pause counted at it holds on every chip.
#include "chips.h"

#include <cstring>

// Every figure the back end counts in is whole: the divisor, the rate, the clock's tick.
static_assert(1000000000L % BITBANGCLOCK == 0);
consteval bool WHOLE()
{
	for (const FTDICHIP &CHIP : CHIPS)
		if (CHIP.CLOCKTIMESDIVISOR % BITBANGCLOCK != 0 || CHIPDIVISOR(CHIP) < 2)
			return false;
	return true;
}
static_assert(WHOLE(), "each chip's divisor for the bit-bang clock must be whole");

const FTDICHIP *CHIPOF(uint16_t PRODUCT, uint16_t RELEASE, const char *PRODUCTSTRING)
{
	uint8_t FAMILY = static_cast<uint8_t>(RELEASE >> 8);
	for (const FTDICHIP &CHIP : CHIPS) {
		if (CHIP.FAMILY != FAMILY || (CHIP.PRODUCT != PRODUCT && !(PRODUCT == 0x0000 && CHIP.ERASABLE)))
			continue;
		size_t LENGTH = strlen(CHIP.PRODUCTSTRING);
		if (LENGTH == 0 ||
		    (PRODUCTSTRING != nullptr && strncmp(PRODUCTSTRING, CHIP.PRODUCTSTRING, LENGTH) == 0))
			return &CHIP;
	}
	return nullptr;
}
