// SPDX-License-Identifier: GPL-2.0-or-later
// The one main of every program: the command line read the same way by each (the shared options,
// then the back end's own), the files it names checked, then the back end opened, the dump run and
// the back end let go. Which program it is, is the back end it is linked with (THEBACKEND).
#include <cstdio>
#include <cstring>
#include <getopt.h>

#include "dump.h"
#include "image.h"
#include "port.h"
#include "report.h"
#include "save.h"

static char USAGE[600];

// What the program does, after its usage line (--help).
static void HELP()
{
	printf("Dumps the ROM of an RCA Studio II cartridge, addresses 0x%04x to 0x%04X,\n"
	       "%s.\n"
	       "It compares the first %d bytes with " TENNISFILE " and saves the image as " ROMFILE ",\n"
	       "both in the current directory. With --verify it reads the cartridge twice, and\n"
	       "saves the image only when the two reads agree. --st2 FILE reads the second\n"
	       "window, 0x0C00-0x0FFF, too, and saves both windows as FILE, a .st2 image.\n",
	       static_cast<unsigned>(ROMBASE), static_cast<unsigned>(ROMBASE + ROMSIZE - 1), THEBACKEND.THROUGH,
	       REFERENCESIZE);
	if (THEBACKEND.HELP != nullptr)
		THEBACKEND.HELP();
	printf("This build: %s. See %s(1).\n", THEBACKEND.SUMMARY(), THEBACKEND.PROGRAM);
}

// A stop signal during the run: what the back end must do at once (a trace ends on a whole record),
// then the temporary image goes; the port goes with the process.
static void ONSTOP(int SIGNAL)
{
	if (THEBACKEND.STOPPING != nullptr)
		THEBACKEND.STOPPING();
	STOPPED(SIGNAL);
}

// The file the back end writes fresh (a trace) must not be one the user needs, nor one the run
// reads or writes, named so or reached through links.
static bool CLASHES(const char *WRITES, const char *READS)
{
	if (READS != nullptr && LEADSTOFILE(WRITES, READS))
		REPORT(0, "the trace file %s is the cartridge image %s, which it would overwrite; choose another name",
		       WRITES, READS);
	else if (LEADSTOFILE(WRITES, ROMFILE))
		REPORT(0, "the trace file %s is " ROMFILE ", where the dump saves the image; choose another name",
		       WRITES);
	else if (LEADSTOFILE(WRITES, TENNISFILE))
		REPORT(0, "the trace file %s is " TENNISFILE ", the reference image; choose another name", WRITES);
	else
		return false;
	return true;
}

// The letter getopt_long gives for a long option of the back end's.
static bool BACKENDS(int OPTION)
{
	for (const option *O = THEBACKEND.OPTIONS; O != nullptr && O->name != nullptr; O++)
		if (O->val == OPTION)
			return true;
	return false;
}

int main(int ARGC, char **ARGV)
{
	const BACKEND &BACK = THEBACKEND;
	STARTUP(BACK.PROGRAM);
	snprintf(USAGE, sizeof USAGE, "usage: %s [-h | --help | --version] [--verify] [--st2 FILE]%s\n", BACK.PROGRAM,
		 BACK.USAGE);
	// The shared options, then the back end's own.
	static option LONGOPTIONS[16] = {COMMONOPTIONS};
	int COUNT = 4;
	for (const option *O = BACK.OPTIONS; O != nullptr && O->name != nullptr && COUNT < 15; O++)
		LONGOPTIONS[COUNT++] = *O;
	LONGOPTIONS[COUNT] = {nullptr, 0, nullptr, 0};

	// A dump replaces ROM.BIN and drives the port, so it is what the tool does with no argument;
	// a question is answered once the whole command line is found good.
	opterr = 0; // the messages say it in this tool's words
	int ASKED = 0;
	const char *ST2FILE = nullptr;
	bool VERIFY = false;
	// Options and operands in any order, whatever the environment says (POSIXLY_CORRECT would
	// have getopt stop at the first operand): "-" hands each operand back in its place, and the
	// operands are gathered at the front of ARGV, in order, where getopt has done with them.
	int OPERANDS = 1;
	for (int OPTION; (OPTION = getopt_long(ARGC, ARGV, "-:h", LONGOPTIONS, nullptr)) != -1;) {
		if (OPTION == 1) {
			ARGV[OPERANDS++] = optarg;
			continue;
		}
		if (COMMONOPTION(OPTION, &ASKED, &VERIFY, &ST2FILE))
			continue;
		if (!BACKENDS(OPTION))
			return BADOPTION(ARGV, OPTION, LONGOPTIONS, USAGE);
		if (BACK.OPTION(OPTION, optarg) != EXITOK) {
			fputs(USAGE, stderr);
			return EXITUSAGE;
		}
	}
	// Those after "--".
	while (optind < ARGC)
		ARGV[OPERANDS++] = ARGV[optind++];
	if (BACK.OPERANDS != nullptr) {
		if (BACK.OPERANDS(OPERANDS - 1, ARGV + 1) != EXITOK) {
			fputs(USAGE, stderr);
			return EXITUSAGE;
		}
	} else if (OPERANDS > 1) {
		REPORT(0, "takes no arguments, and '%s' is no option; nothing was done", ARGV[1]);
		fputs(USAGE, stderr);
		return EXITUSAGE;
	}
	if (ASKED != 0)
		return ANSWER(ASKED, USAGE, HELP);

	const char *READS = BACK.READS != nullptr ? BACK.READS() : nullptr;
	const char *WRITES = BACK.WRITES != nullptr ? BACK.WRITES() : nullptr;
	if (WRITES != nullptr && CLASHES(WRITES, READS))
		return EXITUSAGE;
	if (ST2FILE != nullptr && ST2CHECK(ST2FILE, READS, WRITES) != EXITOK) {
		fputs(USAGE, stderr);
		return EXITUSAGE;
	}

	CATCHSTOPS(ONSTOP);
	// The port first, then the image's place: a run that cannot have either drives nothing. The
	// image's place is made after the port is set up, when set-user-ID root has been given up: the
	// file is the user's.
	if (int STATUS = BACK.OPEN(); STATUS != EXITOK)
		return STATUS;
	if (PREPAREIMAGE(ST2FILE) != 0)
		return BACK.FINISH(EXITFAILED, nullptr);
	if (BACK.START != nullptr)
		if (int STATUS = BACK.START(); STATUS != EXITOK) {
			DROPSAVES();
			return BACK.FINISH(STATUS, nullptr);
		}
	int STATUS = DUMP(BACK.MADEUP != nullptr && BACK.MADEUP(), VERIFY, ST2FILE);
	return BACK.FINISH(STATUS, STATUS == EXITOK ? ROMFILE : nullptr);
}
