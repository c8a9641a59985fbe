// SPDX-License-Identifier: GPL-2.0-or-later
// The adapter on an Arduino board's pins, the board on a serial device, as studio2dump-arduino
// sees it: the board found and opened, its firmware greeted, then let go.
#pragma once

#include <cstdio>

// The pause on the wire, in nanoseconds (a build setting, STUDIO2DUMP_ARDUINOPAUSE), and the
// cycles of the board's 16 MHz clock it is counted in: 1% more, for a resonator or crystal that
// runs fast, rounded up.
extern const long ARDUINOPAUSE;
extern const long PAUSECYCLES;

// How long the board has to answer, once its firmware has started: the greeting after the reset
// that opening the device gives it (its bootloader runs first), and each read's samples.
inline constexpr long GREETMS = 3000;
inline constexpr long ANSWERMS = 2000;

// Opens DEVICE (nullptr: the one board found), refuses one another program holds, greets its
// firmware and sets the pause. Returns EXITOK, or says on stderr what failed and what to do and returns
// EXITFAILED.
int ARDUINOOPEN(const char *DEVICE);
// Lets the device go; harmless when it was never opened.
void ARDUINOCLOSE();
// The settings lines of the run's banner (the pause, the board), and the same in a few words.
void ARDUINOSETTINGS(FILE *TO);
const char *ARDUINOSUMMARY();
