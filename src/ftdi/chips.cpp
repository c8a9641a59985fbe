// SPDX-License-Identifier: GPL-2.0-or-later
// Which row of the chip table a device is. Where the sources part on a figure the table holds the
// one that is safer for the run: the fastest bit-bang clock (a scope on an FT232R and pyftdi give
// 16 x the baud rate, libsigrok 30/4 and avrdude's ft245r.c 1/4 of it; libsigrok gives the FT232H
// 7.5 x, pyftdi 5 x), so that a pause counted at it holds on every chip.
#include "chips.h"

#include <cstring>

// Every chip's fastest divisor is whole, and its clock comes out no faster than it was asked for
// and each level no shorter than the pause, over the range of pauses a build may set.
static constexpr int64_t PAUSES[] = {1, 999, 1000, 1001, 1500, 2000, 2345, 68267, 250000, 1000000};
consteval bool SOUND()
{
	for (const FTDICHIP &CHIP : CHIPS) {
		if (CHIP.CLOCKTIMESDIVISOR % BITBANGCLOCK != 0 || CHIP.CLOCKTIMESDIVISOR / BITBANGCLOCK < 2)
			return false;
		for (int64_t WIRETIME : PAUSES)
			if (CHIPEIGHTHS(CHIP, WIRETIME) < 8 * CHIPDIVISOR(CHIP, WIRETIME) ||
			    CHIPDIVISOR(CHIP, WIRETIME) > DIVISORMOST || CHIPPAUSE(CHIP, WIRETIME) < WIRETIME ||
			    CHIPCLOCK(CHIP, WIRETIME) > BITBANGCLOCK)
				return false;
	}
	return true;
}
static_assert(SOUND(), "a chip's clock or pause would come out shorter than asked for");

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
