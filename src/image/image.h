// SPDX-License-Identifier: GPL-2.0-or-later
// The dumped image and what happens to it after the dump: the reference check against
// TENNIS.BIN and the saving of ROM.BIN.
// The image files' returns: a step that can fail returns 0 or an errno value after saying why
// (-1 where it refused with no system call failing), a check returns a bool (true: the dump shows
// it), and the save what became of each file (SAVED).
#pragma once

#include <cstddef>
#include <cstdint>

#include "romwindow.h"

// The files of a run, in the current directory: the image saved, and the reference it is held against.
#define ROMFILE "ROM.BIN"
#define TENNISFILE "TENNIS.BIN"
// The reference covers the first half of the window.
inline constexpr int REFERENCESIZE = ROMSIZE / 2;

// The cartridge as one dump read it, owned by the dump (src/run/dump.cpp) and handed to every step
// after the reads: ROM[k] is the byte at ROMBASE + k (ROM.BIN), HIGH[k] the byte at HIGHBASE + k
// (the second window, --st2), and ROMAGAIN and HIGHAGAIN the same read a second time (--verify).
struct DUMPED {
	uint8_t ROM[ROMSIZE];
	uint8_t ROMAGAIN[ROMSIZE];
	uint8_t HIGH[ROMSIZE];
	uint8_t HIGHAGAIN[ROMSIZE];
};

// Prints the match line when the first REFERENCESIZE bytes of the dump equal TENNIS.BIN, and says
// on stderr why not otherwise. A SUSPECT dump (blank, or with faults that repeat) is compared with
// nothing, and so is a reference that is blank or too short to tell.
void CHECKREFERENCE(const DUMPED &D, bool SUSPECT);
// Warns on stderr when every byte of the dump is the same: what a missing adapter gives. True then.
bool CHECKBLANK(const DUMPED &D);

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
// Replaces ROM.BIN with the dump's first window, and then ST2PATH, when given, with ST2SIZE bytes of
// ST2, each through its temporary file (made now if it was not prepared); the .st2 image only when
// ROM.BIN was saved. Says on stderr why a file was not saved.
SAVED WRITEIMAGE(const DUMPED &D, const char *ST2PATH = nullptr, const uint8_t *ST2 = nullptr, size_t ST2SIZE = 0);
// Lets go of the image's and the .st2 image's temporary files, leaving the report's place, which
// the run still fills at its end whatever became of the dump.
void DROPIMAGES();
