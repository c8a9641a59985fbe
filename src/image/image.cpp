// SPDX-License-Identifier: GPL-2.0-or-later
// Reference check and image file. ROM.BIN is written to a file of its own in the same directory,
// nameless until it is whole and on disk (O_TMPFILE), then named and renamed into place: a failed
// or interrupted save, whatever the signal, never leaves a half-written or lost image behind.
#include "image.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "known.h"
#include "rawfile.h"
#include "report.h"

uint8_t ROM[ROMSIZE];
static uint8_t TENNISROM[REFERENCESIZE];

static const char NOTCOMPARED[] = "the image was not compared with the reference";
#define NOTSAVEDSAYS ROMFILE " not saved (any earlier " ROMFILE " is kept as it was)"

// A reference shorter than this is too short to tell: compared with zeros beyond its end, it
// would test the dump's zeros more than its likeness to the reference.
static constexpr size_t REFERENCEFLOOR = 64;

// Says, in the report's words, that the reference was not compared, and why.
static void NOTCOMPAREDAS(const char *FORMAT, ...) __attribute__((format(printf, 1, 2)));
static void NOTCOMPAREDAS(const char *FORMAT, ...)
{
	char WHY[200];
	va_list ARGUMENTS;
	va_start(ARGUMENTS, FORMAT);
	vsnprintf(WHY, sizeof WHY, FORMAT, ARGUMENTS); // NOLINT(clang-analyzer-valist.Uninitialized)
	va_end(ARGUMENTS);
	REPORT(0, "%s: %s", NOTCOMPARED, WHY);
}

void CHECKREFERENCE(bool SUSPECT)
{
	// A blank or faulty dump matches nothing, whatever the reference holds: a reference made from
	// such a dump would otherwise call every later one good.
	if (SUSPECT) {
		NOTCOMPAREDAS("a dump that looks blank or faulty is no match for anything");
		return;
	}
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
		NOTCOMPAREDAS(TENNISFILE " is not a regular file");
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
	// An empty file proves nothing: compared as zeros, it would match an all-zero dump.
	if (GOT == 0) {
		NOTCOMPAREDAS(TENNISFILE " is empty");
		return;
	}
	if (GOT < REFERENCEFLOOR) {
		NOTCOMPAREDAS(TENNISFILE " holds only %zu bytes, too few to tell a match (%zu at least)", GOT,
			      REFERENCEFLOOR);
		return;
	}
	// A short file is no failure: what was not read stays zero and is compared as zero.
	if (GOT < sizeof TENNISROM)
		REPORT(0, TENNISFILE " holds only %zu of the %d bytes compared; the rest counts as zero", GOT,
		       REFERENCESIZE);
	// A blank reference (a dump of an empty slot, kept) would call every blank dump good.
	bool BLANK = true;
	for (int I = 1; I < REFERENCESIZE; I++)
		BLANK = BLANK && TENNISROM[I] == TENNISROM[0];
	if (BLANK) {
		NOTCOMPAREDAS(TENNISFILE " is blank: each of the %d bytes compared is 0x%02x, as from an empty "
					 "slot or an adapter without power",
			      REFERENCESIZE, TENNISROM[0]);
		return;
	}
	// Any reference is compared, but only the known good dump of the cartridge proves the adapter.
	if (const KNOWNROM *MEANT = REFERENCEROM(); MEANT != nullptr && !ISROM(TENNISROM, GOT, *MEANT))
		REPORT(0,
		       "reference: " TENNISFILE " is not the known good dump of %s (CRC32 %08x); it is compared "
		       "all the same",
		       MEANT->TITLE, static_cast<unsigned>(MEANT->CRC32));

	int16_t MATCH = 1;
	int DIFFERING = 0, FIRST = -1;
	for (int I = 0; I < REFERENCESIZE; I++)
		if (TENNISROM[I] != ROM[I]) {
			MATCH = 0;
			DIFFERING++;
			FIRST = FIRST < 0 ? I : FIRST;
		}
	if (MATCH)
		printf("Image Matches TENNIS Rom.\n");
	else
		REPORT(0,
		       "reference: the image differs from " TENNISFILE " at %d of the %d bytes compared, the first at "
		       "$%04x (0x%02x in the image, 0x%02x in " TENNISFILE ")",
		       DIFFERING, REFERENCESIZE, static_cast<unsigned>(ROMBASE + FIRST), ROM[FIRST], TENNISROM[FIRST]);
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

// The temporary image's name beside ROM.BIN while it has one ("" otherwise), and its descriptor
// while open. Made with O_TMPFILE it has no name until SAVE gives it one just before the rename.
static char TEMP[sizeof ROMFILE ".XXXXXX"];
static int TEMPFD = -1;

// Removes the temporary image, if it has a name: safe in a signal handler.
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

// In a sticky directory (/tmp, say) only the owner of ROM.BIN or of the directory may replace it,
// or a privileged user: a rename that would be refused is known before the dump, not after it.
static bool REPLACEABLE(const struct stat &HERE)
{
	struct stat OLD;
	if ((HERE.st_mode & S_ISVTX) == 0 || lstat(ROMFILE, &OLD) != 0)
		return true;
	uid_t ME = geteuid();
	return ME == 0 || OLD.st_uid == ME || HERE.st_uid == ME;
}

// The temporary file, with no name where the kernel and filesystem allow it: O_TMPFILE needs
// /proc to be named later. Elsewhere a named one, beside ROM.BIN, that a signal may leave behind.
static int OPENTEMP(mode_t MODE)
{
	TEMP[0] = '\0';
	if (access("/proc/self/fd", X_OK) == 0) {
		int FD = open(".", O_TMPFILE | O_WRONLY | O_CLOEXEC, MODE);
		if (FD >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
			return FD;
	}
	// mkstemp opens with O_EXCL: a planted link under the temporary name is never followed.
	memcpy(TEMP, ROMFILE ".XXXXXX", sizeof TEMP);
	int FD = mkstemp(TEMP);
	if (FD < 0) {
		TEMP[0] = '\0';
		return FD;
	}
	// The usual mode of a new file, in place of mkstemp's 0600.
	if (fchmod(FD, MODE) != 0) {
		int ERROR = errno;
		close(FD);
		DROPIMAGE();
		errno = ERROR;
		return -1;
	}
	return FD;
}

static int PREPARE()
{
	struct stat ST;
	if (lstat(ROMFILE, &ST) == 0 && S_ISDIR(ST.st_mode))
		return CANNOTSAVE(ROMFILE " is a directory", EISDIR);
	// Removed under the run: O_TMPFILE would say "Operation not permitted".
	struct stat HERE;
	bool KNOWN = stat(".", &HERE) == 0;
	if (KNOWN && HERE.st_nlink == 0)
		return CANNOTSAVE("the directory has been removed", ENOENT);
	if (KNOWN && !REPLACEABLE(HERE))
		return CANNOTSAVE("the directory is sticky and " ROMFILE " belongs to another user, so only they may "
				  "replace it; remove it, or dump in a directory of your own",
				  EPERM);
	// The usual mode of a new file, 0666 less the umask.
	mode_t MASK = umask(0);
	umask(MASK);
	int FD = OPENTEMP(0666 & ~MASK);
	if (FD < 0)
		return CANNOTSAVE("a file cannot be created there", errno);
	TEMPFD = FD;
	// The room for the whole image is taken now: a full disk shows before the dump, not after.
	if (int ERROR = posix_fallocate(FD, 0, ROMSIZE); ERROR != 0) {
		close(FD);
		TEMPFD = -1;
		DROPIMAGE();
		return CANNOTSAVE("no room for the image there", ERROR);
	}
	return 0;
}

// Gives the whole, nameless temporary file a name beside ROM.BIN (ROM.BIN.XXXXXX): linkat through
// /proc, as open(2) shows, a fresh name each try. Returns 0 or an errno value.
static int GIVENAME()
{
	static const char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
	char SELF[64];
	snprintf(SELF, sizeof SELF, "/proc/self/fd/%d", TEMPFD);
	unsigned long SEED =
		static_cast<unsigned long>(getpid()) * 2654435761UL ^ static_cast<unsigned long>(time(nullptr));
	for (int TRY = 0; TRY < 100; TRY++) {
		memcpy(TEMP, ROMFILE ".XXXXXX", sizeof TEMP);
		for (char *AT = TEMP + sizeof ROMFILE; *AT != '\0'; AT++) {
			SEED = SEED * 6364136223846793005UL + 1442695040888963407UL;
			*AT = LETTERS[(SEED >> 33) % (sizeof LETTERS - 1)];
		}
		if (linkat(AT_FDCWD, SELF, AT_FDCWD, TEMP, AT_SYMLINK_FOLLOW) == 0)
			return 0;
		int ERROR = errno;
		TEMP[0] = '\0';
		if (ERROR != EEXIST)
			return ERROR;
	}
	return EEXIST;
}

// A run that ends without saving leaves no temporary file.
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
	// Whole and on disk: only now does it get a name, for the moment before the rename.
	if (TEMP[0] == '\0')
		if (int ERROR = GIVENAME(); ERROR != 0)
			return NOTSAVED("cannot give the temporary file a name", ERROR);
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
	// Said while the signal still waits: once let through, it ends the program.
	if (ERROR == ECANCELED)
		REPORT(0, NOTSAVEDSAYS ": stopped by a signal");
	sigprocmask(SIG_SETMASK, &BEFORE, nullptr);
	return ERROR;
}

// SPLITPATH for a file the run writes: false also for a last name of "." or "..", no file's.
static bool FILEPATH(const char *PATH, char *DIR, size_t SIZE, const char **NAME)
{
	return SPLITPATH(PATH, DIR, SIZE, NAME) && strcmp(*NAME, ".") != 0 && strcmp(*NAME, "..") != 0;
}

int PREPAREFILE(const char *PATH)
{
	char DIR[PATH_MAX];
	const char *NAME;
	struct stat ST;
	if (!FILEPATH(PATH, DIR, sizeof DIR, &NAME) || (lstat(PATH, &ST) == 0 && S_ISDIR(ST.st_mode)))
		return EISDIR;
	if (stat(DIR, &ST) != 0)
		return errno;
	if (!S_ISDIR(ST.st_mode))
		return ENOTDIR;
	return access(DIR, W_OK | X_OK) == 0 ? 0 : errno;
}

// Writes SIZE bytes of DATA as NAME in the directory DIRFD: a file of its own, nameless until it
// is whole and on disk where the system allows it, then named and renamed into place. The stop
// signals are held back by the caller. Returns 0 or an errno value (ECANCELED: a stop signal
// waits), leaving no temporary file.
static int SAVEIN(int DIRFD, const char *DIR, const char *NAME, const uint8_t *DATA, size_t SIZE)
{
	mode_t MASK = umask(0);
	umask(MASK);
	char TEMPNAME[PATH_MAX] = "";
	int FD = access("/proc/self/fd", X_OK) == 0 ? openat(DIRFD, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666 & ~MASK)
						    : -1;
	if (FD < 0) {
		// mkstemp opens with O_EXCL: a planted link under the temporary name is never followed.
		char TEMPPATH[PATH_MAX];
		if (snprintf(TEMPPATH, sizeof TEMPPATH, "%s/%s.XXXXXX", DIR, NAME) >= static_cast<int>(sizeof TEMPPATH))
			return ENAMETOOLONG;
		FD = mkstemp(TEMPPATH);
		if (FD < 0)
			return errno;
		snprintf(TEMPNAME, sizeof TEMPNAME, "%s", strrchr(TEMPPATH, '/') + 1);
		if (fchmod(FD, 0666 & ~MASK) != 0) {
			int ERROR = errno;
			close(FD);
			unlinkat(DIRFD, TEMPNAME, 0);
			return ERROR;
		}
	}
	int ERROR = WRITERAW(FD, DATA, SIZE);
	if (ERROR == 0 && fsync(FD) != 0)
		ERROR = errno;
	// Whole and on disk: a nameless file gets a name for the moment before the rename.
	if (ERROR == 0 && TEMPNAME[0] == '\0') {
		char SELF[64];
		snprintf(SELF, sizeof SELF, "/proc/self/fd/%d", FD);
		ERROR = EEXIST;
		for (int TRY = 0; TRY < 100 && ERROR == EEXIST; TRY++) {
			snprintf(TEMPNAME, sizeof TEMPNAME, ".%.200s.%d.%d", NAME, static_cast<int>(getpid()), TRY);
			ERROR = linkat(AT_FDCWD, SELF, DIRFD, TEMPNAME, AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
		}
		if (ERROR != 0)
			TEMPNAME[0] = '\0';
	}
	if (close(FD) != 0 && ERROR == 0)
		ERROR = errno;
	if (ERROR == 0 && STOPPENDING())
		ERROR = ECANCELED;
	// rename replaces NAME itself, also when it is a symbolic link: its target stays untouched.
	if (ERROR == 0 && renameat(DIRFD, TEMPNAME, DIRFD, NAME) != 0)
		ERROR = errno;
	else if (ERROR == 0)
		TEMPNAME[0] = '\0';
	if (TEMPNAME[0] != '\0')
		unlinkat(DIRFD, TEMPNAME, 0);
	if (ERROR == 0)
		fsync(DIRFD);
	return ERROR;
}

int WRITEFILE(const char *PATH, const uint8_t *DATA, size_t SIZE)
{
	char DIR[PATH_MAX];
	const char *NAME;
	if (!FILEPATH(PATH, DIR, sizeof DIR, &NAME))
		return EISDIR;
	int DIRFD = open(DIR, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (DIRFD < 0)
		return errno;
	sigset_t BEFORE;
	HOLDSTOPS(&BEFORE);
	int ERROR = SAVEIN(DIRFD, DIR, NAME, DATA, SIZE);
	close(DIRFD);
	// Said while the signal still waits: once let through, it ends the program.
	if (ERROR == ECANCELED)
		REPORT(0, "%s not saved (any earlier %s is kept as it was): stopped by a signal", PATH, PATH);
	sigprocmask(SIG_SETMASK, &BEFORE, nullptr);
	return ERROR;
}
