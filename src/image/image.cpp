// SPDX-License-Identifier: GPL-2.0-or-later
// Reference check and image file. ROM.BIN is written to a temporary file beside it and
// renamed into place, so a failed or interrupted save never leaves a half-written or lost image.
#include "image.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "rawfile.h"
#include "report.h"

uint8_t ROM[ROMSIZE];
static uint8_t TENNISROM[REFERENCESIZE];

static const char NOTCOMPARED[] = "the image was not compared with the reference";
#define NOTSAVEDSAYS ROMFILE " not saved (any earlier " ROMFILE " is kept as it was)"

void CHECKREFERENCE()
{
	// Without blocking: a FIFO named TENNIS.BIN must not hold the run up before the image is saved.
	int FD = open(TENNISFILE, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
	if (FD < 0) {
		REPORT(errno, "%s: cannot read " TENNISFILE, NOTCOMPARED);
		return;
	}
	struct stat ST;
	int ERROR = fstat(FD, &ST) != 0 ? errno : S_ISDIR(ST.st_mode) ? EISDIR : 0;
	if (ERROR == 0 && !S_ISREG(ST.st_mode)) {
		close(FD);
		REPORT(0, "%s: " TENNISFILE " is not a regular file", NOTCOMPARED);
		return;
	}
	size_t GOT = 0;
	if (ERROR == 0)
		ERROR = READFD(FD, TENNISROM, sizeof TENNISROM, &GOT);
	close(FD);
	// An unreadable reference is skipped, not compared as zeros: an all-zero dump (a data
	// line stuck low) must never look like a match.
	if (ERROR != 0) {
		REPORT(ERROR, "%s: cannot read " TENNISFILE, NOTCOMPARED);
		return;
	}
	// A short file is no failure: what was not read stays zero and is compared as zero.
	if (GOT < sizeof TENNISROM)
		REPORT(0, TENNISFILE " holds only %zu of the %d bytes compared; the rest counts as zero", GOT,
		       REFERENCESIZE);

	int16_t MATCH = 1;
	for (int I = 0; I < REFERENCESIZE; I++)
		if (TENNISROM[I] != ROM[I])
			MATCH = 0;
	if (MATCH)
		printf("Image Matches TENNIS Rom.\n");
}

bool CHECKBLANK()
{
	for (int I = 1; I < ROMSIZE; I++)
		if (ROM[I] != ROM[0])
			return false;
	REPORT(0,
	       "warning: every byte of the image is 0x%02x, so the dump looks blank; "
	       "check the adapter, its cable and the cartridge",
	       ROM[0]);
	return true;
}

static int NOTSAVED(const char *STEP, const char *TEMP, int ERROR)
{
	if (TEMP != nullptr)
		unlink(TEMP);
	REPORT(ERROR, NOTSAVEDSAYS ": %s", STEP);
	return ERROR;
}

// The signals that stop a run from the keyboard, a kill or a closed terminal.
static const int STOPSIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// True when one of them arrived while they were held back and will end the program once let
// through: one whose disposition is the default. An ignored one (nohup) changes nothing.
static bool STOPPENDING()
{
	sigset_t PENDING;
	sigpending(&PENDING);
	for (int SIGNAL : STOPSIGNALS) {
		struct sigaction NOW;
		if (sigismember(&PENDING, SIGNAL) == 1 && sigaction(SIGNAL, nullptr, &NOW) == 0 &&
		    NOW.sa_handler == SIG_DFL)
			return true;
	}
	return false;
}

static int SAVE()
{
	// mkstemp opens with O_EXCL: a planted link under the temporary name is never followed.
	char TEMP[] = ROMFILE ".XXXXXX";
	int FD = mkstemp(TEMP);
	if (FD < 0)
		return NOTSAVED("cannot create a temporary file in this directory", nullptr, errno);

	// The usual mode of a new file, 0666 less the umask, in place of mkstemp's 0600.
	mode_t MASK = umask(0);
	umask(MASK);
	if (fchmod(FD, 0666 & ~MASK) != 0) {
		int ERROR = errno;
		close(FD);
		return NOTSAVED("cannot set the temporary file's mode", TEMP, ERROR);
	}

	if (int ERROR = WRITERAW(FD, ROM, sizeof ROM); ERROR != 0) {
		close(FD);
		return NOTSAVED("cannot write the temporary file", TEMP, ERROR);
	}
	if (fsync(FD) != 0) {
		int ERROR = errno;
		close(FD);
		return NOTSAVED("cannot flush the temporary file to disk", TEMP, ERROR);
	}
	if (close(FD) != 0)
		return NOTSAVED("cannot close the temporary file", TEMP, errno);
	// Stopped while saving: the earlier image stays, and the new one goes with the program.
	if (STOPPENDING()) {
		unlink(TEMP);
		return ECANCELED;
	}
	// rename replaces ROM.BIN itself, also when it is a symbolic link: its target stays untouched.
	if (rename(TEMP, ROMFILE) != 0)
		return NOTSAVED("cannot put the new image in place", TEMP, errno);

	// Make the rename itself durable; a directory that cannot be synced changes nothing for the user.
	int DIR = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (DIR >= 0) {
		fsync(DIR);
		close(DIR);
	}
	return 0;
}

int WRITEIMAGE()
{
	// The stop signals wait while the temporary file exists, so that none can leave it behind;
	// one that came meanwhile ends the program, by that signal, as soon as they are let through.
	sigset_t STOPS, BEFORE;
	sigemptyset(&STOPS);
	for (int SIGNAL : STOPSIGNALS)
		sigaddset(&STOPS, SIGNAL);
	sigprocmask(SIG_BLOCK, &STOPS, &BEFORE);
	int ERROR = SAVE();
	sigprocmask(SIG_SETMASK, &BEFORE, nullptr);
	if (ERROR == ECANCELED)
		REPORT(0, NOTSAVEDSAYS ": stopped by a signal");
	return ERROR;
}
