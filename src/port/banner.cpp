// SPDX-License-Identifier: GPL-2.0-or-later
// The banner's lines of the settings: the delay factor, the port address, and the two together.
#include <cstdio>

#include "port.h"

void DELAYLINE(FILE *TO)
{
	fprintf(TO, "Delay factor = %ld\n", static_cast<long>(DELAYTIME));
}

void ADDRESSLINE(FILE *TO)
{
	fprintf(TO, "Port Address = %03x\n", static_cast<unsigned>(PORT));
}

void ADDRESSSETTINGS(FILE *TO)
{
	DELAYLINE(TO);
	ADDRESSLINE(TO);
}

const char *ADDRESSSUMMARY()
{
	static char SUMMARY[64];
	snprintf(SUMMARY, sizeof SUMMARY, "port address 0x%03x, delay factor %ld", static_cast<unsigned>(PORT),
		 static_cast<long>(DELAYTIME));
	return SUMMARY;
}
