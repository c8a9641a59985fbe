// SPDX-License-Identifier: GPL-2.0-or-later
// The files a run saves whole or not at all (ROM.BIN, the .st2 image, the report): each one's place made
// before the dump, then written, flushed, named and renamed into place after it.
#pragma once

#include <cstddef>
#include <cstdint>

// The files saved, one slot each.
inline constexpr int SAVEROM = 0, SAVEST2 = 1, SAVEREPORT = 2, SAVES = 3;

// Makes sure PATH can be saved, before a line is driven: it is no directory, no device, FIFO or
// socket (which a save would replace with a file), not another user's in a sticky directory, and
// its directory takes a file of its own beside it, made now with ROOM bytes taken and kept in
// slot WHICH. Returns 0, or an errno value (-1 where no system call failed) after saying, as WHAT,
// which directory and why.
int PREPARESAVE(int WHICH, const char *PATH, const char *WHAT, size_t ROOM);
// Writes SIZE bytes of DATA into slot WHICH's file, flushes it to disk and gives it a name beside
// PATH (made now if it was not prepared). Returns 0, or an errno value after saying that PATH was
// not saved and why; the temporary file is gone then.
int FILLSAVE(int WHICH, const char *PATH, const uint8_t *DATA, size_t SIZE);
// Puts slot WHICH's filled file in place of PATH. Returns 0, or an errno value after saying so.
int PLACESAVE(int WHICH, const char *PATH);
// Says PATH was not saved, and WHY, leaving any earlier one as it was.
void NOTSAVED(const char *PATH, const char *WHY, int ERROR);
// The file slot WHICH was last asked to save, as named (nullptr: none yet), and whether it is in
// place now. Safe in a signal handler.
const char *SAVEPATH(int WHICH);
bool SAVEPLACED(int WHICH);
// Removes slot WHICH's temporary file, named or not; DROPSAVES every slot's. Safe in a signal handler.
void DROPSAVE(int WHICH);
void DROPSAVES();
