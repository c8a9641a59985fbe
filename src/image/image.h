// SPDX-License-Identifier: GPL-2.0-or-later
// The dumped image and what happens to it after the dump: the reference check against
// TENNIS.BIN and the saving of ROM.BIN.
#pragma once

#include <cstddef>
#include <cstdint>

#include "romwindow.h"

// The files of a run, in the current directory: the image saved, and the reference it is held against.
#define ROMFILE "ROM.BIN"
#define TENNISFILE "TENNIS.BIN"
// The reference covers the first half of the window.
inline constexpr int REFERENCESIZE = ROMSIZE / 2;

// ROM[k] is the cartridge byte at address ROMBASE + k; the run fills it, the steps below read it.
extern uint8_t ROM[ROMSIZE];

// The second read of a verified dump: ROMAGAIN[k] is the byte read again at ROMBASE + k; held
// against ROM by READSAGREE (known.h).
extern uint8_t ROMAGAIN[ROMSIZE];

// Prints the match line when the first REFERENCESIZE bytes of ROM equal TENNIS.BIN, and says on
// stderr why not otherwise. A SUSPECT dump (blank, or with faults that repeat) is compared with
// nothing, and so is a reference that is blank or too short to tell.
void CHECKREFERENCE(bool SUSPECT);
// Warns on stderr when every byte of ROM is the same: what a missing adapter gives. True then.
bool CHECKBLANK();

// Makes sure the image, and the .st2 image ST2PATH when given, can be saved, before a line is
// driven: creates a temporary file beside each, with room for the whole file, and keeps it.
// Returns 0, or an errno value (-1: none) after saying which directory and why.
int PREPAREIMAGE(const char *ST2PATH = nullptr);
// What WRITEIMAGE did of each file: 0 when saved, else an errno value (ECANCELED: stopped by a
// signal, which ends the program once let through).
struct SAVED {
	int ROM;
	int ST2;
};
// Replaces ROM.BIN with ROM, and then ST2PATH, when given, with ST2SIZE bytes of ST2, each through
// its temporary file (made now if it was not prepared); the .st2 image only when ROM.BIN was
// saved. Says on stderr why a file was not saved.
SAVED WRITEIMAGE(const char *ST2PATH = nullptr, const uint8_t *ST2 = nullptr, size_t ST2SIZE = 0);
// Lets go of the image's and the .st2 image's temporary files, leaving the report's place, which
// the run still fills at its end whatever became of the dump.
void DROPIMAGES();
