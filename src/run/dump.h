// SPDX-License-Identifier: GPL-2.0-or-later
// The dump run shared by every executable: settings report, lines to rest, 1024 reads, image files.
#pragma once

// What both programs do first: make sure descriptors 0, 1 and 2 are open, name the program in
// its messages, and print each stdout line the moment it is complete.
void STARTUP(const char *NAME);

// Says on stderr what is wrong with the option getopt_long has just turned down (OPTION is ':'
// for a missing argument, '?' for anything else; optstring begins with ':'), then USAGE.
// Returns the exit status for it, 2.
int BADOPTION(char **ARGV, int OPTION, const char *USAGE);

// Prints the version line: the program, its version and this build's two settings.
void PRINTVERSION();

// Runs the whole dump on whatever port the executable links; returns the exit status
// (0 when ROM.BIN was saved, 1 when it was not).
int DUMP();
