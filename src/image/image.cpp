// SPDX-License-Identifier: GPL-2.0-or-later
// Reference check and image file. ROM.BIN is written to a temporary file beside it and
// renamed into place, so a failed or interrupted save never leaves a half-written or lost image.
#include "image.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// The temporary image beside ROM.BIN while it exists ("" otherwise), and its descriptor while open.
static char TEMP[] = ROMFILE ".XXXXXX";
static int TEMPFD = -1;

// Removes the temporary image, if there is one: safe in a signal handler.
void DROPIMAGE()
{
	if (TEMP[0] != '\0')
		unlink(TEMP);
	TEMP[0] = '\0';
}

static int NOTSAVED(const char *STEP, int ERROR)
{
	if (TEMPFD >= 0)
		close(TEMPFD);
	TEMPFD = -1;
	DROPIMAGE();
	REPORT(ERROR, NOTSAVEDSAYS ": %s", STEP);
	return ERROR;
}

// The stop signals wait while the temporary file is made or renamed, so that a handler never
// sees it half made; BEFORE gets the mask to go back to.
static void HOLDSTOPS(sigset_t *BEFORE)
{
	sigset_t STOPS;
	sigemptyset(&STOPS);
	for (int SIGNAL : STOPSIGNALS)
		sigaddset(&STOPS, SIGNAL);
	sigprocmask(SIG_BLOCK, &STOPS, BEFORE);
}

// True when a stop signal arrived while they were held back and will end the program once let
// through: one not ignored. An ignored one (nohup) changes nothing.
static bool STOPPENDING()
{
	sigset_t PENDING;
	sigpending(&PENDING);
	for (int SIGNAL : STOPSIGNALS) {
		struct sigaction NOW;
		if (sigismember(&PENDING, SIGNAL) == 1 && sigaction(SIGNAL, nullptr, &NOW) == 0 &&
		    NOW.sa_handler != SIG_IGN)
			return true;
	}
	return false;
}

// Says that the image cannot be saved where the run stands, naming the directory and why.
static int CANNOTSAVE(const char *WHY, int ERROR)
{
	static char HERE[PATH_MAX];
	if (getcwd(HERE, sizeof HERE) == nullptr)
		snprintf(HERE, sizeof HERE, "the current directory");
	REPORT(ERROR, ROMFILE " cannot be saved in %s (%s), so no dump is made", HERE, WHY);
	return ERROR;
}

static int PREPARE()
{
	struct stat ST;
	if (lstat(ROMFILE, &ST) == 0 && S_ISDIR(ST.st_mode))
		return CANNOTSAVE(ROMFILE " is a directory", EISDIR);
	// mkstemp opens with O_EXCL: a planted link under the temporary name is never followed.
	memcpy(TEMP, ROMFILE ".XXXXXX", sizeof TEMP);
	int FD = mkstemp(TEMP);
	if (FD < 0) {
		int ERROR = errno;
		TEMP[0] = '\0';
		return CANNOTSAVE("a file cannot be created there", ERROR);
	}
	TEMPFD = FD;
	// The usual mode of a new file, 0666 less the umask, in place of mkstemp's 0600.
	mode_t MASK = umask(0);
	umask(MASK);
	const char *WHY = nullptr;
	int ERROR = 0;
	if (fchmod(FD, 0666 & ~MASK) != 0) {
		ERROR = errno;
		WHY = "the temporary file's mode cannot be set";
	} else if ((ERROR = posix_fallocate(FD, 0, ROMSIZE)) != 0) {
		// The room for the whole image is taken now: a full disk shows before the dump, not after.
		WHY = "no room for the image there";
	}
	if (WHY == nullptr)
		return 0;
	close(FD);
	TEMPFD = -1;
	DROPIMAGE();
	return CANNOTSAVE(WHY, ERROR);
}

// A run that ends without saving (a port lost mid-run ends it with exit) leaves no temporary file.
static void DROPATEXIT()
{
	if (TEMPFD >= 0)
		close(TEMPFD);
	TEMPFD = -1;
	DROPIMAGE();
}

int PREPAREIMAGE()
{
	sigset_t BEFORE;
	HOLDSTOPS(&BEFORE);
	int ERROR = PREPARE();
	sigprocmask(SIG_SETMASK, &BEFORE, nullptr);
	static bool REGISTERED;
	if (ERROR == 0 && !REGISTERED)
		REGISTERED = atexit(DROPATEXIT) == 0;
	return ERROR;
}

static int SAVE()
{
	if (TEMPFD < 0)
		if (int ERROR = PREPARE(); ERROR != 0)
			return ERROR;
	if (int ERROR = WRITERAW(TEMPFD, ROM, sizeof ROM); ERROR != 0)
		return NOTSAVED("cannot write the temporary file", ERROR);
	if (fsync(TEMPFD) != 0)
		return NOTSAVED("cannot flush the temporary file to disk", errno);
	int CLOSED = close(TEMPFD);
	TEMPFD = -1;
	if (CLOSED != 0)
		return NOTSAVED("cannot close the temporary file", errno);
	// Stopped while saving: the earlier image stays, and the new one goes with the program.
	if (STOPPENDING()) {
		DROPIMAGE();
		return ECANCELED;
	}
	// rename replaces ROM.BIN itself, also when it is a symbolic link: its target stays untouched.
	if (rename(TEMP, ROMFILE) != 0)
		return NOTSAVED("cannot put the new image in place", errno);
	TEMP[0] = '\0';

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
	// A stop signal that came meanwhile ends the program, by that signal, as soon as they are let
	// through; the temporary file is gone by then.
	sigset_t BEFORE;
	HOLDSTOPS(&BEFORE);
	int ERROR = SAVE();
	sigprocmask(SIG_SETMASK, &BEFORE, nullptr);
	if (ERROR == ECANCELED)
		REPORT(0, NOTSAVEDSAYS ": stopped by a signal");
	return ERROR;
}
