// SPDX-License-Identifier: GPL-2.0-or-later
// A faked libftdi (and the few libusb calls beside it), diverted at link time (--wrap): FTDI
// boards on a USB bus, each posing as a chip of the chip table (chips.h: its IDs, channels, buffers,
// packet size and clock), with the simulated adapter behind the pins of the channel opened
// (ftdipins.h). Transfers go as libftdi 1.5's asynchronous ones do: submitted, then completed
// while libusb handles events, on a clock of the fake's own (CLOCK_MONOTONIC is diverted to it).
// libftdi submits a transfer again whenever it ends short (a time-out, or a packet of the chip's
// two status bytes alone, which comes every latency period), so a chip that does not answer leaves
// both transfers of a round trip going for ever: only a caller with a deadline gets away; and
// ftdi_transfer_data_cancel waits with no deadline for a cancelled transfer to come back. A read
// transfer ends when its buffer is full or a packet comes short, and the chip sends a short one
// only when its latency timer runs out: answers that do not fill the last transfer wait for it. It
// keeps the chip's rule that a write far ahead of the reads is not taken: a write of more than the
// chip's two buffers hold with no read under way stalls, as on the chip.
//
// The fake's clock follows a model of the bus: a round trip starts at the next (micro)frame; each
// packet slot of it (19 of 64 bytes a 1 ms frame at full speed, 13 of 512 a 125 us microframe at
// high speed, shared by both directions) carries a packet of answers when the chip has one ready,
// else a packet of bytes while the chip's buffer from the PC has room for it; the chip clocks a byte
// each tick of its clock while it has one and its buffer to the PC has room for the answer; and an
// answer that does not fill its read's last transfer waits for the latency timer. So what a dump
// costs on the bus can be held against the floor its bytes set (busFloor).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ftdipins.h"

struct FakeBoard {
	std::string serial;
	unsigned device;
	uint16_t product = 0x6001;
	uint16_t release = 0x0600;       // bcdDevice: the chip
	int openResult = 0;              // what ftdi_usb_open_dev returns: -5 held by another program
	std::vector<uint8_t> ports = {}; // its USB port path below the bus; none: port DEVICE of the root hub
	std::string productString = "";  // iProduct's text, as FTDI's chips carry it
	uint8_t held = 0;                // the channels another program holds (bit 0: A)
	int ttyError = 0;                // errno with which sysfs's list of a channel's files breaks off
	bool highSpeed = true;           // on a high-speed port: an H chip's packets are 512 bytes
};

// A board posing as CHIP (by its name in the chip table): its IDs and product string.
FakeBoard fakeChip(const char *chip, std::string serial, unsigned device);

struct FakeUsb {
	std::vector<FakeBoard> boards;
	int accessError = 0;     // errno of access() on the device nodes
	int opened = -1;         // the board opened, by index
	int channel = -1;        // its channel opened, 0 for A
	int packet = 64;         // its packet size, from its endpoint
	long divisorEighths = 0; // the divisor the baud rate set, in eighths
	long wireTime = 0;
	uint8_t mode = 0, mask = 0;
	unsigned char latency = 16;
	int readChunk = 4096;           // the size of libftdi's read transfers (ftdi_init's 4096)
	unsigned long latencyWaits = 0; // reads whose last transfer waited for the latency timer
	int baudRate = 0;
	std::vector<size_t> batches; // the size of each write, in order
	long pullAt = -1;            // the write at which the board is pulled out (-1: never)
	bool pulled = false;
	unsigned long stalls = 0; // writes not taken for want of a read
	long silentAt = -1;       // the write from which the chip takes and answers nothing (-1: never)
	long loseAt = -1;         // the write whose last packet of answers is lost on the way (-1: never)
	// The write whose read libftdi marks completed a packet short, as 1.5 does when it cannot
	// submit the rest (the board gone between two packets); nothing can be submitted after it.
	long shortAt = -1;
	bool gone = false;
	bool deaf = false;        // the chip answers no control transfer: each times out, and fails
	bool deafToReads = false; // the chip takes the requests that write, and answers none that read
	// The round trip during which the machine sleeps (-1: none), suspended or its VM paused: the
	// clock jumps by jumpNs while the transfer waits, and the board answers once it wakes.
	long jumpAt = -1;
	long long jumpNs = 0;
	int controlWaitMs = 0;       // the longest a control transfer waited for its answer
	long long now = 0;           // the fake's clock, in nanoseconds
	long long clockedAt = 0;     // when the chip last clocked a batch
	unsigned long waits = 0;     // calls that handled events
	unsigned long unbounded = 0; // waits for a transfer that could not end, made with no deadline
	unsigned long cancels = 0;   // transfers cancelled
	bool cancelsHang = false;    // a cancelled transfer never comes back
	ChipPins pins{0};
};

extern FakeUsb usb;
// A fresh bus with these boards, the pins judging pauses of WIRETIME nanoseconds.
void fakeBoards(std::vector<FakeBoard> boards, long wireTime);
// The least time BYTES take on the bus of the board opened, out and back, or on its clock: the
// floor no way of sending them beats.
long long busFloor(long bytes);
// The settings lines this build prints for BOARD, a board of CHIP.
std::string ftdiSettings(const std::string &board, const char *chip = "FT232R");
