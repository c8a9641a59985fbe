// SPDX-License-Identifier: GPL-2.0-or-later
// Who else has a device: the open files /proc lists, the locks /proc/locks lists, and the UUCP lock
// files terminal programs leave. A device is told by its device number, whatever path it was
// opened by; a lock by the inode of its node.
#include "holder.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "text.h"

// Process PID's name, as /proc gives it to anyone, made printable.
static void COMMOF(unsigned long PID, char *NAME, size_t SIZE)
{
	char PATH[48];
	snprintf(PATH, sizeof PATH, "/proc/%lu/comm", PID);
	if (!READSMALL(PATH, NAME, SIZE))
		snprintf(NAME, SIZE, "a program");
	NAME[strcspn(NAME, "\n")] = '\0';
	PRINTABLE(NAME);
}

// Another process, as a whole decimal number no greater than a pid may be, and not this one.
static bool OTHERPROCESS(const char *TEXT, unsigned long *PID)
{
	const char *AFTER;
	return DECIMAL(TEXT, 0x7FFFFFFF, PID, &AFTER) && *AFTER == '\0' && *PID != static_cast<unsigned long>(getpid());
}

// A process that has the device DEVICE (its st_rdev) open.
static void OPENERS(dev_t DEVICE, HOLDING *H)
{
	DIR *PROC = opendir("/proc");
	if (PROC == nullptr) {
		H->UNSEEN = true;
		return;
	}
	errno = 0;
	for (dirent *ENTRY; !H->HELD && (ENTRY = readdir(PROC)) != nullptr; errno = 0) {
		unsigned long PID;
		if (!OTHERPROCESS(ENTRY->d_name, &PID))
			continue;
		char FDS[48];
		snprintf(FDS, sizeof FDS, "/proc/%lu/fd", PID);
		DIR *FILES = opendir(FDS);
		if (FILES == nullptr) {
			// Another user's: what it has open is not ours to see. Gone meanwhile: nothing.
			H->UNSEEN = H->UNSEEN || errno == EACCES || errno == EPERM;
			continue;
		}
		errno = 0;
		for (dirent *FD; !H->HELD && (FD = readdir(FILES)) != nullptr; errno = 0) {
			struct stat OPEN;
			if (FD->d_name[0] == '.' || fstatat(dirfd(FILES), FD->d_name, &OPEN, 0) != 0 ||
			    !S_ISCHR(OPEN.st_mode) || OPEN.st_rdev != DEVICE)
				continue;
			char NAME[32];
			COMMOF(PID, NAME, sizeof NAME);
			snprintf(H->WHO, sizeof H->WHO, "%s (process %lu)", NAME, PID);
			H->HELD = true;
		}
		// A list that broke off: what was past it is not seen. (Gone meanwhile: nothing.)
		H->UNSEEN = H->UNSEEN || (!H->HELD && errno != 0 && errno != ENOENT);
		closedir(FILES);
		errno = 0;
	}
	// Processes not all listed: one that was not may hold it.
	H->UNSEEN = H->UNSEEN || (!H->HELD && errno != 0);
	closedir(PROC);
}

// A lock another process holds on the node NODE (its filesystem's st_dev and its st_ino), as
// /proc/locks lists them for every user: "1: FLOCK  ADVISORY  WRITE 123 00:05:456 0 EOF", a
// waiting one with "->" after its number.
static void LOCKERS(const struct stat &NODE, HOLDING *H)
{
	FILE *LOCKS = fopen("/proc/locks", "re");
	if (LOCKS == nullptr)
		return;
	char LINE[256];
	while (!H->HELD && fgets(LINE, sizeof LINE, LOCKS) != nullptr) {
		// Its words: the number, the kind, ADVISORY, READ or WRITE, the pid, the inode.
		const char *WORDS[6];
		int COUNT = 0;
		char *SAVE = nullptr;
		for (char *WORD = strtok_r(LINE, " \n", &SAVE); WORD != nullptr && COUNT < 6;
		     WORD = strtok_r(nullptr, " \n", &SAVE))
			WORDS[COUNT++] = WORD;
		if (COUNT < 6 || strcmp(WORDS[1], "->") == 0)
			continue;
		// MAJOR:MINOR in hex, then the inode in decimal.
		char *AFTER;
		unsigned long MAJOR = strtoul(WORDS[5], &AFTER, 16);
		unsigned long MINOR = *AFTER == ':' ? strtoul(AFTER + 1, &AFTER, 16) : 0;
		unsigned long INODE = 0, PID;
		const char *END;
		if (*AFTER != ':' || !DECIMAL(AFTER + 1, ~0UL, &INODE, &END) || *END != '\0')
			continue;
		const char *KIND = WORDS[1];
		if (makedev(static_cast<unsigned>(MAJOR), static_cast<unsigned>(MINOR)) != NODE.st_dev ||
		    INODE != NODE.st_ino || !OTHERPROCESS(WORDS[4], &PID))
			continue;
		char NAME[32];
		COMMOF(PID, NAME, sizeof NAME);
		snprintf(H->WHO, sizeof H->WHO, "%s (process %lu), by its %s lock on it", NAME, PID,
			 strcmp(KIND, "FLOCK") == 0 ? "flock" : "fcntl");
		H->HELD = true;
	}
	fclose(LOCKS);
}

// The live process a UUCP lock file for the device NAME names: its pid in ASCII (the usual form)
// or as a 4-byte number (an older one). A stale file, whose process is gone, holds nothing.
static void LOCKFILES(const char *NAME, HOLDING *H)
{
	static const char *const FOLDERS[] = {"/run/lock", "/var/lock"};
	for (const char *FOLDER : FOLDERS) {
		char PATH[300], TEXT[16] = "";
		snprintf(PATH, sizeof PATH, "%s/LCK..%s", FOLDER, NAME);
		int FD = open(PATH, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
		if (FD < 0)
			continue;
		ssize_t GOT = read(FD, TEXT, sizeof TEXT - 1);
		close(FD);
		if (GOT <= 0)
			continue;
		TEXT[GOT] = '\0';
		unsigned long PID = 0;
		const char *AT = TEXT + strspn(TEXT, " ");
		const char *AFTER;
		// Four bytes with no line's end are the older form, whatever they look like: a pid whose low
		// byte is a digit's code would otherwise read as a small number, another process's.
		if (GOT == 4 && TEXT[3] != '\n') {
			int32_t BINARY;
			memcpy(&BINARY, TEXT, sizeof BINARY);
			PID = BINARY > 0 ? static_cast<unsigned long>(BINARY) : 0;
		} else if (!DECIMAL(AT, 0x7FFFFFFF, &PID, &AFTER)) {
			continue;
		}
		if (PID == 0 || PID == static_cast<unsigned long>(getpid()) ||
		    (kill(static_cast<pid_t>(PID), 0) != 0 && errno == ESRCH))
			continue;
		char WHO[32];
		COMMOF(PID, WHO, sizeof WHO);
		snprintf(H->WHO, sizeof H->WHO, "%s (process %lu), by its lock file %s", WHO, PID, PATH);
		H->HELD = true;
		return;
	}
}

HOLDING HOLDEROF(const char *NODE)
{
	HOLDING H = {};
	struct stat DEVICE;
	if (stat(NODE, &DEVICE) != 0 || !S_ISCHR(DEVICE.st_mode))
		return H;
	OPENERS(DEVICE.st_rdev, &H);
	if (!H.HELD)
		LOCKERS(DEVICE, &H);
	const char *SLASH = strrchr(NODE, '/');
	if (!H.HELD)
		LOCKFILES(SLASH != nullptr ? SLASH + 1 : NODE, &H);
	return H;
}
