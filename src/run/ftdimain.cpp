// SPDX-License-Identifier: GPL-2.0-or-later
// studio2dump-ftdi: the very same dump, through the adapter wired to an FTDI FT232R USB board in
// place of a parallel port.
#include <cstdio>
#include <getopt.h>

#include "boards.h"
#include "dump.h"
#include "ftdiport.h"
#include "image.h"
#include "report.h"

static const char USAGE[] =
	"usage: studio2dump-ftdi [-h | --help | --version] [--verify] [--st2 FILE]\n"
	"                        [--board SERIAL | --board BUS-PORT[.PORT]... | --board d:BUS/DEVICE]\n";

// What the program does, after its usage line (--help).
static void HELP()
{
	printf("Dumps the ROM of an RCA Studio II cartridge, addresses 0x%04x to 0x%04X, through the\n"
	       "adapter wired to an FTDI FT232R board. It compares the first %d bytes with " TENNISFILE "\n"
	       "and saves the image as " ROMFILE ", both in the current directory. With one FT232R\n"
	       "plugged in it uses that one, whatever other FTDI devices are there; --board chooses\n"
	       "by serial number, by USB port path (as lsusb -t shows it), or by the bus and device\n"
	       "numbers lsusb gives, which change at every replug. --verify reads the cartridge twice\n"
	       "and saves the image only when the two reads agree. --st2 FILE reads the second\n"
	       "window, 0x0C00-0x0FFF, too, and saves both windows as FILE, a .st2 image.\n"
	       "This build: pause %ld ns on the wire. See studio2dump-ftdi(1).\n",
	       static_cast<unsigned>(ROMBASE), static_cast<unsigned>(ROMBASE + ROMSIZE - 1), REFERENCESIZE, WIREPAUSE);
}

int main(int ARGC, char **ARGV)
{
	STARTUP("studio2dump-ftdi");
	static const option LONGOPTIONS[] = {
		{"board", required_argument, nullptr, 'b'},
		COMMONOPTIONS,
		{nullptr, 0, nullptr, 0},
	};
	const char *CHOSEN = nullptr;
	int ASKED = 0;
	const char *ST2FILE = nullptr;
	bool VERIFY = false;
	opterr = 0; // the messages below say it in this tool's words
	for (int OPTION; (OPTION = getopt_long(ARGC, ARGV, ":h", LONGOPTIONS, nullptr)) != -1;) {
		if (COMMONOPTION(OPTION, &ASKED, &VERIFY, &ST2FILE))
			continue;
		if (OPTION != 'b')
			return BADOPTION(ARGV, OPTION, LONGOPTIONS, USAGE);
		if (!BOARDVALUE(optarg)) {
			static char TYPED[80];
			snprintf(TYPED, sizeof TYPED, "%s", optarg);
			PRINTABLE(TYPED);
			REPORT(0,
			       "--board '%s' is none of: a serial number, a USB port path such as 1-1.4 (lsusb -t), "
			       "d:BUS/DEVICE (lsusb)",
			       TYPED);
			fputs(USAGE, stderr);
			return EXITUSAGE;
		}
		CHOSEN = optarg;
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

	// A stop signal during the run: the temporary image goes, the board goes with the process.
	CATCHSTOPS(STOPPED);
	// The board first, then the image's place: a run that cannot have either drives nothing.
	if (BOARDOPEN(CHOSEN) != 0)
		return EXITFAILED;
	if (PREPAREIMAGE() != 0) {
		BOARDCLOSE();
		return EXITFAILED;
	}
	int STATUS = DUMP(false, VERIFY, ST2FILE);
	BOARDCLOSE();
	return STATUS;
}
