// SPDX-License-Identifier: GPL-2.0-or-later
// The parallel port through the kernel's ppdev driver (/dev/parportN): no root needed,
// only membership of the group that owns the device.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "ppdev.h"
#include "report.h"
#include "text.h"

// Reads the first address listed in base-addr ("888\t1912\n": decimal, maybe a second one).
static long FIRSTADDRESS(const char *FILENAME)
{
	char TEXT[64];
	unsigned long VALUE;
	const char *AFTER;
	if (!READSMALL(FILENAME, TEXT, sizeof TEXT) || !DECIMAL(TEXT, 0xFFFF, &VALUE, &AFTER) ||
	    (*AFTER != '\0' && *AFTER != '\t' && *AFTER != ' ' && *AFTER != '\n'))
		return -1;
	return static_cast<long>(VALUE);
}

// The N of a "parportN" entry, or -1 for any other name ("default", "parport0x").
static int PORTNUMBER(const char *NAME)
{
	unsigned long NUMBER;
	const char *AFTER;
	if (strncmp(NAME, "parport", 7) != 0 || !DECIMAL(NAME + 7, 999999, &NUMBER, &AFTER) || *AFTER != '\0')
		return -1;
	return static_cast<int>(NUMBER);
}

// The next parportN of the directory LIST with a readable base address: 1, or 0 at the end, or
// an errno value negated when the list could not be read to its end (which is no end: a port the
// kernel has may be past it).
static int NEXTPARPORT(DIR *LIST, const char *TREE, int *NUMBER, long *ADDRESS)
{
	errno = 0;
	for (dirent *ENTRY; (ENTRY = readdir(LIST)) != nullptr; errno = 0) {
		*NUMBER = PORTNUMBER(ENTRY->d_name);
		if (*NUMBER < 0)
			continue;
		char FILENAME[4096];
		if (snprintf(FILENAME, sizeof FILENAME, "%s/%s/base-addr", TREE, ENTRY->d_name) >=
		    static_cast<int>(sizeof FILENAME))
			continue;
		*ADDRESS = FIRSTADDRESS(FILENAME);
		if (*ADDRESS >= 0)
			return 1;
	}
	return -errno;
}

int FINDPARPORT(const char *TREE, uint16_t ADDRESS)
{
	DIR *LIST = opendir(TREE);
	if (LIST == nullptr)
		return -PPNOTREE;
	int FOUND = -PPNOMATCH;
	int NUMBER = -1;
	long BASE = -1;
	int NEXT;
	while ((NEXT = NEXTPARPORT(LIST, TREE, &NUMBER, &BASE)) > 0)
		if (BASE == ADDRESS && (FOUND < 0 || NUMBER < FOUND))
			FOUND = NUMBER;
	closedir(LIST);
	if (NEXT < 0) {
		// Neither a port nor the lack of one: a lower-numbered port, or a driver that holds
		// this one, may be past where the list broke off.
		errno = -NEXT;
		return -PPLISTFAILED;
	}
	return FOUND;
}

void LISTPARPORTS(const char *TREE)
{
	DIR *LIST = opendir(TREE);
	if (LIST == nullptr)
		return;
	bool ANY = false;
	int NUMBER = -1;
	long BASE = -1;
	int NEXT;
	while ((NEXT = NEXTPARPORT(LIST, TREE, &NUMBER, &BASE)) > 0) {
		DETAIL("  the kernel knows parport%d at 0x%03lx; build with -DSTUDIO2DUMP_PORT=0x%03lX", NUMBER, BASE,
		       BASE);
		ANY = true;
	}
	closedir(LIST);
	if (NEXT < 0)
		DETAIL("  the rest of the kernel's list could not be read: %s", strerror(-NEXT));
	else if (!ANY)
		DETAIL("  the kernel lists no parallel port at all.");
	else // a package's user rebuilds the package, not the tree
		DETAIL("  from the Debian package: rebuild it for the address, STUDIO2DUMP_PORT=0x... "
		       "dpkg-buildpackage "
		       "-us -uc -b, as /usr/share/doc/studio2dump/README.Debian says.");
}

static void WAKE(int) {}

int PPOPEN(const char *TREE, uint16_t ADDRESS, char *DEVICE, size_t SIZE, char *HOLDER, size_t HOLDERSIZE, int *ERROR)
{
	*ERROR = 0;
	DEVICE[0] = '\0';
	HOLDER[0] = '\0';
	int NUMBER = FINDPARPORT(TREE, ADDRESS);
	if (NUMBER == -PPLISTFAILED)
		*ERROR = errno;
	if (NUMBER < 0)
		return NUMBER;
	snprintf(DEVICE, SIZE, "/dev/parport%d", NUMBER);

	// A claim waits while another driver has the port, and meanwhile holds ppdev's one lock,
	// which stops every other ppdev user on the machine. The kernel names the holder: ask first.
	char ACTIVE[4096];
	snprintf(ACTIVE, sizeof ACTIVE, "%s/parport%d/devices/active", TREE, NUMBER);
	if (READSMALL(ACTIVE, HOLDER, HOLDERSIZE)) {
		HOLDER[strcspn(HOLDER, "\n")] = '\0';
		if (HOLDER[0] != '\0' && strcmp(HOLDER, "none") != 0) {
			*ERROR = EBUSY;
			return -PPHELD;
		}
	}
	HOLDER[0] = '\0';

	int FD = open(DEVICE, O_RDWR | O_CLOEXEC);
	if (FD < 0) {
		*ERROR = errno;
		return -PPOPENFAILED;
	}
	// The port may still be taken between that look and the claim: give up after a few seconds
	// rather than hang without a word. SIGALRM is let through for the claim, since a mask handed
	// down by whoever started us could hold it back for good. (No PPEXCL: it is refused whenever
	// lp is merely loaded.)
	struct sigaction ALARM = {};
	struct sigaction BEFORE = {};
	ALARM.sa_handler = WAKE;
	sigaction(SIGALRM, &ALARM, &BEFORE);
	sigset_t ONLYALARM, MASK;
	sigemptyset(&ONLYALARM);
	sigaddset(&ONLYALARM, SIGALRM);
	sigprocmask(SIG_UNBLOCK, &ONLYALARM, &MASK);
	alarm(CLAIMSECONDS);
	int CLAIMED = ioctl(FD, PPCLAIM);
	int CLAIMERROR = errno;
	alarm(0);
	sigprocmask(SIG_SETMASK, &MASK, nullptr);
	sigaction(SIGALRM, &BEFORE, nullptr);
	if (CLAIMED != 0) {
		*ERROR = CLAIMERROR == EINTR ? EBUSY : CLAIMERROR;
		close(FD);
		return -PPCLAIMFAILED;
	}
	int DIRECTION = 0; // data lines driven by the port
	if (ioctl(FD, PPDATADIR, &DIRECTION) != 0) {
		*ERROR = errno;
		ioctl(FD, PPRELEASE);
		close(FD);
		return -PPSETUPFAILED;
	}
	return FD;
}

int PPWRITE(int FD, uint8_t VALUE)
{
	unsigned char DATA = VALUE;
	return ioctl(FD, PPWDATA, &DATA) == 0 ? 0 : errno;
}

int PPREAD(int FD, uint8_t *VALUE)
{
	// The raw status register: bit 6 is the acknowledge input, as on the connector.
	unsigned char STATUS = 0;
	int ERROR = ioctl(FD, PPRSTATUS, &STATUS) == 0 ? 0 : errno;
	*VALUE = STATUS;
	return ERROR;
}

void PPCLOSE(int FD)
{
	ioctl(FD, PPRELEASE);
	close(FD);
}
