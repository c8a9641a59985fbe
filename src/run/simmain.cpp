// SPDX-License-Identifier: GPL-2.0-or-later
// studio2dump-sim: the very same dump, run against the simulated adapter with a cartridge
// in its slot; it can also trace the lines for a waveform viewer.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dump.h"
#include "image.h"
#include "report.h"
#include "simadapter.h"
#include "vcd.h"

static const char USAGE[] =
	"usage: studio2dump-sim [-h | --help | --version] [--verify] [--st2 FILE] [--vcd FILE]\n"
	"                       [--dirty-contact BIT[,FIRST[,EVERY]]] [--stuck-line LINE=LEVEL]...\n"
	"                       [--mirror] [--] [CARTRIDGE]\n";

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
		if (*AT != ',' || AT[1] < '0' || AT[1] > '9')
			return false;
		char *END = nullptr;
		unsigned long VALUE = strtoul(AT + 1, &END, 10);
		if (VALUE > 1000000)
			return false;
		*INTO = static_cast<uint32_t>(VALUE);
		AT = END;
	}
	return *AT == '\0';
}

// A stop signal during the run: the trace ends on a whole record and says it is incomplete, and
// the temporary image goes.
static void ONSTOP(int SIGNAL)
{
	VCDCUT();
	STOPPED(SIGNAL);
}

// The trace is created fresh: it must not be a file the user needs, nor one the run writes,
// named so or reached through links.
static bool TRACECLASHES(const char *TRACEFILE, const char *CARTFILE)
{
	if (CARTFILE != nullptr && LEADSTOFILE(TRACEFILE, CARTFILE))
		REPORT(0, "the trace file %s is the cartridge image %s, which it would overwrite; choose another name",
		       TRACEFILE, CARTFILE);
	else if (LEADSTOFILE(TRACEFILE, ROMFILE))
		REPORT(0, "the trace file %s is " ROMFILE ", where the dump saves the image; choose another name",
		       TRACEFILE);
	else if (LEADSTOFILE(TRACEFILE, TENNISFILE))
		REPORT(0, "the trace file %s is " TENNISFILE ", the reference image; choose another name", TRACEFILE);
	else
		return false;
	return true;
}

// A .st2 image by its name, as emulators take it; any other file is a raw image of the window.
static bool ST2NAME(const char *PATH)
{
	size_t LENGTH = strlen(PATH);
	return LENGTH >= 4 && strcasecmp(PATH + LENGTH - 4, ".st2") == 0;
}

// Plugs the cartridge image CARTFILE, saying what it holds where it does not fill the window;
// EXITOK, or EXITUSAGE after saying why it cannot be used.
static int PLUGCARTRIDGE(const char *CARTFILE)
{
	int ERROR = 0;
	size_t GOT = ROMSIZE;
	bool LONGER = false;
	const char *WRONG = nullptr;
	if (ST2NAME(CARTFILE))
		WRONG = SIMPLUGST2(CARTFILE, &ERROR);
	else
		ERROR = SIMPLUG(CARTFILE, &GOT, &LONGER);
	if (ERROR == ENXIO)
		REPORT(0, "the cartridge image %s is a FIFO that no process writes to; nothing was done", CARTFILE);
	else if (ERROR != 0)
		REPORT(ERROR, "cannot read the cartridge image %s", CARTFILE);
	else if (WRONG != nullptr)
		REPORT(0, "the cartridge image %s is no .st2 image the simulator can use: %s; nothing was done",
		       CARTFILE, WRONG);
	if (ERROR != 0 || WRONG != nullptr)
		return EXITUSAGE;
	if (GOT < sizeof CARTRIDGE)
		REPORT(0, "the cartridge image %s holds only %zu of %d bytes; the rest reads as 0xFF", CARTFILE, GOT,
		       ROMSIZE);
	if (LONGER)
		REPORT(0, "the cartridge image %s holds more than %d bytes; the cartridge takes its first %d", CARTFILE,
		       ROMSIZE, ROMSIZE);
	return EXITOK;
}

// What the program does, after its usage line (--help).
static void HELP()
{
	printf("Runs the dump of studio2dump against a simulated adapter, with CARTRIDGE (a raw image,\n"
	       "byte k at address 0x%04x + k, or a .st2 image) in its slot, or a built-in demo\n"
	       "cartridge; --mirror makes it decode no A11, so that it answers at 0x0C00 too. It compares\n"
	       "the first %d bytes with " TENNISFILE " and saves the image as " ROMFILE ", both in the current\n"
	       "directory, and lists any step outside the adapter's protocol. --verify reads the\n"
	       "cartridge twice and saves the image only when the two reads agree; --dirty-contact\n"
	       "gives the cartridge a data line that misreads now and then, --stuck-line one that\n"
	       "is stuck (D0-D7 or MA0-MA7 =0 or =1) or shorted to another (MA4=MA5). --vcd FILE\n"
	       "also writes the lines as a Value Change Dump; --st2 FILE saves both windows as a .st2\n"
	       "image. See studio2dump-sim(1).\n",
	       static_cast<unsigned>(ROMBASE), REFERENCESIZE);
}

int main(int ARGC, char **ARGV)
{
	STARTUP("studio2dump-sim");
	static const option LONGOPTIONS[] = {
		{"dirty-contact", required_argument, nullptr, 'd'},
		{"stuck-line", required_argument, nullptr, 's'},
		{"mirror", no_argument, nullptr, 'm'},
		{"vcd", required_argument, nullptr, 'v'},
		COMMONOPTIONS,
		{nullptr, 0, nullptr, 0},
	};
	const char *TRACEFILE = nullptr;
	int ASKED = 0;
	const char *ST2FILE = nullptr;
	bool VERIFY = false, MIRROR = false;
	int DIRTYBIT = -1;
	uint32_t DIRTYFIRST = 0, DIRTYEVERY = 0;
	opterr = 0; // the messages below say it in this tool's words
	for (int OPTION; (OPTION = getopt_long(ARGC, ARGV, ":h", LONGOPTIONS, nullptr)) != -1;) {
		if (COMMONOPTION(OPTION, &ASKED, &VERIFY, &ST2FILE))
			continue;
		if (OPTION == 'm') {
			MIRROR = true;
			continue;
		}
		if (OPTION == 'd') {
			if (!DIRTYVALUE(optarg, &DIRTYBIT, &DIRTYFIRST, &DIRTYEVERY)) {
				REPORT(0,
				       "--dirty-contact takes a data bit 0 to 7, then a first load and a period if "
				       "you like (5,7: the 6th byte loaded and every 7th after it), not '%s'",
				       optarg);
				fputs(USAGE, stderr);
				return EXITUSAGE;
			}
			continue;
		}
		if (OPTION == 's') {
			if (!SIMSTUCK(optarg)) {
				REPORT(0,
				       "--stuck-line takes a line of the cartridge, D0-D7 or MA0-MA7, then =0 or =1, "
				       "or =MA0-MA7 for an address line shorted to it (one pair), not '%s'",
				       optarg);
				fputs(USAGE, stderr);
				return EXITUSAGE;
			}
			continue;
		}
		if (OPTION != 'v')
			return BADOPTION(ARGV, OPTION, LONGOPTIONS, USAGE);
		if (*optarg == '\0') {
			REPORT(0, "--vcd needs a file name");
			fputs(USAGE, stderr);
			return EXITUSAGE;
		}
		TRACEFILE = optarg;
	}
	if (ARGC - optind > 1) {
		REPORT(0, "one cartridge image at most; also given: %s", ARGV[optind + 1]);
		fputs(USAGE, stderr);
		return EXITUSAGE;
	}
	if (ASKED != 0)
		return ANSWER(ASKED, USAGE, HELP);
	const char *CARTFILE = optind < ARGC ? ARGV[optind] : nullptr;
	if (TRACEFILE != nullptr && TRACECLASHES(TRACEFILE, CARTFILE))
		return EXITUSAGE;
	if (ST2FILE != nullptr)
		if (int STATUS = ST2CHECK(ST2FILE, CARTFILE, TRACEFILE); STATUS != EXITOK)
			return STATUS;

	if (CARTFILE == nullptr)
		SIMDEMO();
	else if (int STATUS = PLUGCARTRIDGE(CARTFILE); STATUS != EXITOK)
		return STATUS;
	SIMMIRROR(MIRROR);
	CATCHSTOPS(ONSTOP);
	// The image's place first: a directory that cannot take ROM.BIN stops the run before it starts.
	if (PREPAREIMAGE() != 0)
		return EXITFAILED;
	if (TRACEFILE != nullptr) {
		if (int ERROR = VCDOPEN(TRACEFILE); ERROR == ENXIO) {
			REPORT(0, "the trace file %s is a FIFO that no process reads; nothing was done", TRACEFILE);
			DROPIMAGE();
			return EXITUSAGE;
		} else if (ERROR != 0) {
			REPORT(ERROR, "cannot create the trace file %s", TRACEFILE);
			DROPIMAGE();
			return EXITUSAGE;
		}
	}

	SIMDIRTY(DIRTYBIT, DIRTYFIRST, DIRTYEVERY);
	SIMRESET(true);
	int STATUS = DUMP(CARTFILE == nullptr, VERIFY, ST2FILE);
	uint32_t VIOLATIONS = SIMFINISH();

	if (int ERROR = VCDCLOSE(); ERROR != 0) {
		REPORT(ERROR, "the trace file %s is incomplete%s", TRACEFILE,
		       STATUS == EXITOK ? " (the image was saved as " ROMFILE ")" : "");
		if (STATUS == EXITOK)
			STATUS = EXITUSAGE;
	}
	if (VIOLATIONS != 0) {
		SIMREPORT();
		STATUS = EXITVIOLATION;
	}
	return STATUS;
}
