// SPDX-License-Identifier: GPL-2.0-or-later
// The chip table's rows by name, and the Pause line studio2dump-ftdi prints for a chip and a
// build's pause, as the unit tests' fake and the kernel tests' USB machine expect them.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>

#include "chips.h"

// The row of the chip table a model poses as, by its name.
inline const FTDICHIP *chipNamed(const char *name)
{
	for (const FTDICHIP &chip : CHIPS)
		if (strcmp(chip.NAME, name) == 0)
			return &chip;
	return nullptr;
}

inline std::string chipSettings(const FTDICHIP &chip, long wireTime)
{
	int clocks = CHIPIDLEBYTES(chip, wireTime) + 1;
	char text[200];
	snprintf(text, sizeof text,
		 "Pause = %ld ns on the wire (each level held %d clock%s of the %ld kHz bit-bang clock%s)\n",
		 CHIPPAUSE(chip, wireTime), clocks, clocks == 1 ? "" : "s", CHIPCLOCK(chip, wireTime) / 1000,
		 chip.ERRATUM ? ", the first of which may be cut short" : "");
	return text;
}
