// SPDX-License-Identifier: GPL-2.0-or-later
// The run's report (--report FILE): a plain-text account of what the run saw and concluded, to
// attach and to file, saved whole or not at all under the same rules as ROM.BIN.
#pragma once

#include <cstddef>

// The most a report holds; its place is made with this much room.
inline constexpr size_t REPORTMOST = 65536;

struct DUMPED;
// What the run tells the report of itself and of the dump.
struct RUNFACTS {
	const char *PROGRAM;  // "studio2dump-sim"
	const char *VERSION;  // "1.0.0"
	const char *SUMMARY;  // this build's settings in a few words, as --version gives them
	const char *COMMAND;  // the command line, its words as given, made printable
	const char *SETTINGS; // the banner's settings lines (the host, the pause), as printed; "": none
	int STATUS;           // the exit status the run ends with
	bool READ;            // the first window was read whole
	const DUMPED *DUMP;   // what the dump read; nullptr before it
	bool HIGH;            // the second window was read whole (--st2)
	bool TWICE;           // read a second time (--verify), and compared
	bool AGREE;           // the second read agreed with the first
	bool SUSPECT;         // blank, or showing a fault that repeats
	bool DEMO;            // the simulator's demo cartridge
	bool SAVED;           // ROM.BIN saved
	const char *ST2FILE;  // the .st2 image asked for; nullptr: none
	bool ST2SAVED;        // and saved
};

// Makes the report's place, as PREPARESAVE does for ROM.BIN. Returns 0, or an errno value (-1: none)
// after saying which directory and why.
int PREPAREREPORT(const char *PATH);
// Writes the report of the run into PATH, whole or not at all: the program and its version, the
// date, the host and the pause, how the run ended and why, each window read with its size and
// CRC32, MD5, SHA-1 and SHA-256, the known cartridge or none, the faults the dump shows, every
// message the run said, and, for a saved image, its lines for a MAME software list. Returns 0, or
// an errno value after saying the report was not saved.
int WRITEREPORT(const char *PATH, const RUNFACTS &FACTS);
