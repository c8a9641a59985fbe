// SPDX-License-Identifier: GPL-2.0-or-later
// Saving a file whole or not at all. Each is written to a file of its own in the same directory,
// nameless until it is whole and on disk (O_TMPFILE), then named and renamed into place: a failed
// or interrupted save never leaves a half-written or lost file behind. Only a signal that cannot
// be caught (SIGKILL), in the instant between the naming and the rename, can leave the whole new
// file under its temporary name (NAME.XXXXXX): Linux has no call that puts a nameless file in
// place of another.
#include "save.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "rawfile.h"
#include "report.h"

// One file being saved: its directory, held open from the check to the rename; its last name;
// the temporary file's descriptor while open, and its name while it has one.
struct SLOT {
	int DIRFD = -1;
	int FD = -1;
	char NAME[NAME_MAX + 1] = "";
	char TEMP[NAME_MAX + 1] = "";
};
static SLOT SLOTS[SAVES];
// Each slot's file as the user named it, once its place was asked for, and whether it is in place:
// what a stop signal's message says.
static const char *volatile PATHS[SAVES];
static volatile sig_atomic_t PLACED[SAVES];

const char *SAVEPATH(int WHICH)
{
	return PATHS[WHICH];
}

bool SAVEPLACED(int WHICH)
{
	return PLACED[WHICH] != 0;
}

void DROPSAVE(int WHICH)
{
	SLOT &S = SLOTS[WHICH];
	if (S.TEMP[0] != '\0' && S.DIRFD >= 0)
		unlinkat(S.DIRFD, S.TEMP, 0);
	S.TEMP[0] = '\0';
	if (S.FD >= 0)
		close(S.FD);
	S.FD = -1;
	if (S.DIRFD >= 0)
		close(S.DIRFD);
	S.DIRFD = -1;
}

void DROPSAVES()
{
	for (int WHICH = 0; WHICH < SAVES; WHICH++)
		DROPSAVE(WHICH);
}

// A fresh temporary name beside the file: its name (shortened where the two would not fit in
// LIMIT) and ".XXXXXX" of random letters.
static void TEMPNAME(SLOT &S, long LIMIT)
{
	static const char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
	// A 64-bit generator on every machine (a 32-bit long would cut it, and its shift by 33).
	static uint64_t SEED;
	SEED ^= static_cast<uint64_t>(getpid()) * 2654435761U ^ static_cast<uint64_t>(time(nullptr));
	size_t KEEP = strlen(S.NAME);
	size_t ROOM = static_cast<size_t>(LIMIT > 0 && LIMIT < NAME_MAX ? LIMIT : NAME_MAX) - 7;
	KEEP = KEEP < ROOM ? KEEP : ROOM;
	memcpy(S.TEMP, S.NAME, KEEP);
	S.TEMP[KEEP] = '.';
	for (size_t K = KEEP + 1; K < KEEP + 7; K++) {
		SEED = SEED * 6364136223846793005U + 1442695040888963407U;
		S.TEMP[K] = LETTERS[(SEED >> 33) % (sizeof LETTERS - 1)];
	}
	S.TEMP[KEEP + 7] = '\0';
}

// Each of these tries a fresh name as long as the one tried is taken (EEXIST).
static constexpr int NAMETRIES = 100;

// The temporary file, with no name where the kernel and filesystem allow it (O_TMPFILE needs /proc
// to be named later); elsewhere a named one, made with O_EXCL so that a planted link under that
// name is never followed. The mode is a new file's, 0666 less the umask.
static int OPENTEMP(SLOT &S, long LIMIT)
{
	mode_t MASK = umask(0);
	umask(MASK);
	mode_t MODE = 0666 & ~MASK;
	if (access("/proc/self/fd", X_OK) == 0) {
		int FD = openat(S.DIRFD, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, MODE);
		if (FD >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
			return FD;
	}
	for (int TRY = 0; TRY < NAMETRIES; TRY++) {
		TEMPNAME(S, LIMIT);
		int FD = openat(S.DIRFD, S.TEMP, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, MODE);
		if (FD >= 0)
			return FD;
		S.TEMP[0] = '\0';
		if (errno != EEXIST)
			return -1;
	}
	return -1;
}

// Makes slot WHICH's place for PATH; returns 0, or an errno value (-1: none) with *WHY and *DIR
// (the directory as given) set. The slot holds nothing on a failure.
static int PLACE(int WHICH, const char *PATH, size_t ROOM, const char **WHY, char *DIR, size_t SIZE)
{
	DROPSAVE(WHICH);
	SLOT &S = SLOTS[WHICH];
	PATHS[WHICH] = PATH;
	PLACED[WHICH] = 0;
	const char *NAME;
	if (!SPLITPATH(PATH, DIR, SIZE, &NAME) || strcmp(NAME, ".") == 0 || strcmp(NAME, "..") == 0) {
		*WHY = "the name is that of a directory";
		return EISDIR;
	}
	if (strlen(NAME) >= sizeof S.NAME) {
		*WHY = "the name is too long";
		return ENAMETOOLONG;
	}
	snprintf(S.NAME, sizeof S.NAME, "%s", NAME);
	S.DIRFD = open(DIR, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (S.DIRFD < 0) {
		*WHY = "its directory cannot be opened";
		return errno;
	}
	static char SAID[NAME_MAX + 160];
	int ERROR = 0;
	struct stat HERE = {}, OLD = {};
	long LIMIT = fpathconf(S.DIRFD, _PC_NAME_MAX);
	bool THERE = fstatat(S.DIRFD, S.NAME, &OLD, AT_SYMLINK_NOFOLLOW) == 0;
	uid_t ME = geteuid();
	// Removed under the run: O_TMPFILE would say "Operation not permitted".
	if (fstat(S.DIRFD, &HERE) == 0 && HERE.st_nlink == 0) {
		*WHY = "the directory has been removed";
		ERROR = ENOENT;
	} else if (LIMIT > 0 && strlen(S.NAME) > static_cast<size_t>(LIMIT)) {
		*WHY = "the name is longer than the directory allows";
		ERROR = ENAMETOOLONG;
	} else if (THERE && S_ISDIR(OLD.st_mode)) {
		snprintf(SAID, sizeof SAID, "%s is a directory", S.NAME);
		*WHY = SAID;
		ERROR = EISDIR;
	} else if (THERE && !S_ISREG(OLD.st_mode) && !S_ISLNK(OLD.st_mode)) {
		// A save puts a new file in its place: a device, a FIFO or a socket would be lost.
		snprintf(SAID, sizeof SAID, "%s is %s, not a file, and saving would replace it with one; name a file",
			 S.NAME,
			 S_ISCHR(OLD.st_mode)    ? "a character device"
			 : S_ISBLK(OLD.st_mode)  ? "a block device"
			 : S_ISFIFO(OLD.st_mode) ? "a FIFO"
						 : "a socket");
		*WHY = SAID;
		ERROR = -1;
	} else if (THERE && (HERE.st_mode & S_ISVTX) != 0 && OLD.st_uid != ME && (HERE.st_uid != ME || ME == 0)) {
		// In a sticky directory (/tmp, say) only the owner of the file or of the directory may
		// replace it. Root may too, and owns /tmp, but the rule is there to keep another user's
		// file, so it holds for root as well: a rename that would replace one is refused now.
		snprintf(SAID, sizeof SAID,
			 "the directory is sticky and %s belongs to another user, so only they may replace it; remove "
			 "it, or dump in a directory of your own",
			 S.NAME);
		*WHY = SAID;
		ERROR = EPERM;
	} else if ((S.FD = OPENTEMP(S, LIMIT)) < 0) {
		*WHY = "a file cannot be created there";
		ERROR = errno;
	} else if (int FULL = posix_fallocate(S.FD, 0, static_cast<off_t>(ROOM)); FULL != 0) {
		// The room for the whole file is taken now: a full disk shows before the dump, not after.
		*WHY = "no room for the image there";
		ERROR = FULL;
	}
	if (ERROR != 0)
		DROPSAVE(WHICH);
	return ERROR;
}

int PREPARESAVE(int WHICH, const char *PATH, const char *WHAT, size_t ROOM)
{
	const char *WHY = "";
	char DIR[PATH_MAX];
	int ERROR = PLACE(WHICH, PATH, ROOM, &WHY, DIR, sizeof DIR);
	if (ERROR != 0) {
		// The directory by its whole name where it is the current one.
		static char HERE[PATH_MAX];
		if (strcmp(DIR, ".") != 0 || getcwd(HERE, sizeof HERE) == nullptr)
			snprintf(HERE, sizeof HERE, "%s", DIR);
		REPORT(ERROR > 0 ? ERROR : 0, "%s cannot be saved in %s (%s), so no dump is made", WHAT, HERE, WHY);
		SAIDCAUSE();
	}
	return ERROR;
}

void NOTSAVED(const char *PATH, const char *WHY, int ERROR)
{
	REPORT(ERROR, "%s not saved (any earlier %s is kept as it was): %s", PATH, PATH, WHY);
	SAIDCAUSE();
}

// Says PATH was not saved at STEP, and drops the slot's file.
static int FAILED(int WHICH, const char *PATH, const char *STEP, int ERROR)
{
	DROPSAVE(WHICH);
	NOTSAVED(PATH, STEP, ERROR);
	return ERROR;
}

// Gives the whole, nameless file a name beside the one it replaces: linkat through /proc, as
// open(2) shows. Returns 0 or an errno value.
static int GIVENAME(SLOT &S)
{
	char SELF[64];
	snprintf(SELF, sizeof SELF, "/proc/self/fd/%d", S.FD);
	long LIMIT = fpathconf(S.DIRFD, _PC_NAME_MAX);
	for (int TRY = 0; TRY < NAMETRIES; TRY++) {
		TEMPNAME(S, LIMIT);
		if (linkat(AT_FDCWD, SELF, S.DIRFD, S.TEMP, AT_SYMLINK_FOLLOW) == 0)
			return 0;
		int ERROR = errno;
		S.TEMP[0] = '\0';
		if (ERROR != EEXIST)
			return ERROR;
	}
	return EEXIST;
}

int FILLSAVE(int WHICH, const char *PATH, const uint8_t *DATA, size_t SIZE)
{
	SLOT &S = SLOTS[WHICH];
	if (S.FD < 0) {
		const char *WHY = "";
		char DIR[PATH_MAX];
		if (int ERROR = PLACE(WHICH, PATH, SIZE, &WHY, DIR, sizeof DIR); ERROR != 0) {
			NOTSAVED(PATH, WHY, ERROR > 0 ? ERROR : 0);
			return ERROR;
		}
	}
	if (int ERROR = WRITERAW(S.FD, DATA, SIZE); ERROR != 0)
		return FAILED(WHICH, PATH, "cannot write the temporary file", ERROR);
	// The room taken beforehand may be more than the file holds.
	if (ftruncate(S.FD, static_cast<off_t>(SIZE)) != 0)
		return FAILED(WHICH, PATH, "cannot write the temporary file", errno);
	if (fsync(S.FD) != 0)
		return FAILED(WHICH, PATH, "cannot flush the temporary file to disk", errno);
	// Whole and on disk: only now does it get a name, for the moment before the rename.
	if (S.TEMP[0] == '\0')
		if (int ERROR = GIVENAME(S); ERROR != 0)
			return FAILED(WHICH, PATH, "cannot give the temporary file a name", ERROR);
	int CLOSED = close(S.FD);
	S.FD = -1;
	if (CLOSED != 0)
		return FAILED(WHICH, PATH, "cannot close the temporary file", errno);
	return 0;
}

int PLACESAVE(int WHICH, const char *PATH)
{
	SLOT &S = SLOTS[WHICH];
	// renameat replaces the name itself, also when it is a symbolic link: its target stays untouched.
	if (renameat(S.DIRFD, S.TEMP, S.DIRFD, S.NAME) != 0)
		return FAILED(WHICH, PATH, "cannot put the new image in place", errno);
	S.TEMP[0] = '\0';
	PLACED[WHICH] = 1;
	// Make the rename itself durable; a directory that cannot be synced changes nothing for the user.
	fsync(S.DIRFD);
	DROPSAVE(WHICH);
	return 0;
}
