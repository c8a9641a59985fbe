// SPDX-License-Identifier: GPL-2.0-or-later
// The pins of an FT232R in synchronous bit-bang mode with the simulated adapter behind them, as the
// kernel tests' board emulator and the faked libftdi of the unit tests both drive them: each byte
// written is one clock, which samples the pins and then drives the byte. The lines reach the model
// when they change; a level that has stood WIRETIME nanoseconds of the clock counts as a pause.
//
// The clock is the one the baud rate makes at sixteen times that rate, the fastest the sources
// give, and it ticks as FTDI's erratum for the FT232R (TN_120) allows: the divided clock is not
// kept in step with the USB clock, so a level's first clock, after a change, may be cut to nothing.
// Only the clocks after it count.
#pragma once

#include <cstdint>

#include "port.h"
#include "simadapter.h"
#include "vcd.h"

// The chip's buffers, the same in every model of it: 128 bytes from the PC, 256 to it; and its USB
// packets of 64 bytes, each led by two modem-status bytes, so that a packet carries 62 samples.
inline constexpr int FT232RFROMPC = 128, FT232RTOPC = 256, FT232RPACKET = 64, FT232RSAMPLES = FT232RPACKET - 2;

struct Ft232rPins {
	long wireTime;             // the pause the build promises, in nanoseconds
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

	explicit Ft232rPins(long wire) : wireTime(wire) {}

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

	// The baud rate the chip's divisor sets: in bit-bang mode the pins are clocked at sixteen times
	// that (FTDI's AN232R-01), so a byte lasts a sixteenth of a bit time.
	void baud(double rate) { tickNs = 1e9 / (rate * 16); }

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
		if (!changed)
			traceNs += tickNs;
		if (tracing)
			VCDLINESAT(lines, SIMDATAIN(), static_cast<uint64_t>(traceNs));
		if (!paused && static_cast<double>(held - 1) * tickNs >= static_cast<double>(wireTime))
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
