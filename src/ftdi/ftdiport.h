// SPDX-License-Identifier: GPL-2.0-or-later
// The adapter on an FTDI FT232R board in synchronous bit-bang mode, as studio2dump-ftdi's main
// sees it: the board found and set up, then released.
#pragma once

// The pause on the wire: each level the run sets stands at least this many nanoseconds on the
// pins before the next change or sample (a build setting, STUDIO2DUMP_WIRETIME).
extern const long WIRETIME;
// The bit-bang clock the board is set to, in bytes (pin updates) a second, and the idle bytes
// that make up one pause at it.
extern const long BITBANGRATE;
extern const int IDLEBYTES;
// What the wire gets at the least: WIRETIME rounded up to whole clocks, after the first clock of a
// level, which may be cut short; as the settings line and --version say.
extern const long WIREPAUSE;
// The most bytes one USB round trip carries, the idle bytes that fill its last packet of answers
// aside: a read that takes more (a pause of many microseconds; at 1 ms a read is 70,071 bytes)
// goes out in several, which only holds the lines a little longer.
inline constexpr int QUEUESIZE = 16384;

// Finds the board (CHOSEN: its serial number, or d:BUS/DEVICE as lsusb numbers it; nullptr for
// the only one plugged in), opens it and puts it in synchronous bit-bang mode, pins D0-D5 driven.
// Returns 0, or says on stderr what failed and what to do and returns EXITFAILED.
int BOARDOPEN(const char *CHOSEN);
// Sends what is still queued and lets the board go; harmless when it was never opened. The pins
// keep the lines where the run left them.
void BOARDCLOSE();
// What the board cost, for the curious (and the tests): USB round trips and bytes clocked out.
unsigned long ROUNDTRIPS();
unsigned long BYTESSENT();
