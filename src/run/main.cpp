// SPDX-License-Identifier: GPL-2.0-or-later
// The one main of every program, the one lifecycle: the command line read (options.cpp), then the
// back end opened, the image's place made, the dump run and the back end let go. Which program it
// is, is the back end it is linked with (THEBACKEND).
#include "backend.h"
#include "dump.h"
#include "image.h"
#include "options.h"
#include "process.h"
#include "report.h"
#include "save.h"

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

int main(int ARGC, char **ARGV)
{
	const BACKEND &BACK = THEBACKEND;
	STARTUP(BACK.PROGRAM);
	COMMAND ASKED;
	if (int STATUS = READCOMMAND(ARGC, ARGV, &ASKED); STATUS >= 0)
		return STATUS;

	CATCHSTOPS(ONSTOP);
	// The port first, then the image's place: a run that cannot have either drives nothing. The
	// image's place is made after the port is set up, when set-user-ID root has been given up: the
	// files are the user's.
	if (int STATUS = BACK.OPEN(); STATUS != EXITOK)
		return STATUS;
	if (PREPAREIMAGE(ASKED.ST2FILE) != 0)
		return FINISH(EXITFAILED, nullptr);
	if (BACK.START != nullptr)
		if (int STATUS = BACK.START(); STATUS != EXITOK) {
			DROPSAVES();
			return FINISH(STATUS, nullptr);
		}
	int STATUS = DUMP(BACK.MADEUP != nullptr && BACK.MADEUP(), ASKED.VERIFY, ASKED.ST2FILE);
	return FINISH(STATUS, STATUS == EXITOK ? ROMFILE : nullptr);
}
