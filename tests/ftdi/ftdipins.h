// SPDX-License-Identifier: GPL-2.0-or-later
// The pins of an FTDI chip's channel in synchronous bit-bang mode with the simulated adapter behind
// them, as the kernel tests' board emulator and the faked libftdi of the unit tests both drive
// them: each byte written is one clock, which samples the pins and then drives the byte. The lines
// reach the model when they change; a level that has stood WIRETIME nanoseconds of the clock counts
// as a pause.
//
// The clock is the one the divisor set makes on the chip at the fastest the sources give (its row
// of the chip table, chips.h), and where FTDI's bit-bang erratum applies (the FT232R's TN_120) it
// ticks as the erratum allows: the divided clock is not kept in step with the USB clock, so a
// level's first clock, after a change, may be cut to nothing, and only the clocks after it count.
#pragma once

#include <cstdint>
#include <cstring>

#include "chips.h"
#include "chipsettings.h"
#include "port.h"
#include "simadapter.h"
#include "vcd.h"

// The divisor a set-baud-rate request encodes (libftdi's ftdi_to_clkbits, decoded), in eighths.
// VALUE and INDEX as the request carries them; an H chip's fraction bit is index bit 8, a base
// chip's bit 0.
inline long divisorEighths(uint16_t value, uint16_t index, bool highChip)
{
	static const int fraction[8] = {0, 4, 2, 1, 3, 5, 6, 7}; // eighths, by the code
	unsigned whole = value & 0x3FFF;
	unsigned code = ((value >> 14) & 3) | ((highChip ? (index >> 8) : index) & 1) << 2;
	if (whole == 0 && code == 0)
		return 8; // clk / 1
	if (whole == 1 && code == 0)
		return 12; // clk / 1.5
	return static_cast<long>(whole) * 8 + fraction[code];
}

struct ChipPins {
	long wireTime;             // the pause the build promises, in nanoseconds
	bool erratum = true;       // a level's first clock may be cut to nothing
	double tickNs = 1000;      // one clock
	uint8_t direction = 0;     // the pins driven
	uint8_t latch = 0;         // what they are driven to
	bool running = false;      // a run is under way: the adapter judges
	uint8_t lines = 0;         // D0-D5 as the adapter last saw them
	unsigned long held = 0;    // clocks the lines have stood since they last changed
	bool paused = true;        // they stood a pause since
	unsigned long clocked = 0; // bytes clocked in this run
	bool tracing = false;      // the wire goes to the trace opened (VCDOPEN), at its own times
	double traceNs = 0;        // the wire's time

	explicit ChipPins(long wire, const FTDICHIP *chip = chipNamed("FT232R"))
	    : wireTime(wire), erratum(chip->ERRATUM), clockTimesDivisor(chip->CLOCKTIMESDIVISOR)
	{
	}
	int64_t clockTimesDivisor; // the chip's fastest clock, times the divisor

	// Synchronous bit-bang is set up: DIRECTION driven, a run starts on a fresh adapter.
	void start(uint8_t driven)
	{
		direction = driven;
		running = true;
		SIMRESET(true);
		lines = 0;
		held = 0;
		paused = true;
		clocked = 0;
	}

	// The pins as the chip reads them: the outputs as driven, the inputs high (its pull-ups) but
	// for DATAIN, which the adapter drives. SAMPLING: a clock's own sample, which the adapter counts
	// as read.
	uint8_t read(bool sampling) const
	{
		uint8_t in = 0xFF;
		if (running && !(sampling ? SIMSAMPLED() : SIMDATAIN()))
			in = static_cast<uint8_t>(in & ~DATAIN);
		return static_cast<uint8_t>((latch & direction) | (in & ~direction));
	}

	// The divisor set, in eighths: the pins are clocked at the chip's fastest clock for it.
	void divisor(long eighths)
	{
		tickNs = 1e9 * static_cast<double>(eighths) / 8 / static_cast<double>(clockTimesDivisor);
	}

	// One clock: the sample, then BYTE driven.
	uint8_t clock(uint8_t byte)
	{
		uint8_t sample = read(true);
		latch = byte;
		clocked++;
		if (!running)
			return sample;
		uint8_t now = static_cast<uint8_t>(latch & direction & 0x3F);
		bool changed = now != lines;
		if (changed) {
			lines = now;
			SIMWRITE(PORT, now);
			held = 0;
			paused = false;
		}
		held++;
		// The worst the erratum allows: a change's own clock is cut to nothing.
		if (!changed || !erratum)
			traceNs += tickNs;
		if (tracing)
			VCDLINESAT(lines, SIMDATAIN(), static_cast<uint64_t>(traceNs));
		unsigned long counted = erratum ? held - 1 : held;
		if (!paused && static_cast<double>(counted) * tickNs >= static_cast<double>(wireTime))
			rest();
		return sample;
	}

	// The lines stood still for longer than a pause: between two USB transfers, say.
	void rest()
	{
		if (running && !paused)
			SIMPAUSE();
		paused = true;
	}

	// A batch arrives over USB: the lines stood still while it came, a USB frame at the least.
	void arrive()
	{
		rest();
		traceNs += 1e6;
	}

	// From now on, the lines as the wire shows them go to the trace opened, from time 0.
	void traceWire()
	{
		tracing = true;
		traceNs = 0;
	}
};
