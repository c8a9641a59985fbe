// SPDX-License-Identifier: GPL-2.0-or-later
// studio2dump-sim: the very same dump, run against the simulated adapter with a cartridge in its
// slot; it can also trace the lines for a waveform viewer. Its own options plant the faults of a
// worn cartridge, and its operand is the cartridge image.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "backend.h"
#include "port.h"
#include "report.h"
#include "simadapter.h"
#include "text.h"
#include "vcd.h"

// What the command line asked for.
static struct {
	const char *CARTFILE, *TRACEFILE;
	bool MIRROR;
	int DIRTYBIT;
	uint32_t DIRTYFIRST, DIRTYEVERY;
} ASKED = {nullptr, nullptr, false, -1, 0, 0};

// --dirty-contact BIT[,FIRST[,EVERY]]: data bit BIT misreads on load FIRST (default 5) and every
// EVERY-th after it (default 7; 0: that load alone). False for anything else.
static bool DIRTYVALUE(const char *TEXT, int *BIT, uint32_t *FIRST, uint32_t *EVERY)
{
	*FIRST = 5;
	*EVERY = 7;
	if (TEXT[0] < '0' || TEXT[0] > '7' || (TEXT[1] != '\0' && TEXT[1] != ','))
		return false;
	*BIT = TEXT[0] - '0';
	const char *AT = TEXT + 1;
	uint32_t *INTOS[] = {FIRST, EVERY};
	for (uint32_t *INTO : INTOS) {
		if (*AT == '\0')
			return true;
		unsigned long VALUE;
		if (*AT != ',' || !DECIMAL(AT + 1, 1000000, &VALUE, &AT))
			return false;
		*INTO = static_cast<uint32_t>(VALUE);
	}
	return *AT == '\0';
}

static int SIMOPTION(int LETTER, const char *VALUE)
{
	switch (LETTER) {
	case 'm':
		ASKED.MIRROR = true;
		return EXITOK;
	case 'd':
		if (DIRTYVALUE(VALUE, &ASKED.DIRTYBIT, &ASKED.DIRTYFIRST, &ASKED.DIRTYEVERY))
			return EXITOK;
		REPORT(0,
		       "--dirty-contact takes a data bit 0 to 7, then a first load and a period if you like (5,7: "
		       "the 6th byte loaded and every 7th after it), not '%s'",
		       VALUE);
		return EXITUSAGE;
	case 's':
		if (SIMSTUCK(VALUE))
			return EXITOK;
		REPORT(0,
		       "--stuck-line takes a line of the cartridge, D0-D7 or MA0-MA7, then =0 or =1, or =MA0-MA7 for "
		       "an address line shorted to it (one pair), not '%s'",
		       VALUE);
		return EXITUSAGE;
	default: // 'v'
		if (*VALUE == '\0') {
			REPORT(0, "--vcd needs a file name");
			return EXITUSAGE;
		}
		ASKED.TRACEFILE = VALUE;
		return EXITOK;
	}
}

static int SIMOPERANDS(int COUNT, char *const *WORDS)
{
	if (COUNT > 1) {
		REPORT(0, "one cartridge image at most; also given: %s", WORDS[1]);
		return EXITUSAGE;
	}
	ASKED.CARTFILE = COUNT == 1 ? WORDS[0] : nullptr;
	return EXITOK;
}

// The trace it writes and the cartridge image it reads, as given.
static const RUNFILE *SIMFILES(int *COUNT)
{
	static RUNFILE FILES[2];
	FILES[0] = {ASKED.TRACEFILE, "the trace file", false, true};
	FILES[1] = {ASKED.CARTFILE, "the cartridge image", false, false};
	*COUNT = 2;
	return FILES;
}

static bool SIMMADEUP()
{
	return ASKED.CARTFILE == nullptr;
}

// A .st2 image by its name, as emulators take it; any other file is a raw image of the window.
static bool ST2NAME(const char *PATH)
{
	size_t LENGTH = strlen(PATH);
	return LENGTH >= 4 && strcasecmp(PATH + LENGTH - 4, ".st2") == 0;
}

// Plugs the cartridge image, or the demo, saying what it holds where it does not fill the window;
// then the faults asked for.
static int SIMOPEN()
{
	const char *CARTFILE = ASKED.CARTFILE;
	if (CARTFILE == nullptr) {
		SIMDEMO();
	} else {
		int ERROR = 0;
		size_t GOT = ROMSIZE;
		bool LONGER = false;
		const char *WRONG = nullptr;
		if (ST2NAME(CARTFILE))
			WRONG = SIMPLUGST2(CARTFILE, &ERROR);
		else
			ERROR = SIMPLUG(CARTFILE, &GOT, &LONGER);
		if (ERROR == ENXIO)
			REPORT(0, "the cartridge image %s is a FIFO that no process writes to; nothing was done",
			       CARTFILE);
		else if (ERROR != 0)
			REPORT(ERROR, "cannot read the cartridge image %s", CARTFILE);
		else if (WRONG != nullptr)
			REPORT(0, "the cartridge image %s is no .st2 image the simulator can use: %s; nothing was done",
			       CARTFILE, WRONG);
		if (ERROR != 0 || WRONG != nullptr)
			return EXITUSAGE;
		if (GOT < sizeof CARTRIDGE)
			REPORT(0, "the cartridge image %s holds only %zu of %d bytes; the rest reads as 0xFF", CARTFILE,
			       GOT, ROMSIZE);
		if (LONGER)
			REPORT(0, "the cartridge image %s holds more than %d bytes; the cartridge takes its first %d",
			       CARTFILE, ROMSIZE, ROMSIZE);
	}
	SIMMIRROR(ASKED.MIRROR);
	return EXITOK;
}

// The trace, once the image's place is made; then a fresh adapter.
static int SIMSTART()
{
	if (const char *TRACEFILE = ASKED.TRACEFILE; TRACEFILE != nullptr) {
		if (int ERROR = VCDOPEN(TRACEFILE); ERROR == ENXIO) {
			REPORT(0, "the trace file %s is a FIFO that no process reads; nothing was done", TRACEFILE);
			return EXITUSAGE;
		} else if (ERROR != 0) {
			REPORT(ERROR, "cannot create the trace file %s", TRACEFILE);
			return EXITUSAGE;
		}
	}
	SIMDIRTY(ASKED.DIRTYBIT, ASKED.DIRTYFIRST, ASKED.DIRTYEVERY);
	SIMRESET(true);
	return EXITOK;
}

// The trace ends on a whole record, and the steps outside the protocol are listed: a run that
// broke one ends with its own status.
static int SIMFINISHRUN(int STATUS, const char *SAVED)
{
	uint32_t VIOLATIONS = SIMFINISH();
	if (int ERROR = VCDCLOSE(); ERROR != 0) {
		REPORT(ERROR, "the trace file %s is incomplete%s%s%s", ASKED.TRACEFILE,
		       SAVED != nullptr ? " (the image was saved as " : "", SAVED != nullptr ? SAVED : "",
		       SAVED != nullptr ? ")" : "");
		if (STATUS == EXITOK)
			STATUS = EXITUSAGE;
	}
	if (VIOLATIONS != 0) {
		SIMREPORT();
		STATUS = EXITVIOLATION;
	}
	return STATUS;
}

static void SIMHELP()
{
	printf("CARTRIDGE is a raw image (byte k at address 0x%04x + k) or a .st2 image; with\n"
	       "none, a built-in demo cartridge is in the slot. --mirror makes it decode no A11,\n"
	       "so that it answers at 0x0C00 too; --dirty-contact gives it a data line that\n"
	       "misreads now and then, --stuck-line one that is stuck (D0-D7 or MA0-MA7 =0 or\n"
	       "=1) or shorted to another (MA4=MA5). --vcd FILE also writes the lines as a Value\n"
	       "Change Dump. Any step outside the adapter's protocol is listed.\n",
	       static_cast<unsigned>(ROMBASE));
}

static const option SIMOPTIONS[] = {
	{"dirty-contact", required_argument, nullptr, 'd'},
	{"stuck-line", required_argument, nullptr, 's'},
	{"mirror", no_argument, nullptr, 'm'},
	{"vcd", required_argument, nullptr, 'v'},
	{nullptr, 0, nullptr, 0},
};

const BACKEND THEBACKEND = {
	.PROGRAM = "studio2dump-sim",
	.THROUGH = "through a simulated adapter with CARTRIDGE in its slot",
	.USAGE = " [--vcd FILE]\n"
		 "                       [--dirty-contact BIT[,FIRST[,EVERY]]] [--stuck-line LINE=LEVEL]...\n"
		 "                       [--mirror] [--] [CARTRIDGE]",
	.HELP = SIMHELP,
	.OPTIONS = SIMOPTIONS,
	.OPTION = SIMOPTION,
	.OPERANDS = SIMOPERANDS,
	.FILES = SIMFILES,
	.OPEN = SIMOPEN,
	.START = SIMSTART,
	.FINISH = SIMFINISHRUN,
	.STOPPING = VCDCUT,
	.SETTINGS = ADDRESSSETTINGS,
	.SUMMARY = ADDRESSSUMMARY,
	.MADEUP = SIMMADEUP,
};
