// SPDX-License-Identifier: GPL-2.0-or-later
// The pause that paces every line change. On a port driven from this PC it is a pure busy count of
// DELAYTIME + 1 steps (the loop is COUNTDOWN, in countdown.cpp), no clock and no sleep, so
// DELAYTIME is the only way to tune it to an adapter; the back end says how it pauses (PORTPAUSE).
#include "port.h"
#include "portio.h"

void SYSDELAY()
{
	PORTPAUSE();
}

void BUSYPAUSE()
{
	COUNTDOWN(static_cast<uint32_t>(DELAYTIME));
}
