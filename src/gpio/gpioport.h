// SPDX-License-Identifier: GPL-2.0-or-later
// The adapter on the lines of a Linux GPIO chip, through libgpiod, as studio2dump-gpio sees it: the
// lines found and taken, then let go.
#pragma once

#include "port.h"

// The pause on the wire: each level the run sets stands at least this many nanoseconds before the
// next change or sample, by the monotonic clock, however fast the machine's calls are (a build
// setting, STUDIO2DUMP_GPIOPAUSE).
extern const long GPIOPAUSE;

// The Raspberry Pi's header, where no lines are named: its GPIO chip, known by its label (Pi 1 to
// 3 and Zero, Pi 4, Pi 5), and the lines of the line map's order (ADDRDATA ... HIGHLATCH, DATAIN)
// on it, by GPIO number: all on pins 11 to 29 of the 40-pin header (docs/gpio.md).
inline constexpr const char *PICHIPS[] = {"pinctrl-bcm2835", "pinctrl-bcm2711", "pinctrl-rp1"};
inline constexpr int PILINES[LINECOUNT] = {17, 27, 22, 23, 24, 25, 5};

// The lines asked for with --gpio CHIP:LINE,...: the chip as gpiodetect names it (a
// name such as gpiochip0, a path, a number or a label), then the seven lines in the line map's
// order, each a line number or a line name as gpioinfo shows them.
struct GPIOCHOICE {
	char CHIP[64];
	char LINES[LINECOUNT][32];
};
// Reads VALUE into *INTO; false when it is not a chip and seven lines.
bool PARSEGPIO(const char *VALUE, GPIOCHOICE *INTO);

// Finds the chip and its lines (CHOSEN; nullptr: the Raspberry Pi's header, as above), refuses
// before any line is taken or driven a chip that is not there, a line it does not have, one named
// twice or one another program holds, then takes the six outputs and DATAIN. Returns EXITOK, or says on
// stderr what failed and what to do and returns EXITFAILED.
int GPIOOPEN(const GPIOCHOICE *CHOSEN);
// Lets the lines and the chip go; harmless when they were never taken.
void GPIOCLOSE();
// The settings lines of the run's banner (the pause, the chip and its lines), and the same in a
// few words.
void GPIOSETTINGS(FILE *TO);
const char *GPIOSUMMARY();
