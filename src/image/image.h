// SPDX-License-Identifier: GPL-2.0-or-later
// The dumped image and what happens to it after the dump: the reference check against
// TENNIS.BIN and the saving of ROM.BIN.
#pragma once

#include <cstdint>

// ROM[k] is the cartridge byte at address 0x0400 + k; the run fills it, the steps below read it.
extern uint8_t ROM[1024];

// Prints the match line when the first 512 bytes of ROM equal TENNIS.BIN.
void CHECKREFERENCE();
// Warns on stderr when every byte of ROM is the same: what a missing adapter gives. True then.
bool CHECKBLANK();
// Replaces ROM.BIN with ROM; returns 0 when saved, or an errno value (and says why on stderr).
int WRITEIMAGE();
