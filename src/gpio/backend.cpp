// SPDX-License-Identifier: GPL-2.0-or-later
// studio2dump-gpio's descriptor: its one option, --gpio, and the steps the one main takes.
#include <cstdio>

#include "backend.h"
#include "gpioport.h"
#include "port.h"
#include "report.h"
#include "text.h"

// The lines asked for, read once; none given: nullptr, the Raspberry Pi's header.
static GPIOCHOICE CHOICE;
static const GPIOCHOICE *CHOSEN;

// The adapter's lines in the line map's order, as --gpio takes them: "ADDRDATA,ADDRCLOCK,...".
static const char *LINEORDER(const char *BETWEEN)
{
	static char ORDER[160];
	size_t AT = 0;
	for (int I = 0; I < LINECOUNT && AT < sizeof ORDER; I++)
		AT += static_cast<size_t>(
			snprintf(ORDER + AT, sizeof ORDER - AT, "%s%s", I > 0 ? BETWEEN : "", LINENAMES[I]));
	return ORDER;
}

static int GPIOOPTION(const char *VALUE)
{
	if (!PARSEGPIO(VALUE, &CHOICE)) {
		static char TYPED[120];
		snprintf(TYPED, sizeof TYPED, "%s", VALUE);
		PRINTABLE(TYPED);
		REPORT(0, "--gpio '%s' is not CHIP:%s (a chip, then seven line numbers or names)", TYPED,
		       LINEORDER(","));
		return EXITUSAGE;
	}
	CHOSEN = &CHOICE;
	return EXITOK;
}

static void GPIOHELP()
{
	printf("With no --gpio, the adapter is on a Raspberry Pi's header, its chip found by its\n"
	       "label, on GPIO %d, %d, %d, %d, %d, %d and DATAIN on GPIO %d; --gpio names a\n"
	       "chip (as gpiodetect shows it, or its node's path) and the seven lines in this\n"
	       "order, each by number or name (as gpioinfo shows them):\n  %s\n",
	       PILINES[0], PILINES[1], PILINES[2], PILINES[3], PILINES[4], PILINES[5], PILINES[6], LINEORDER(", "));
}

static int GPIOPORTOPEN()
{
	return GPIOOPEN(CHOSEN);
}

const BACKEND THEBACKEND = {
	.PROGRAM = "studio2dump-gpio",
	.THROUGH = "through the adapter wired to a GPIO chip's lines",
	.USAGE = "\n                        [--gpio CHIP:ADDRDATA,...,HIGHLATCH,DATAIN]",
	.HELP = GPIOHELP,
	.VALUEOPTION = "gpio",
	.TAKEVALUE = GPIOOPTION,
	.OPEN = GPIOPORTOPEN,
	.CLOSE = GPIOCLOSE,
	.SETTINGS = GPIOSETTINGS,
	.SUMMARY = GPIOSUMMARY,
};
