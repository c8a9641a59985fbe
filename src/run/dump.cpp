// SPDX-License-Identifier: GPL-2.0-or-later
// The one linear run: announce, put the adapter lines at rest, read 0x0400 to 0x07FF, save.
#include "dump.h"

#include <cstdio>

#include "backend.h"
#include "dumpreport.h"
#include "image.h"
#include "known.h"
#include "port.h"
#include "report.h"
#include "st2.h"

// Reads a window of the cartridge, BASE up to BASE + ROMSIZE - 1, into INTO, with the progress
// lines on stdout when PROGRESS; false when the port was lost on the way (the back end has said
// so; what was read is not the cartridge). The reads go in blocks (READMANY) that end where a
// progress line is due, before the address it names as reached, so each line still comes once the
// reads before it are done, and a port driven in batches has a whole block in flight; a window
// read with no progress lines is one block.
static bool READWINDOW(uint16_t BASE, uint8_t *INTO, bool PROGRESS)
{
	int I = BASE;
	while (I < BASE + ROMSIZE) {
		if (PROGRESS && (I & 0x7F) == 0x7F)
			printf("ROM Reading reached $%04x.\n", I + 1);
		// Up to the next address whose progress line is due (one of every 0x80), or the end.
		int END = PROGRESS ? (I + 1) | 0x7F : I + READMANYMOST;
		if (END > BASE + ROMSIZE)
			END = BASE + ROMSIZE;
		// READMANY reads fewer (none) only when the port was lost.
		int COUNT = END - I;
		if (READMANY(static_cast<uint16_t>(I), COUNT, INTO + (I - BASE)) != COUNT)
			return false;
		I = END;
	}
	return true;
}

int DUMP(bool DEMO, bool VERIFY, const char *ST2FILE, RUNFACTS *FACTS)
{
	static RUNFACTS NONE;
	RUNFACTS &F = FACTS != nullptr ? *FACTS : NONE;
	F.DEMO = DEMO;
	F.ST2FILE = ST2FILE;
	// The cartridge as this dump reads it, handed to each step after the reads.
	static DUMPED D;
	printf("RCA Studio II Cartridge Dumper - dumps the ROM of an RCA Studio II cartridge\n");
	printf("studio2dump, by the studio2dump contributors\n");
	THEBACKEND.SETTINGS(stdout);

	LINESATREST();

	if (!READWINDOW(ROMBASE, D.ROM, true)) {
		DROPIMAGES();
		return EXITFAILED;
	}
	printf("Complete.\n");
	F.READ = true;
	F.DUMP = &D;

	// The second window, for the .st2 image, through the same READ; on stderr, so that stdout
	// stays the run as it always was.
	if (ST2FILE != nullptr) {
		REPORT(0, "reading 0x%04x-0x%04x, the cartridge's second window, for %s",
		       static_cast<unsigned>(HIGHBASE), static_cast<unsigned>(HIGHBASE + ROMSIZE - 1), ST2FILE);
		if (!READWINDOW(HIGHBASE, D.HIGH, false)) {
			DROPIMAGES();
			return EXITFAILED;
		}
		F.HIGH = true;
	}
	// Verified: the cartridge read a second time, every address through the same READ, both
	// windows where both were read. The reference is held against a dump only once it is one to
	// trust: the match line never comes before a verdict that ends the run.
	if (VERIFY) {
		REPORT(0, "reading the cartridge again, to verify the dump");
		if (!READWINDOW(ROMBASE, D.ROMAGAIN, false) ||
		    (ST2FILE != nullptr && !READWINDOW(HIGHBASE, D.HIGHAGAIN, false))) {
			DROPIMAGES();
			return EXITFAILED;
		}
		bool AGREE = READSAGREE(D);
		if (ST2FILE != nullptr)
			AGREE = HIGHAGREE(D) && AGREE;
		F.TWICE = true;
		F.AGREE = AGREE;
		if (!AGREE) {
			DROPIMAGES();
			return EXITDIFFER;
		}
	}
	// A blank dump, or one whose structure shows a line at fault, is no match for any reference.
	bool BLANK = CHECKBLANK(D);
	bool SUSPECT = BLANK || CHECKFAULTS(D, VERIFY);
	F.SUSPECT = SUSPECT;
	CHECKREFERENCE(D, SUSPECT);
	static uint8_t ST2IMAGE[ST2MOST];
	size_t ST2SIZE = ST2FILE != nullptr ? MAKEST2(D, ST2IMAGE) : 0;
	SAVED DONE = WRITEIMAGE(D, ST2FILE, ST2IMAGE, ST2SIZE);
	F.SAVED = DONE.ROM == 0;
	F.ST2SAVED = ST2FILE != nullptr && DONE.ST2 == 0;
	if (ST2FILE != nullptr && DONE.ST2 == 0)
		REPORT(0, "saved %s: a .st2 image of %zu blocks after its header", ST2FILE, ST2SIZE / PAGESIZE - 1);
	int STATUS = DONE.ROM == 0 && DONE.ST2 == 0 ? EXITOK : EXITFAILED;
	// On stderr: stdout stays the run as it always was.
	IDENTIFY(D, DONE.ROM == 0, SUSPECT, DEMO, VERIFY, ST2FILE != nullptr);
	if (ferror(stdout))
		REPORT(0, "the progress lines could not all be written to standard output; the dump went on");
	return STATUS;
}
