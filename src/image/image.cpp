// Reference check and image file. ROM.BIN is written to a temporary file beside it and
// renamed into place, so a failed save never leaves a half-written or lost image.
#include "image.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../platform/report.h"
#include "rawfile.h"

uint8_t ROM[1024];
static uint8_t TENNISROM[512];

void CHECKREFERENCE()
{
	// A short file is no failure: what was not read stays zero and is compared as zero.
	// An unreadable one is skipped, not compared as zeros: an all-zero dump (a data line
	// stuck low) must never look like a match.
	if (int ERROR = READRAW("TENNIS.BIN", TENNISROM, sizeof TENNISROM); ERROR != 0) {
		REPORT(ERROR, "the image was not compared with the reference: cannot read TENNIS.BIN");
		return;
	}

	int16_t MATCH = 1;
	for (int I = 0; I < 512; I++)
		if (TENNISROM[I] != ROM[I])
			MATCH = 0;
	if (MATCH)
		printf("Image Matches TENNIS Rom.\n");
}

void CHECKBLANK()
{
	for (int I = 1; I < 1024; I++)
		if (ROM[I] != ROM[0])
			return;
	REPORT(0,
	       "warning: every byte of the image is 0x%02x, so the dump looks blank; "
	       "check the adapter, its cable and the cartridge",
	       ROM[0]);
}

static int NOTSAVED(const char *STEP, const char *TEMP, int ERROR)
{
	if (TEMP != nullptr)
		unlink(TEMP);
	REPORT(ERROR, "ROM.BIN not saved (any earlier ROM.BIN is kept as it was): %s", STEP);
	return ERROR;
}

int WRITEIMAGE()
{
	// mkstemp opens with O_EXCL: a planted link under the temporary name is never followed.
	char TEMP[] = "ROM.BIN.XXXXXX";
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
	// rename replaces ROM.BIN itself, also when it is a symbolic link: its target stays untouched.
	if (rename(TEMP, "ROM.BIN") != 0)
		return NOTSAVED("cannot put the new image in place", TEMP, errno);

	// Make the rename itself durable; a directory that cannot be synced changes nothing for the user.
	int DIR = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (DIR >= 0) {
		fsync(DIR);
		close(DIR);
	}
	return 0;
}
