// SPDX-License-Identifier: GPL-2.0-or-later
// studio2dump-ftdi's descriptor: its one option, --board, and the steps the one main takes.
#include <cstdio>

#include "backend.h"
#include "boards.h"
#include "ftdiport.h"
#include "port.h"
#include "report.h"
#include "text.h"

// studio2dump-ftdi: the very same dump, through the adapter wired to an FTDI board in place of a
// parallel port. Its own option: --board, the board and channel to drive.
// The --board value, read once; none given: nullptr.
static BOARDCHOICE CHOICE;
static const BOARDCHOICE *CHOSEN;

static int BOARDOPTION(const char *VALUE)
{
	if (!PARSEBOARD(VALUE, &CHOICE)) {
		static char TYPED[80];
		snprintf(TYPED, sizeof TYPED, "%s", VALUE);
		PRINTABLE(TYPED);
		REPORT(0,
		       "--board '%s' is none of: a serial number, a USB port path such as 1-1.4 (lsusb -t), "
		       "d:BUS/DEVICE (lsusb), each with :A to :D after it for a channel",
		       TYPED);
		return EXITUSAGE;
	}
	CHOSEN = &CHOICE;
	return EXITOK;
}

static void BOARDHELP()
{
	printf("With one board it can drive plugged in, it uses that one, whatever other FTDI\n"
	       "devices are there; --board chooses by serial number, by USB port path (as lsusb -t\n"
	       "shows it), or by the bus and device numbers lsusb gives, which change at every\n"
	       "replug; :A to :D after it chooses the channel of a chip that has several (A unless\n"
	       "one is named, or the one left free where another program holds A). It drives these\n"
	       "chips, the adapter's D0-D7 on the pins named:\n");
	for (const FTDICHIP &CHIP : CHIPS)
		if (CHIP.WHYNOT == nullptr)
			printf("  %-10s %s\n", CHIP.NAME, CHIP.PINS);
}

static int FTDIOPEN()
{
	return BOARDOPEN(CHOSEN);
}

const BACKEND THEBACKEND = {
	.PROGRAM = "studio2dump-ftdi",
	.THROUGH = "through the adapter wired to an FTDI board",
	.USAGE = "\n                        [--board SERIAL | --board BUS-PORT[.PORT]... | --board d:BUS/DEVICE]"
		 "[:A-D]",
	.HELP = BOARDHELP,
	.VALUEOPTION = "board",
	.TAKEVALUE = BOARDOPTION,
	.OPEN = FTDIOPEN,
	.CLOSE = BOARDCLOSE,
	.SETTINGS = FTDISETTINGS,
	.SUMMARY = FTDISUMMARY,
};
