// SPDX-License-Identifier: GPL-2.0-or-later
// Reference check and image files: TENNIS.BIN held against the dump, and ROM.BIN saved with any
// .st2 image, each whole or not at all (save.cpp), the two together.
#include "image.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "known.h"
#include "rawfile.h"
#include "report.h"
#include "save.h"
#include "st2.h"
#include "stops.h"

static uint8_t TENNISROM[REFERENCESIZE];

static const char NOTCOMPARED[] = "the image was not compared with the reference";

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

void CHECKREFERENCE(const DUMPED &D, bool SUSPECT)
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
		if (TENNISROM[I] != D.ROM[I]) {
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
		       DIFFERING, REFERENCESIZE, static_cast<unsigned>(ROMBASE + FIRST), D.ROM[FIRST],
		       TENNISROM[FIRST]);
}

bool CHECKBLANK(const DUMPED &D)
{
	for (int I = 1; I < ROMSIZE; I++)
		if (D.ROM[I] != D.ROM[0])
			return false;
	REPORT(0,
	       "warning: every byte of the image is 0x%02x, so the dump looks blank; "
	       "check the adapter, its cable and the cartridge",
	       D.ROM[0]);
	return true;
}

int PREPAREIMAGE(const char *ST2PATH)
{
	sigset_t BEFORE;
	HOLDSTOPS(&BEFORE);
	int ERROR = PREPARESAVE(SAVEROM, ROMFILE, ROMFILE, ROMSIZE);
	if (ERROR == 0 && ST2PATH != nullptr) {
		static char WHAT[PATH_MAX + 20];
		snprintf(WHAT, sizeof WHAT, "the .st2 image %s", ST2PATH);
		if ((ERROR = PREPARESAVE(SAVEST2, ST2PATH, WHAT, ST2MOST)) != 0)
			DROPSAVE(SAVEROM);
	}
	sigprocmask(SIG_SETMASK, &BEFORE, nullptr);
	// A run that ends without saving leaves no temporary file.
	static bool REGISTERED;
	if (ERROR == 0 && !REGISTERED)
		REGISTERED = atexit(DROPSAVES) == 0;
	return ERROR;
}

void DROPIMAGES()
{
	DROPSAVE(SAVEROM);
	DROPSAVE(SAVEST2);
}

SAVED WRITEIMAGE(const DUMPED &D, const char *ST2PATH, const uint8_t *ST2, size_t ST2SIZE)
{
	static const char WITHROM[] = "it is saved only with " ROMFILE ", which was not";
	// A stop signal that comes meanwhile ends the program, by that signal, as soon as they are
	// let through, the temporary files gone by then; it cannot part the two renames.
	sigset_t BEFORE;
	HOLDSTOPS(&BEFORE);
	SAVED DONE = {FILLSAVE(SAVEROM, ROMFILE, D.ROM, ROMSIZE), 0};
	if (ST2PATH != nullptr && DONE.ROM == 0)
		DONE.ST2 = FILLSAVE(SAVEST2, ST2PATH, ST2, ST2SIZE);
	// Stopped while saving: the earlier files stay, and the new ones go with the program. Said
	// while the signal still waits: once let through, it ends the program.
	if (DONE.ROM == 0 && STOPPENDING()) {
		DROPSAVES();
		NOTSAVED(ROMFILE, "stopped by a signal", 0);
		DONE.ROM = ECANCELED;
		if (ST2PATH != nullptr && DONE.ST2 == 0) {
			NOTSAVED(ST2PATH, "stopped by a signal", 0);
			DONE.ST2 = ECANCELED;
		}
	}
	if (DONE.ROM == 0)
		DONE.ROM = PLACESAVE(SAVEROM, ROMFILE);
	// The .st2 image goes in only beside the ROM.BIN it was read with.
	if (ST2PATH != nullptr && DONE.ST2 == 0 && DONE.ROM != 0) {
		DROPSAVE(SAVEST2);
		NOTSAVED(ST2PATH, WITHROM, 0);
		DONE.ST2 = DONE.ROM;
	}
	if (ST2PATH != nullptr && DONE.ST2 == 0)
		DONE.ST2 = PLACESAVE(SAVEST2, ST2PATH);
	DROPIMAGES();
	sigprocmask(SIG_SETMASK, &BEFORE, nullptr);
	return DONE;
}
