// SPDX-License-Identifier: GPL-2.0-or-later
// The dumped image and what happens to it after the dump: the reference check against
// TENNIS.BIN and the saving of ROM.BIN.
#pragma once

#include <csignal>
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
// The signals that stop a run from the keyboard, a kill or a closed terminal: held back while the
// temporary image is made or renamed; the run removes it when one ends the program.
inline constexpr int STOPSIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Makes sure the image can be saved where the run stands, before a line is driven: creates the
// temporary file beside ROM.BIN, with room for the whole image, and keeps it. Returns 0, or an
// errno value after saying which directory and why.
int PREPAREIMAGE();
// Replaces ROM.BIN with ROM, through the temporary file (made now if it was not prepared); returns
// 0 when saved, or an errno value (and says why on stderr).
int WRITEIMAGE();
// Removes the temporary file, if there is one; safe in a signal handler.
void DROPIMAGE();

// Checks before a run that PATH can be written as a file of its own: its directory is there and
// takes files, and PATH is no directory. Returns 0 or an errno value.
int PREPAREFILE(const char *PATH);
// Replaces the file PATH with SIZE bytes of DATA as ROM.BIN is replaced: whole or not at all, any
// earlier file kept on a failure, no temporary file left. Returns 0 or an errno value (ECANCELED:
// stopped by a signal, said on stderr; the signal ends the program once let through).
int WRITEFILE(const char *PATH, const uint8_t *DATA, size_t SIZE);
