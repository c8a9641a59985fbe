// SPDX-License-Identifier: GPL-2.0-or-later
// studio2dump: the dump on the real parallel port. It reads no environment; the port address and
// the delay factor are fixed when it is built.
#include <cstdio>
#include <getopt.h>

#include "dump.h"
#include "image.h"
#include "port.h"
#include "realport.h"
#include "report.h"

static const char USAGE[] = "usage: studio2dump [--verify] [--st2 FILE]\n"
			    "       studio2dump -h | --help | --version\n";

// What the program does, after its usage line (--help).
static void HELP()
{
	printf("Dumps the ROM of an RCA Studio II cartridge, addresses 0x%04x to 0x%04X, through the\n"
	       "adapter on the parallel port. Run it with no argument to dump: it compares the first\n"
	       "%d bytes with " TENNISFILE " and saves the image as " ROMFILE ", both in the current directory.\n"
	       "With --verify it reads the cartridge twice, and saves the image only when the two\n"
	       "reads agree. --st2 FILE reads the second window, 0x0C00-0x0FFF, too, and saves both\n"
	       "windows as FILE, a .st2 image for emulators.\n"
	       "This build: port address 0x%03x, delay factor %ld. See studio2dump(1).\n",
	       static_cast<unsigned>(ROMBASE), static_cast<unsigned>(ROMBASE + ROMSIZE - 1), REFERENCESIZE,
	       static_cast<unsigned>(PORT), static_cast<long>(DELAYTIME));
}

int main(int ARGC, char **ARGV)
{
	STARTUP("studio2dump");
	// A dump replaces ROM.BIN and drives the port, so it is what the tool does with no argument, or
	// with --verify; a question is answered once the whole command line is found good.
	static const option LONGOPTIONS[] = {
		COMMONOPTIONS,
		{nullptr, 0, nullptr, 0},
	};
	opterr = 0; // the messages below say it in this tool's words
	int ASKED = 0;
	const char *ST2FILE = nullptr;
	bool VERIFY = false;
	for (int OPTION; (OPTION = getopt_long(ARGC, ARGV, ":h", LONGOPTIONS, nullptr)) != -1;) {
		if (!COMMONOPTION(OPTION, &ASKED, &VERIFY, &ST2FILE))
			return BADOPTION(ARGV, OPTION, LONGOPTIONS, USAGE);
	}
	if (optind < ARGC) {
		REPORT(0, "takes no arguments, and '%s' is no option; nothing was done", ARGV[optind]);
		fputs(USAGE, stderr);
		return EXITUSAGE;
	}
	if (ASKED != 0)
		return ANSWER(ASKED, USAGE, HELP);

	if (ST2FILE != nullptr)
		if (int STATUS = ST2CHECK(ST2FILE); STATUS != EXITOK)
			return STATUS;

	// A stop signal during the run: the temporary image goes, the port goes with the process.
	CATCHSTOPS(STOPPED);
	// No line is written before the port is really ours, and before the image is sure to find a
	// place: a run without access would read 1024 bytes of nothing and call it complete, and a
	// directory that cannot take ROM.BIN would cost the whole dump. The image's place is made after
	// the port is set up, when set-user-ID root has been given up: the file is the user's.
	if (PORTOPEN() != 0)
		return EXITFAILED;
	if (PREPAREIMAGE() != 0) {
		PORTCLOSE();
		return EXITFAILED;
	}
	int STATUS = DUMP(false, VERIFY, ST2FILE);
	PORTCLOSE();
	return STATUS;
}
