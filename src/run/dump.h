// SPDX-License-Identifier: GPL-2.0-or-later
// The dump run shared by every executable: settings report, lines to rest, 1024 reads, image files.
#pragma once

#include <getopt.h>

// What both programs do first: make sure descriptors 0, 1 and 2 are open, name the program in
// its messages, and print each stdout line the moment it is complete.
void STARTUP(const char *NAME);

// Says on stderr what is wrong with the option getopt_long has just turned down, as the user
// typed it (OPTION is ':' for a missing argument, '?' for anything else; optstring begins with
// ':'; LONGOPTIONS is the table getopt_long was given), then USAGE. Returns EXITUSAGE.
int BADOPTION(char **ARGV, int OPTION, const option *LONGOPTIONS, const char *USAGE);

// The options every program takes, read the same way by each: -h/--help and --version ask a
// question (the first asked is answered, once the whole command line has been read and found
// good), --verify may come more than once, and -- ends the options. Takes OPTION as getopt_long
// gave it ('h', 'V' or 'a' for those) into *ASKED and *VERIFY; false when it is none of them.
bool COMMONOPTION(int OPTION, int *ASKED, bool *VERIFY);

// Prints the version line: the program, its version and this build's settings, as its back end
// gives them (PORTSUMMARY).
void PRINTVERSION();
// The status for an answer to --help or --version just printed: EXITFAILED, said on stderr, when
// it could not be written.
int ANSWERED();

// Has HANDLER catch the stop signals (image.h) that are not ignored, each holding the others back.
void CATCHSTOPS(void (*HANDLER)(int));
// What a handler ends with: the temporary image removed, then the program ended by SIGNAL itself.
// Safe in a signal handler.
[[noreturn]] void STOPPED(int SIGNAL);

// Runs the whole dump on whatever port the executable links; DEMO says the cartridge is the
// simulator's made-up one; VERIFY reads the cartridge a second time after the run, and saves the
// image only when the two reads agree. Returns the exit status (EXITOK when ROM.BIN was saved,
// EXITDIFFER when the two reads differ, else EXITFAILED, also when the port was lost in the middle).
int DUMP(bool DEMO, bool VERIFY = false);
