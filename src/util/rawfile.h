// SPDX-License-Identifier: GPL-2.0-or-later
// Whole-buffer reads and writes of files (the images, the trace), retrying what a signal interrupts.
#pragma once

#include <cstddef>
#include <cstdint>

// Reads up to SIZE bytes from FD into BUFFER, stopping early only at the end of the file;
// *GOT is how many were read. Returns 0 or an errno value.
int READFD(int FD, uint8_t *BUFFER, size_t SIZE, size_t *GOT);
// Reads up to SIZE bytes of the file at PATH into BUFFER; a shorter file is no failure, and
// *GOT is how many were read. Returns 0 or an errno value (the file is missing, is a directory,
// a read failed).
int READRAW(const char *PATH, uint8_t *BUFFER, size_t SIZE, size_t *GOT);
// The directory part of PATH (into DIR, SIZE bytes: "." for a bare name, "/" for "/x") and its last
// name (into *NAME, within PATH); false when PATH ends in a slash.
bool SPLITPATH(const char *PATH, char *DIR, size_t SIZE, const char **NAME);
// Writes all SIZE bytes to FD; returns 0 or an errno value.
int WRITERAW(int FD, const void *BUFFER, size_t SIZE);

// A FIFO with no process at its other end is waited for this many steps of PARTNERSTEP (3 seconds
// in all), so that a reader or writer started just before the run has time to open it, and one
// that never comes holds the run up no longer.
inline constexpr int PARTNERSTEPS = 300;
// Waits one step (10 ms).
void PARTNERSTEP();
