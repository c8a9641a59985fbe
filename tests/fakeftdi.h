// SPDX-License-Identifier: GPL-2.0-or-later
// A faked libftdi (and the few libusb calls beside it), diverted at link time (--wrap): FTDI
// boards on a USB bus, each an FT232R (or another chip) with the simulated adapter behind its pins
// (ft232rpins.h). It keeps the chip's rule that a write far ahead of the reads is not taken: a
// write of more than the chip's two buffers hold with no read under way times out, as on the chip.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ft232rpins.h"

struct FakeBoard {
	std::string serial;
	unsigned device;
	uint16_t product = 0x6001;
	uint16_t release = 0x0600; // bcdDevice: the chip
	int openResult = 0;        // what ftdi_usb_open_dev returns: -5 held by another program
};

struct FakeUsb {
	std::vector<FakeBoard> boards;
	int accessError = 0; // errno of access() on the device nodes
	int opened = -1;     // the board opened, by index
	uint8_t mode = 0, mask = 0;
	unsigned char latency = 16;
	int baudRate = 0;
	std::vector<size_t> batches; // the size of each write, in order
	long pullAt = -1;            // the write at which the board is pulled out (-1: never)
	bool pulled = false;
	unsigned long stalls = 0; // writes not taken for want of a read
	Ft232rPins pins{0};
};

extern FakeUsb usb;
// A fresh bus with these boards, the pins judging pauses of WIRETIME nanoseconds.
void fakeBoards(std::vector<FakeBoard> boards, long wireTime);
