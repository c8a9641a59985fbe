// SPDX-License-Identifier: GPL-2.0-or-later
// A back end as the run sees it, one a program: its descriptor, read by the one main and the run
// (src/run) alone. Each back end defines THEBACKEND in its folder's descriptor file, compiled with
// the program, which may read this header and its own. The steps every back end must have are
// references, so that a descriptor without one does not compile; the rest may be left out.
// The run's returns, the descriptors' with them: exit statuses (report.h), EXITOK to go on.
#pragma once

#include <cstdio>
#include <getopt.h>

#include "files.h"

struct BACKEND {
	const char (&PROGRAM)[]; // "studio2dump-ftdi": its messages' name, and its manual page's
	const char (&THROUGH)[]; // how it reaches the adapter, for --help: "through the adapter..."
	// Its own options and operands, for the usage line after the shared ones (each led by a space,
	// or by a new line and the indent).
	const char *USAGE = "";
	void (*HELP)() = nullptr; // what its own options do, for --help
	// Its one option, where it has just one and it takes a value ("device", for --device PATH), and
	// what takes the value: EXITOK, or EXITUSAGE after saying why (both or none). The run makes the
	// option's entry.
	const char *VALUEOPTION = nullptr;
	int (*TAKEVALUE)(const char *VALUE) = nullptr;
	// Or its own long options, ended by a zero entry, and what takes each one's letter (both or none).
	const option *OPTIONS = nullptr;
	int (*OPTION)(int LETTER, const char *VALUE) = nullptr;
	// The words after the options (the simulator's cartridge image); none: it takes none.
	int (*OPERANDS)(int COUNT, char *const *WORDS) = nullptr;
	// The files of its own it reads and writes this run, each with its words for messages, for the
	// checks of the names the run writes (*COUNT of them; a name nullptr: not given this run).
	const RUNFILE *(*FILES)(int *COUNT) = nullptr;
	int (&OPEN)();            // the port claimed, before any file is made; EXITOK or a status said
	int (*START)() = nullptr; // after the image's place is made, before the first line is driven
	// The port let go, also after a failure; none: it goes with the process.
	void (*CLOSE)() = nullptr;
	// What the back end makes of the run's status once it is over (the simulator's verdict on the
	// protocol); SAVED names the image the run saved, nullptr when it saved none. None: it stays.
	int (*FINISH)(int STATUS, const char *SAVED) = nullptr;
	void (*STOPPING)() = nullptr; // a stop signal came: what must be done at once (signal-safe)
	void (&SETTINGS)(FILE *TO);   // the settings lines of the run's banner, into TO
	const char *(&SUMMARY)();     // the same settings in a few words, for --version and --help
	bool (*MADEUP)() = nullptr;   // the cartridge is the simulator's own demo
};
extern const BACKEND THEBACKEND;
