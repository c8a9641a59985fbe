// SPDX-License-Identifier: GPL-2.0-or-later
// An Arduino board with the adapter on its pins, for the tests: the firmware's own ELF runs on
// simavr's ATmega328P at 16 MHz, its serial port on a pseudo-terminal that studio2dump-arduino
// opens (--device) as it opens /dev/ttyUSB0, and the simulated adapter (its cartridge in
// CARTRIDGE) answers its pins. Each level is timed in the simulated cycles: one that stood the
// pause or more before the next change or sample counts as paused (SIMPAUSE), and a change or
// sample the adapter needs a pause before and did not get is a violation.
#pragma once

#include <string>

struct BoardFaults {
	bool silent = false;        // no firmware answers: a board without it
	bool echo = false;          // each byte comes straight back, as from a sketch that echoes
	unsigned long loseAt = 0;   // the Nth byte from the tool never reaches the chip
	unsigned long unplugAt = 0; // after the Nth byte from the tool the terminal is closed
	unsigned long hangAt = 0;   // after the Nth byte the chip stops, and takes nothing more
	// The first N bytes go to the bootloader that the open's reset starts, which answers each
	// with STK500's 0x14 0x10.
	unsigned long boot = 0;
	// The bootloader's answer to the first byte and the firmware's greeting come in one burst:
	// the first byte is answered as above, and passed on to the firmware too.
	bool burst = false;
	// The first byte the firmware takes reaches it twice, so that two greetings come back queued.
	bool twice = false;
};

// Loads FIRMWARE (an Intel HEX, as avrdude flashes it, or an ELF) and opens the terminal; the
// device's path, or "" after saying why on stderr. PAUSE: the cycles a level must stand to count
// as paused.
std::string boardStart(const std::string &firmware, unsigned long pause, const BoardFaults &faults);
// Serves one run, from the first byte the tool sends to its close of the terminal (or the
// unplugging); then, where ACCOUNT, says the run's account on stderr: "run 1: A accesses, V
// violations" with the violations listed, then "arduino: B bytes in, C bytes out, S samples,
// levels at least L cycles". False when the firmware stopped.
bool boardServe(bool account = true);
// The board pulled out after the Nth byte from the tool, asked for while it serves (0: never).
void boardUnplugAt(unsigned long n);
// The run's violations so far.
unsigned long boardViolations();
