// SPDX-License-Identifier: GPL-2.0-or-later
// PORTWRITE/PORTREAD on the simulated adapter: studio2dump-sim's port.
#include "port.h"
#include "simadapter.h"

void PORTWRITE(uint16_t IOADDRESS, uint8_t VALUE)
{
	SIMWRITE(IOADDRESS, VALUE);
}

uint8_t PORTREAD(uint16_t IOADDRESS)
{
	return SIMREAD(IOADDRESS);
}
