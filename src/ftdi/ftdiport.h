// SPDX-License-Identifier: GPL-2.0-or-later
// The adapter on an FTDI board in synchronous bit-bang mode, as studio2dump-ftdi sees it: the
// board found and set up, then released.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct FTDICHIP;

// The pause on the wire: each level the run sets stands at least this many nanoseconds on the
// pins before the next change or sample (a build setting, STUDIO2DUMP_WIRETIME), at whatever clock
// the chip opened is set to for it (chips.h), as the settings line says.
extern const long WIRETIME;
// The idle bytes that make up one pause on the chip opened, and its row of the table.
int IDLEBYTES();
const FTDICHIP *CHIPDRIVEN();
// The most bytes one USB round trip carries, the idle bytes that fill its last packet of answers
// aside (a little less on the board: whole packets of answers for one read transfer, and no more
// than a quarter of a second on the wire). A block of reads goes out in as many round trips as it
// needs, which only holds the lines a little longer between them.
inline constexpr int QUEUESIZE = 16384;

// Finds the board (CHOSEN: the --board value read, its serial number, d:BUS/DEVICE as lsusb
// numbers it or its port path, and its channel; nullptr for the only one plugged in), opens it and
// puts it in synchronous bit-bang mode, pins D0-D5 driven.
// Returns EXITOK, or says on stderr what failed and what to do and returns EXITFAILED.
struct BOARDCHOICE;
int BOARDOPEN(const BOARDCHOICE *CHOSEN);
// Sends what is still queued and lets the board go; harmless when it was never opened. The pins
// keep the lines where the run left them.
void BOARDCLOSE();
// The settings lines of the run's banner (the pause, the board), and the same in a few words.
void FTDISETTINGS(FILE *TO);
const char *FTDISUMMARY();
// What the board cost, for the curious (and the tests): USB round trips and bytes clocked out.
unsigned long ROUNDTRIPS();
unsigned long BYTESSENT();

// The channels of the board at the USB port path PLACE that another program holds (bit 0: A), as
// sysfs shows them: a channel claimed through usbfs. Apart, so that the tests can divert it.
extern "C" uint8_t HELDCHANNELS(const char *PLACE, int CHANNELS);
// The terminal the kernel's serial driver made of channel CHANNEL (0: A) of that board, as its node
// /dev/ttyUSBn into NODE: 1, or 0 when it made none (the driver is not bound to it), or an errno
// value negated when sysfs's list of the channel's files could not be read to its end.
extern "C" int CHANNELTTY(const char *PLACE, int CHANNEL, char *NODE, size_t SIZE);
