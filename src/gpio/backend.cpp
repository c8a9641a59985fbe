// SPDX-License-Identifier: GPL-2.0-or-later
// studio2dump-gpio's descriptor: its one option, --gpio, and the steps the one main takes.
#include <cstdio>

#include "backend.h"
#include "gpioport.h"
#include "report.h"
#include "text.h"

// The lines asked for, read once; none given: nullptr, the Raspberry Pi's header.
static GPIOCHOICE CHOICE;
static const GPIOCHOICE *CHOSEN;

static int GPIOOPTION(int LETTER, const char *VALUE)
{
	(void)LETTER; // --gpio is its only option
	if (!PARSEGPIO(VALUE, &CHOICE)) {
		static char TYPED[120];
		snprintf(TYPED, sizeof TYPED, "%s", VALUE);
		PRINTABLE(TYPED);
		REPORT(0,
		       "--gpio '%s' is not CHIP:ADDRDATA,ADDRCLOCK,DATACLOCK,DATALOAD,ADDRPHASE,HIGHLATCH,DATAIN "
		       "(a chip, then seven line numbers or names)",
		       TYPED);
		return EXITUSAGE;
	}
	CHOSEN = &CHOICE;
	return EXITOK;
}

static void GPIOHELP()
{
	printf("With no --gpio, the adapter is on a Raspberry Pi's header, its chip found by its\n"
	       "label, on GPIO %d, %d, %d, %d, %d, %d and DATAIN on GPIO %d; --gpio names a\n"
	       "chip (as gpiodetect shows it) and the seven lines in this order: ADDRDATA,\n"
	       "ADDRCLOCK, DATACLOCK, DATALOAD, ADDRPHASE, HIGHLATCH, DATAIN, each by number or\n"
	       "name (as gpioinfo shows them).\n",
	       PILINES[0], PILINES[1], PILINES[2], PILINES[3], PILINES[4], PILINES[5], PILINES[6]);
}

static int GPIOPORTOPEN()
{
	return GPIOOPEN(CHOSEN) == 0 ? EXITOK : EXITFAILED;
}

static const option GPIOOPTIONS[] = {
	{"gpio", required_argument, nullptr, 'g'},
	{nullptr, 0, nullptr, 0},
};

const BACKEND THEBACKEND = {
	.PROGRAM = "studio2dump-gpio",
	.THROUGH = "through the adapter wired to a GPIO chip's lines",
	.USAGE = "\n                        [--gpio CHIP:ADDRDATA,...,HIGHLATCH,DATAIN]",
	.HELP = GPIOHELP,
	.OPTIONS = GPIOOPTIONS,
	.OPTION = GPIOOPTION,
	.OPEN = GPIOPORTOPEN,
	.CLOSE = GPIOCLOSE,
	.SETTINGS = GPIOSETTINGS,
	.SUMMARY = GPIOSUMMARY,
};
