// The pause that paces every line change: a pure busy count, no clock and no sleep, so
// DELAYTIME is the only way to tune it to an adapter. A pause is DELAYTIME + 1 counter steps,
// one step when DELAYTIME is 0; the test is made on the counter's value before the decrement.
#include "port.h"

void SYSDELAY()
{
	COUNTDOWN(static_cast<uint32_t>(DELAYTIME));
}
