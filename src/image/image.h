// SPDX-License-Identifier: GPL-2.0-or-later
// The dumped image and what happens to it after the dump: the reference check against
// TENNIS.BIN and the saving of ROM.BIN.
#pragma once

#include <cstdint>

#include "port.h"

// The files of a run, in the current directory: the image saved, and the reference it is held against.
#define ROMFILE "ROM.BIN"
#define TENNISFILE "TENNIS.BIN"
// The reference covers the first half of the window.
inline constexpr int REFERENCESIZE = ROMSIZE / 2;

// ROM[k] is the cartridge byte at address ROMBASE + k; the run fills it, the steps below read it.
extern uint8_t ROM[ROMSIZE];

// Prints the match line when the first REFERENCESIZE bytes of ROM equal TENNIS.BIN.
void CHECKREFERENCE();
// Warns on stderr when every byte of ROM is the same: what a missing adapter gives. True then.
bool CHECKBLANK();
// Replaces ROM.BIN with ROM; returns 0 when saved, or an errno value (and says why on stderr).
int WRITEIMAGE();
