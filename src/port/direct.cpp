// SPDX-License-Identifier: GPL-2.0-or-later
// The samples of a port read directly (the parallel port, the simulated adapter, the test ports):
// each is the status register read at once, where it is asked for, and there is nothing to flush.
#include "port.h"

void PORTSAMPLE(uint16_t IOADDRESS, uint8_t *INTO)
{
	*INTO = PORTREAD(IOADDRESS);
}

void PORTFLUSH() {}
