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
// good), --verify may come more than once, --st2 FILE names the .st2 image to write as well (the
// last one given), and -- ends the options. Takes OPTION as getopt_long gave it ('h', 'V', 'a'
// and 'S' for those) into *ASKED, *VERIFY and *ST2FILE; false when it is none of them.
bool COMMONOPTION(int OPTION, int *ASKED, bool *VERIFY, const char **ST2FILE);
// The long options every program takes, for its table (COMMONOPTION reads them).
#define COMMONOPTIONS                                                                                                  \
	{"help", no_argument, nullptr, 'h'}, {"st2", required_argument, nullptr, 'S'},                                 \
		{"verify", no_argument, nullptr, 'a'},                                                                 \
	{                                                                                                              \
		"version", no_argument, nullptr, 'V'                                                                   \
	}

// Checks, before anything is opened, the .st2 image's name: given, and not ROM.BIN, TENNIS.BIN,
// the cartridge image or the trace (nor a link to one); its place is made with ROM.BIN's
// (PREPAREIMAGE). Returns EXITOK, or EXITUSAGE after saying why.
int ST2CHECK(const char *ST2FILE, const char *CARTFILE = nullptr, const char *TRACEFILE = nullptr);

// True when PATH is the file OTHER, or leads there through symbolic links (also to an OTHER not
// there yet): by device and inode where both exist, else by the same name in the same directory.
// For the files a run creates fresh, which must not be one it reads or writes besides.
bool LEADSTOFILE(const char *PATH, const char *OTHER);

// Prints the version line: the program, its version and this build's settings, as its back end
// gives them (THEBACKEND.SUMMARY).
void PRINTVERSION();
// Answers the question COMMONOPTION took: 'h', the usage line and then what HELP prints; 'V', the
// version line. Returns the status, as ANSWERED does.
int ANSWER(int ASKED, const char *USAGE, void (*HELP)());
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
// image only when the two reads agree; ST2FILE, when given, has the second window read too (twice
// with VERIFY) and both saved as that .st2 image after ROM.BIN. Returns the exit status (EXITOK
// when ROM.BIN and any .st2 image were saved, EXITDIFFER when the two reads differ, else
// EXITFAILED, also when the port was lost in the middle).
int DUMP(bool DEMO, bool VERIFY = false, const char *ST2FILE = nullptr);
