// The pause that paces every line change: a pure busy count, no clock and no sleep,
// so DELAYTIME is the only way to tune it to an adapter.
#include "port.h"

uint32_t COUNTDOWN(uint32_t START)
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

void SYSDELAY()
{
	COUNTDOWN(static_cast<uint32_t>(DELAYTIME));
}
