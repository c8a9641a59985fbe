// SPDX-License-Identifier: GPL-2.0-or-later
// What the back ends that reach a parallel port directly share (the real port, the simulated adapter,
// the test ports): each sample is the status register read at once, where it is asked for; there
// is nothing to flush and nothing to lose; the settings are the port address and the delay factor.
#include <cstdio>

#include "port.h"

void PORTSAMPLE(uint16_t IOADDRESS, uint8_t *INTO)
{
	*INTO = PORTREAD(IOADDRESS);
}

void PORTFLUSH() {}

bool PORTLOST()
{
	return false;
}

void PORTSETTINGS()
{
	printf("Delay factor = %ld\n", static_cast<long>(DELAYTIME));
	printf("Port Address = %03x\n", static_cast<unsigned>(PORT));
}

const char *PORTSUMMARY()
{
	static char SUMMARY[64];
	snprintf(SUMMARY, sizeof SUMMARY, "port address 0x%03x, delay factor %ld", static_cast<unsigned>(PORT),
		 static_cast<long>(DELAYTIME));
	return SUMMARY;
}
