// SPDX-License-Identifier: GPL-2.0-or-later
// What the back ends that read their lines directly share (the real port, the simulated adapter, a
// GPIO chip's lines, the test ports): each sample is the status register read at once, where it
// is asked for; there is nothing to flush.
#include "port.h"
#include "portio.h"

void PORTSAMPLE(uint16_t REGISTER, uint8_t *INTO)
{
	*INTO = PORTREAD(REGISTER);
}

void PORTFLUSH() {}
