// SPDX-License-Identifier: GPL-2.0-or-later
// The banner of the back ends whose settings are the port address and the delay factor.
#include <cstdio>

#include "port.h"

void ADDRESSSETTINGS()
{
	printf("Delay factor = %ld\n", static_cast<long>(DELAYTIME));
	printf("Port Address = %03x\n", static_cast<unsigned>(PORT));
}

const char *ADDRESSSUMMARY()
{
	static char SUMMARY[64];
	snprintf(SUMMARY, sizeof SUMMARY, "port address 0x%03x, delay factor %ld", static_cast<unsigned>(PORT),
		 static_cast<long>(DELAYTIME));
	return SUMMARY;
}
