// SPDX-License-Identifier: GPL-2.0-or-later
// The seam between the engine and the port: the two register accesses the run makes, the samples
// and the pause, the wire alone (the back end's descriptor is src/run/backend.h). Every executable
// links exactly one back end: the real port (src/realport/, over ppdev or direct I/O), the
// simulated adapter (src/sim/, over the model in src/adapter/), the FTDI boards (src/ftdi/, over
// libftdi), a GPIO chip's lines (src/gpio/, over libgpiod), an Arduino board (src/arduino/, over
// its serial device), or a back end of the tests.
// The wires' returns: the seam's calls give what the lines gave, and a failure midway marks the
// port lost (LOSEPORT); a wire's own steps beside the seam (its OPEN) return EXITOK or, after
// saying what failed and what to do, EXITFAILED (report.h), which its descriptor hands on.
#pragma once

#include <stdint.h>

// Each call is exactly one access of one register, in program order: made at once on a port read
// directly, or queued by a back end that sends its accesses in batches (QUEUED: the FTDI boards,
// the Arduino), whose PORTFLUSH sends what is queued.
// PORTWRITE writes the data register, PORTREAD reads the status register (the run touches no
// other register). REGISTER names it as the run does, PORT and PORT + 1: on a parallel port its
// I/O address; a back end with no I/O addresses (the FT232R's pins) takes it as the name alone.
// Neither pauses: every pause is an explicit SYSDELAY.
void PORTWRITE(uint16_t REGISTER, uint8_t VALUE);
uint8_t PORTREAD(uint16_t REGISTER);
// A read of the status register, asked for in its place among the writes, whose value is in *INTO
// after the next PORTFLUSH. Where the port is read directly (direct.cpp), it is PORTREAD at once.
void PORTSAMPLE(uint16_t REGISTER, uint8_t *INTO);
// Has everything asked of the port done, and every sample in place, before it returns.
void PORTFLUSH();
// True once the port is lost (a USB board pulled out, a parallel port whose claim or card is gone):
// the back end has said so, and the run stops where it is and saves nothing.
bool PORTLOST();
// One pause, the whole of SYSDELAY: where the lines are driven from this PC, the busy count
// BUSYPAUSE (port.h); a back end that models the adapter also notes that the lines held still.
void PORTPAUSE();
