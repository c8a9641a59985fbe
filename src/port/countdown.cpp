// SPDX-License-Identifier: GPL-2.0-or-later
// The busy count behind every pause, in a file of its own so that a test can see, at link time,
// the count SYSDELAY hands it without waiting for it. START + 1 steps, one step when START is 0:
// the test is made on the counter's value before the decrement.
#include "port.h"

extern "C" uint32_t COUNTDOWN(uint32_t START)
{
	// volatile: every step really loads and decrements the counter, even at -O3.
	volatile uint32_t DLY = START;
	uint32_t NOTED;
	do {
		NOTED = DLY;
		DLY = NOTED - 1U;
	} while (NOTED != 0U);
	// Each step took one off, so the distance travelled is the step count.
	return START - DLY;
}
