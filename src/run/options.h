// SPDX-License-Identifier: GPL-2.0-or-later
// The command line every program reads the same way.
#pragma once

// What the command line asked for.
struct COMMAND {
	int ASKED;              // 'h' or 'V': a question, answered already; 0: a dump
	bool VERIFY;            // read the cartridge twice, and save only when the reads agree
	const char *ST2FILE;    // the .st2 image to write as well; nullptr: none
	const char *REPORTFILE; // the run's report to write; nullptr: none
};

// Reads the whole command line into *INTO: the options every program takes, the back end's own
// and its operands (THEBACKEND), and checks the names of the files the run writes fresh against
// the others. Returns an exit status: EXITOK with INTO->ASKED 0 when the dump is to run, EXITOK
// with a question answered, or the status to end with (a word refused, said with the usage line).
int READCOMMAND(int ARGC, char **ARGV, COMMAND *INTO);

// This program's version, "1.0.0".
extern const char *const VERSION;

// Prints the version line: the program, its version and this build's settings, as its back end
// gives them (THEBACKEND.SUMMARY).
void PRINTVERSION();
