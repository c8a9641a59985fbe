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

// Reads the first address listed in base-addr ("888\t1912\n": decimal, maybe a second one).
static long FIRSTADDRESS(const char *FILENAME)
{
	int FD = open(FILENAME, O_RDONLY | O_CLOEXEC);
	if (FD < 0)
		return -1;
	char TEXT[64];
	ssize_t N = read(FD, TEXT, sizeof TEXT - 1);
	close(FD);
	if (N <= 0)
		return -1;
	TEXT[N] = '\0';
	long VALUE = 0;
	int I = 0;
	for (; TEXT[I] >= '0' && TEXT[I] <= '9'; I++) {
		VALUE = VALUE * 10 + (TEXT[I] - '0');
		if (VALUE > 0xFFFF)
			return -1;
	}
	if (I == 0 || (TEXT[I] != '\0' && TEXT[I] != '\t' && TEXT[I] != ' ' && TEXT[I] != '\n'))
		return -1;
	return VALUE;
}

// The N of a "parportN" entry, or -1 for any other name ("default", "parport0x").
static int PORTNUMBER(const char *NAME)
{
	if (strncmp(NAME, "parport", 7) != 0 || NAME[7] == '\0')
		return -1;
	int NUMBER = 0;
	for (const char *AT = NAME + 7; *AT != '\0'; AT++) {
		if (*AT < '0' || *AT > '9' || NUMBER > 99999)
			return -1;
		NUMBER = NUMBER * 10 + (*AT - '0');
	}
	return NUMBER;
}

int FINDPARPORT(const char *TREE, uint16_t ADDRESS)
{
	DIR *LIST = opendir(TREE);
	if (LIST == nullptr)
		return -PPNOTREE;
	int FOUND = -PPNOMATCH;
	while (dirent *ENTRY = readdir(LIST)) {
		int NUMBER = PORTNUMBER(ENTRY->d_name);
		if (NUMBER < 0)
			continue;
		char FILENAME[4096];
		if (snprintf(FILENAME, sizeof FILENAME, "%s/%s/base-addr", TREE, ENTRY->d_name) >=
		    static_cast<int>(sizeof FILENAME))
			continue;
		if (FIRSTADDRESS(FILENAME) == ADDRESS && (FOUND < 0 || NUMBER < FOUND))
			FOUND = NUMBER;
	}
	closedir(LIST);
	return FOUND;
}

static void WAKE(int) {}

int PPOPEN(const char *TREE, uint16_t ADDRESS, char *DEVICE, size_t SIZE, int *ERROR)
{
	*ERROR = 0;
	DEVICE[0] = '\0';
	int NUMBER = FINDPARPORT(TREE, ADDRESS);
	if (NUMBER < 0)
		return NUMBER;
	snprintf(DEVICE, SIZE, "/dev/parport%d", NUMBER);
	int FD = open(DEVICE, O_RDWR | O_CLOEXEC);
	if (FD < 0) {
		*ERROR = errno;
		return -PPOPENFAILED;
	}
	// PPCLAIM waits while another driver has the port; give up after a few seconds rather
	// than hang without a word. (No PPEXCL: it is refused whenever lp is merely loaded.)
	struct sigaction ALARM = {};
	struct sigaction BEFORE = {};
	ALARM.sa_handler = WAKE;
	sigaction(SIGALRM, &ALARM, &BEFORE);
	alarm(5);
	int CLAIMED = ioctl(FD, PPCLAIM);
	int CLAIMERROR = errno;
	alarm(0);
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

void PPWRITE(int FD, uint8_t VALUE)
{
	unsigned char DATA = VALUE;
	ioctl(FD, PPWDATA, &DATA);
}

uint8_t PPREAD(int FD)
{
	// The raw status register: bit 6 is the acknowledge input, as on the connector.
	unsigned char STATUS = 0;
	ioctl(FD, PPRSTATUS, &STATUS);
	return STATUS;
}

void PPCLOSE(int FD)
{
	ioctl(FD, PPRELEASE);
	close(FD);
}
