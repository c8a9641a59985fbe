// SPDX-License-Identifier: GPL-2.0-or-later
// The one main of every program, the one lifecycle: the command line read (options.cpp), then the
// back end opened, the image's place made, the dump run and the back end let go, and the run's
// report written where one was asked for. Which program it is, is the back end it is linked with
// (THEBACKEND).
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "backend.h"
#include "dump.h"
#include "dumpreport.h"
#include "image.h"
#include "options.h"
#include "process.h"
#include "report.h"
#include "save.h"
#include "stops.h"
#include "text.h"

// A stop signal during the run: what the back end must do at once (a trace ends on a whole record),
// then the temporary files go; the port goes with the process.
static void ONSTOP(int SIGNAL)
{
	if (THEBACKEND.STOPPING != nullptr)
		THEBACKEND.STOPPING();
	STOPPED(SIGNAL);
}

// The back end let go, and the run's status, as the back end makes it.
static int FINISH(int STATUS, const char *SAVED)
{
	if (THEBACKEND.CLOSE != nullptr)
		THEBACKEND.CLOSE();
	return THEBACKEND.FINISH != nullptr ? THEBACKEND.FINISH(STATUS, SAVED) : STATUS;
}

// The command line as given, made printable, for the report: read before the options are read,
// which gather the operands.
static const char *COMMANDLINE(int ARGC, char **ARGV)
{
	static char LINE[1024];
	size_t AT = 0;
	for (int I = 0; I < ARGC && AT < sizeof LINE; I++)
		AT += static_cast<size_t>(snprintf(LINE + AT, sizeof LINE - AT, "%s%s", I > 0 ? " " : "",
						   I == 0 ? THEBACKEND.PROGRAM : ARGV[I]));
	PRINTABLE(LINE);
	return LINE;
}

// The banner's settings lines, for the report: the host as the back end opened it.
static const char *SETTINGSTEXT()
{
	static char TEXT[1024];
	TEXT[0] = '\0';
	FILE *INTO = fmemopen(TEXT, sizeof TEXT, "w");
	if (INTO == nullptr)
		return "";
	THEBACKEND.SETTINGS(INTO);
	fclose(INTO);
	TEXT[sizeof TEXT - 1] = '\0';
	return TEXT;
}

// Writes the run's report, when asked for, and gives the status to end with: a report not saved
// fails a run that had not failed.
static int REPORTED(const char *PATH, RUNFACTS &FACTS, int STATUS)
{
	if (PATH == nullptr)
		return STATUS;
	// A program installed set-user-ID root that still runs as root (it gave up root once the port
	// was set up, and the port could not be) writes no file of the user's.
	if (geteuid() != getuid() || getegid() != getgid()) {
		REPORT(0, "the report %s was not written: the program still runs with rights of another user", PATH);
		return STATUS == EXITOK ? EXITFAILED : STATUS;
	}
	FACTS.STATUS = STATUS;
	if (WRITEREPORT(PATH, FACTS) != 0)
		return STATUS == EXITOK ? EXITFAILED : STATUS;
	return STATUS;
}

int main(int ARGC, char **ARGV)
{
	const BACKEND &BACK = THEBACKEND;
	STARTUP(BACK.PROGRAM);
	RUNFACTS FACTS = {};
	FACTS.PROGRAM = BACK.PROGRAM;
	FACTS.VERSION = VERSION;
	FACTS.COMMAND = COMMANDLINE(ARGC, ARGV);
	FACTS.SETTINGS = "";
	COMMAND ASKED;
	// A word refused, or a question answered: nothing more to do.
	if (int STATUS = READCOMMAND(ARGC, ARGV, &ASKED); STATUS != EXITOK || ASKED.ASKED != 0)
		return STATUS;
	FACTS.SUMMARY = BACK.SUMMARY();

	CATCHSTOPS(ONSTOP);
	// The port first, then the image's place: a run that cannot have either drives nothing. The
	// image's place is made after the port is set up, when set-user-ID root has been given up: the
	// files are the user's.
	if (int STATUS = BACK.OPEN(); STATUS != EXITOK)
		return REPORTED(ASKED.REPORTFILE, FACTS, STATUS);
	FACTS.SETTINGS = ASKED.REPORTFILE != nullptr ? SETTINGSTEXT() : "";
	if (PREPAREIMAGE(ASKED.ST2FILE) != 0) {
		DROPSAVES();
		return REPORTED(ASKED.REPORTFILE, FACTS, FINISH(EXITFAILED, nullptr));
	}
	// A report that cannot be saved there is known now too; it is not tried again at the end.
	if (ASKED.REPORTFILE != nullptr && PREPAREREPORT(ASKED.REPORTFILE) != 0) {
		DROPSAVES();
		return FINISH(EXITFAILED, nullptr);
	}
	if (BACK.START != nullptr)
		if (int STATUS = BACK.START(); STATUS != EXITOK) {
			DROPIMAGES();
			return REPORTED(ASKED.REPORTFILE, FACTS, FINISH(STATUS, nullptr));
		}
	int STATUS = DUMP(BACK.MADEUP != nullptr && BACK.MADEUP(), ASKED.VERIFY, ASKED.ST2FILE, &FACTS);
	return REPORTED(ASKED.REPORTFILE, FACTS, FINISH(STATUS, STATUS == EXITOK ? ROMFILE : nullptr));
}
