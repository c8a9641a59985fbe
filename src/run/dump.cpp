// SPDX-License-Identifier: GPL-2.0-or-later
// The one linear run: announce, put the adapter lines at rest, read 0x0400 to 0x07FF, save.
#include "dump.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <getopt.h>
#include <unistd.h>

#include "image.h"
#include "known.h"
#include "port.h"
#include "report.h"

void STARTUP(const char *NAME)
{
	// Standard streams closed by whoever started us would hand their numbers to the next files
	// opened: progress text would land in the trace, or in the port device. /dev/null takes them.
	for (int FD = 0; FD <= 2; FD++) {
		if (fcntl(FD, F_GETFD) != -1 || errno != EBADF)
			continue;
		if (open("/dev/null", FD == 0 ? O_RDONLY : O_WRONLY) != FD)
			_exit(127); // no stream left to say it on
	}
	PROGRAM = NAME;
	// Each line out as soon as it is printed, also into a pipe or a log, so progress shows
	// while the dump runs and stays in order with the notices on stderr.
	static char OUTPUT[BUFSIZ];
	setvbuf(stdout, OUTPUT, _IOLBF, sizeof OUTPUT);
	// A reader that leaves early (head, grep -q, less) must not cost the image: a write to it
	// fails, and the dump goes on and saves.
	signal(SIGPIPE, SIG_IGN);
}

int BADOPTION(char **ARGV, int OPTION, const char *USAGE)
{
	if (OPTION == ':')
		REPORT(0, "%s needs an argument", ARGV[optind - 1]);
	else if (optopt != 0)
		REPORT(0, "unknown option -%c", optopt);
	else
		REPORT(0, "unknown option %s", ARGV[optind - 1]);
	fputs(USAGE, stderr);
	return EXITUSAGE;
}

void PRINTVERSION()
{
	printf("%s %s (port address 0x%03x, delay factor %ld)\n", PROGRAM, STUDIO2DUMP_VERSION,
	       static_cast<unsigned>(PORT), static_cast<long>(DELAYTIME));
}

int DUMP()
{
	printf("RCA Studio II Cartridge Dumper - dumps the ROM of an RCA Studio II cartridge\n");
	printf("studio2dump, by the studio2dump contributors\n");
	printf("Delay factor = %ld\n", static_cast<long>(DELAYTIME));
	printf("Port Address = %03x\n", static_cast<unsigned>(PORT));

	LINESATREST();

	for (int16_t I = ROMBASE; I < ROMBASE + ROMSIZE; I++) {
		if ((I & 0x7F) == 0x7F)
			printf("ROM Reading reached $%04x.\n", I + 1);
		ROM[I - ROMBASE] = static_cast<uint8_t>(READ(static_cast<uint16_t>(I)) & 0xFF);
	}
	printf("Complete.\n");

	CHECKREFERENCE();
	bool BLANK = CHECKBLANK();
	int SAVED = WRITEIMAGE();
	// On stderr: stdout stays the run as it always was. Comparing two dumps helps only when
	// this one was saved and holds something.
	IDENTIFY(SAVED == 0 && !BLANK);
	if (ferror(stdout))
		REPORT(0, "the progress lines could not all be written to standard output; the dump went on");
	return SAVED == 0 ? EXITOK : EXITFAILED;
}
