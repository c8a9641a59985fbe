// SPDX-License-Identifier: GPL-2.0-or-later
// PORTWRITE/PORTREAD on the simulated adapter: studio2dump-sim's port. Each write reaches the
// model, and the lines it leaves go to the trace, when one is open.
#include "port.h"
#include "simadapter.h"
#include "vcd.h"

void PORTWRITE(uint16_t REGISTER, uint8_t VALUE)
{
	SIMWRITE(REGISTER, VALUE);
	VCDLINES(SIMLINES(), SIMDATAIN());
}

uint8_t PORTREAD(uint16_t REGISTER)
{
	return SIMREAD(REGISTER);
}

void PORTPAUSE()
{
	BUSYPAUSE();
	SIMPAUSE();
}
