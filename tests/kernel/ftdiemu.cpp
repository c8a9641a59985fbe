// SPDX-License-Identifier: GPL-2.0-or-later
// An FTDI board with the simulated adapter behind the pins of one of its channels, for the kernel
// tests: run in the guest, it plugs itself into vhci_hcd as a USB/IP device over a socket pair, and
// the guest's own USB core, ftdi_sio, libusb and libftdi drive it as they drive the chip.
//
//   ftdiemu VHCIPORT SERIAL CARTRIDGE [CHIP|FAULT]... &
//
// It serves until the port is detached (echo VHCIPORT > /sys/devices/platform/vhci_hcd.0/detach).
// It poses as a chip of the chip table (chips.h), an FT232R unless chip=NAME says which (FT232H,
// FT2232H, FT231X...): its IDs, product string, channels (one USB interface each), buffers, packet
// size (512 bytes at high speed, where the chip has it) and the clock its divisor makes; adapter=B
// puts the adapter behind channel B (A by default), and the account says of every other channel
// whether anything drove its pins. What the boards in hobbyists' drawers do, on request:
// product=PPPP (a clone whose product ID a driver erased: product=0000), silent=N (from the Nth round trip of a run it
// takes and clocks nothing, its status packets still coming every latency period), lose=N (the Nth round trip's first
// packet of samples is lost on the way, as some clones on USB 3 ports do), dirty=BIT,FIRST,EVERY (a dirty contact on
// the cartridge's data bus: simadapter.h's SIMDIRTY), stuck=SPEC (a line of the cartridge stuck or shorted: SIMSTUCK's
// SPEC; one an argument), mirror (a cartridge that decodes no A11, answering in its second window with its first).
//
// It keeps the chip's limits: its buffers from the PC and to it, its packets with two modem-status
// bytes each, the latency timer for a packet not yet full, and in synchronous bit-bang mode one
// sample per byte written, taken before the byte is driven. While the buffer to the PC is full the
// chip stops clocking, and a write far ahead of the reads is not taken. The pins and the adapter
// behind them are those of ftdipins.h.
//
// Each run (from the set-up of synchronous bit-bang to the next set-up, a reset or the unplug) is
// said on stderr: "run K: A accesses, V violations" with the violations listed, then
// "ftdi: R round trips, B bytes clocked"; at the unplug, "channel X: untouched" or "channel X: driven"
// for each channel the adapter is not behind.
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "ftdipins.h"
#include "port.h"
#include "report.h"
#include "simadapter.h"

namespace
{

using Clock = std::chrono::steady_clock;

const FTDICHIP *chip = chipNamed("FT232R");
bool highSpeed = true;            // at high speed where the chip has it
size_t PACKET = 64, SAMPLES = 62; // set from the chip and speed at start
size_t FROMPC = 128, TOPC = 256;
int adapterChannel = 0;                          // the channel the adapter is behind
bool driven[4];                                  // the other channels: anything that drives their pins
constexpr uint8_t MODEMSTATUS[2] = {0x01, 0x60}; // CTS high, transmitter empty

std::string serial;
int sock = -1;

// Who the board says it is, and how it misbehaves (0: never).
uint16_t product = 0x6001, release = 0x0600;
std::string productString = "FT232R USB UART";
unsigned long silentAt = 0, loseAt = 0;

// The chip.
uint8_t bitmode = 0, latency = 16;
ChipPins pins(STUDIO2DUMP_WIRETIME);
std::deque<uint8_t> fromPc, toPc;
Clock::time_point lastPacket = Clock::now(); // the latency timer runs from here

// What the run cost.
unsigned runs = 0;
unsigned long trips = 0;

struct Urb {
	uint32_t seq;
	uint32_t ep;
	std::vector<uint8_t> data; // OUT: the bytes still to take; IN: the answer so far
	size_t length;             // IN: the room the host gave
};
std::deque<Urb> outUrbs, inUrbs;

uint32_t be(const uint8_t *p)
{
	uint32_t v;
	memcpy(&v, p, 4);
	return ntohl(v);
}

void putBe(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
	v = htonl(v);
	memcpy(&b[at], &v, 4);
}

bool readAll(void *to, size_t n)
{
	auto *p = static_cast<uint8_t *>(to);
	while (n > 0) {
		ssize_t got = read(sock, p, n);
		if (got < 0 && errno == EINTR)
			continue;
		if (got <= 0)
			return false;
		p += got;
		n -= static_cast<size_t>(got);
	}
	return true;
}

void writeAll(const std::vector<uint8_t> &b)
{
	size_t done = 0;
	while (done < b.size()) {
		ssize_t put = write(sock, b.data() + done, b.size() - done);
		if (put < 0 && errno == EINTR)
			continue;
		if (put <= 0)
			return;
		done += static_cast<size_t>(put);
	}
}

// RET_SUBMIT for the URB SEQ: STATUS 0 or a negative errno, with the IN data, or the length taken.
void retSubmit(uint32_t seq, int32_t status, const std::vector<uint8_t> &in, size_t outLength = 0)
{
	std::vector<uint8_t> b(48, 0);
	putBe(b, 0, 3);
	putBe(b, 4, seq);
	putBe(b, 20, static_cast<uint32_t>(status));
	putBe(b, 24, static_cast<uint32_t>(in.empty() ? outLength : in.size()));
	b.insert(b.end(), in.begin(), in.end());
	writeAll(b);
}

void retUnlink(uint32_t seq, int32_t status)
{
	std::vector<uint8_t> b(48, 0);
	putBe(b, 0, 4);
	putBe(b, 4, seq);
	putBe(b, 20, static_cast<uint32_t>(status));
	writeAll(b);
}

void endRun()
{
	if (!pins.running)
		return;
	pins.running = false;
	uint32_t violations = SIMFINISH();
	fprintf(stderr, "run %u: %lu accesses, %lu violations\n", runs, pins.clocked,
		static_cast<unsigned long>(violations));
	SIMREPORT();
	fprintf(stderr, "ftdi: %lu round trips, %lu bytes clocked\n", trips, pins.clocked);
	fflush(stderr);
}

void startRun(uint8_t direction)
{
	endRun();
	runs++;
	pins.start(direction);
	trips = 0;
}

// The divisor a request sets (14 integer bits, three fraction bits; on the H chips and the FT2232C/D
// the third fraction bit and the H chips' 12 MHz reference in the index's high byte), which sets the
// bit-bang clock.
void setBaud(uint16_t value, uint16_t index)
{
	bool indexHigh = chip->INTERFACES > 1 || chip->BAUDBASE == HIGHBAUD;
	long eighths = divisorEighths(value, index, indexHigh);
	// An H chip not told to use its 12 MHz reference counts from 3 MHz: a clock four times slower.
	if (chip->BAUDBASE == HIGHBAUD && !(index & 0x200))
		eighths *= 4;
	pins.divisor(eighths);
}

// The channel a vendor request is for: its index's low byte, 1 for A (0 is taken as A too).
int channelOf(uint16_t index)
{
	int c = (index & 0xFF) - 1;
	return c < 0 || c >= chip->INTERFACES ? 0 : c;
}

std::vector<uint8_t> text(const char *s)
{
	std::vector<uint8_t> d = {0, 3};
	for (; *s != 0; s++)
		d.insert(d.end(), {static_cast<uint8_t>(*s), 0});
	d[0] = static_cast<uint8_t>(d.size());
	return d;
}

// A control transfer on endpoint 0: the answer, or a stall (false).
bool control(const uint8_t *setup, std::vector<uint8_t> &in)
{
	uint8_t type = setup[0], request = setup[1];
	uint16_t value = static_cast<uint16_t>(setup[2] | setup[3] << 8);
	uint16_t index = static_cast<uint16_t>(setup[4] | setup[5] << 8);
	if (type == 0x80 && request == 6) { // GET_DESCRIPTOR
		switch (value >> 8) {
		case 1:
			in = {18, 1, 0x00, 0x02, 0, 0, 0, 64, 0x03, 0x04, 0x01, 0x60, 0x00, 0x06, 1, 2, 3, 1};
			// idProduct and bcdDevice: the chip it says it is.
			in[10] = static_cast<uint8_t>(product);
			in[11] = static_cast<uint8_t>(product >> 8);
			in[12] = static_cast<uint8_t>(release);
			in[13] = static_cast<uint8_t>(release >> 8);
			return true;
		case 2: {
			// One vendor-specific interface a channel, each with bulk IN 1, 3... and OUT 2, 4...;
			// bus-powered 90 mA.
			int n = chip->INTERFACES;
			uint8_t total = static_cast<uint8_t>(9 + 23 * n);
			in = {9, 2, total, 0, static_cast<uint8_t>(n), 1, 0, 0xA0, 45};
			for (int c = 0; c < n; c++) {
				uint8_t lo = static_cast<uint8_t>(PACKET & 0xFF),
					hi = static_cast<uint8_t>(PACKET >> 8);
				in.insert(in.end(), {9, 4, static_cast<uint8_t>(c), 0, 2, 0xFF, 0xFF, 0xFF, 2});
				in.insert(in.end(), {7, 5, static_cast<uint8_t>(0x81 + 2 * c), 2, lo, hi, 0});
				in.insert(in.end(), {7, 5, static_cast<uint8_t>(0x02 + 2 * c), 2, lo, hi, 0});
			}
			return true;
		}
		case 3:
			switch (value & 0xFF) {
			case 0:
				in = {4, 3, 0x09, 0x04};
				return true;
			case 1:
				in = text("FTDI");
				return true;
			case 2:
				in = text(productString.c_str());
				return true;
			case 3:
				in = text(serial.c_str());
				return true;
			}
		}
		return false;
	}
	if (type == 0x00 && request == 9) // SET_CONFIGURATION
		return true;
	if (type == 0x01 && request == 11) // SET_INTERFACE
		return true;
	if (type == 0x80 && request == 0) { // GET_STATUS
		in = {0, 0};
		return true;
	}
	if (type == 0x02 && request == 1) // CLEAR_FEATURE (endpoint halt)
		return true;
	if (type == 0x40 && channelOf(index) != adapterChannel) {
		// Another channel: nothing happens to the adapter; a request that would drive its pins counts.
		if (request == 0x0B || request == 3 || request == 1 || request == 2)
			driven[channelOf(index)] = true;
		return true;
	}
	if (type == 0x40) { // FTDI's requests to the chip
		switch (request) {
		case 0: // reset, or purge a buffer
			if (value == 0 || value == 1)
				fromPc.clear();
			if (value == 0 || value == 2)
				toPc.clear();
			return true;
		case 3:
			setBaud(value, index);
			return true;
		case 9:
			latency = static_cast<uint8_t>(value);
			return true;
		case 0x0B: // set bitmode: mode in the high byte, the output pins in the low one
			bitmode = static_cast<uint8_t>(value >> 8);
			if (bitmode == 0x04)
				startRun(static_cast<uint8_t>(value));
			else
				endRun();
			return true;
		default: // modem lines, flow control, data format, event and error characters
			return true;
		}
	}
	if (type == 0xC0) {
		switch (request) {
		case 5:
			in = {MODEMSTATUS[0], MODEMSTATUS[1]};
			return true;
		case 0x0A:
			in = {latency};
			return true;
		case 0x0C:
			in = {pins.read(false)};
			return true;
		case 0x90: // EEPROM word: blank
			in = {0xFF, 0xFF};
			return true;
		}
	}
	return false;
}

// Moves what it can: packets from the PC into the chip, bytes through the pins, samples into
// the answers.
void pump()
{
	for (bool moved = true; moved;) {
		moved = false;
		// A chip gone silent takes nothing more, and clocks nothing.
		bool silent = silentAt != 0 && pins.running && trips >= silentAt;
		// OUT: a packet enters when the buffer has room for it.
		while (!outUrbs.empty() && !silent) {
			Urb &u = outUrbs.front();
			size_t n = std::min<size_t>(PACKET, u.data.size());
			if (fromPc.size() + n > FROMPC)
				break;
			fromPc.insert(fromPc.end(), u.data.begin(), u.data.begin() + static_cast<long>(n));
			u.data.erase(u.data.begin(), u.data.begin() + static_cast<long>(n));
			u.length += n;
			moved = true;
			if (u.data.empty()) {
				retSubmit(u.seq, 0, {}, u.length);
				outUrbs.pop_front();
			}
		}
		// The pins: in synchronous bit-bang, one byte a clock while there is room for its sample.
		while (!fromPc.empty() && !silent && (bitmode != 0x04 || toPc.size() < TOPC)) {
			uint8_t byte = fromPc.front();
			fromPc.pop_front();
			if (bitmode == 0x04)
				toPc.push_back(pins.clock(byte));
			moved = true;
		}
		// IN: full packets go at once; a short one when the latency timer runs out.
		while (!inUrbs.empty()) {
			Urb &u = inUrbs.front();
			bool due = Clock::now() - lastPacket >= std::chrono::milliseconds(latency);
			if (toPc.size() < SAMPLES && !due)
				break;
			size_t n = std::min<size_t>(SAMPLES, toPc.size());
			if (loseAt != 0 && trips == loseAt && n > 0 && pins.running) {
				// Lost on the way: the samples are gone, and the host hears nothing of them.
				toPc.erase(toPc.begin(), toPc.begin() + static_cast<long>(n));
				loseAt = 0;
				moved = true;
				continue;
			}
			u.data.insert(u.data.end(), MODEMSTATUS, MODEMSTATUS + 2);
			u.data.insert(u.data.end(), toPc.begin(), toPc.begin() + static_cast<long>(n));
			toPc.erase(toPc.begin(), toPc.begin() + static_cast<long>(n));
			lastPacket = Clock::now();
			moved = true;
			// A short packet ends the transfer, and so does one that leaves no room for another.
			if (n < SAMPLES || u.data.size() + PACKET > u.length) {
				retSubmit(u.seq, 0, u.data);
				inUrbs.pop_front();
			}
		}
	}
}

void serve()
{
	for (;;) {
		pump();
		// Asleep until the host asks, or the latency timer runs out for an answer that waits.
		int timeout = -1;
		if (!inUrbs.empty()) {
			auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
				lastPacket + std::chrono::milliseconds(latency) - Clock::now());
			timeout = static_cast<int>(std::max<int64_t>(0, left.count())) + 1;
		}
		pollfd p = {sock, POLLIN, 0};
		if (poll(&p, 1, timeout) == 0)
			continue;
		uint8_t h[48];
		if (!readAll(h, sizeof h))
			return; // unplugged
		uint32_t command = be(h), seq = be(h + 4), dir = be(h + 12), ep = be(h + 16);
		if (command == 2) { // CMD_UNLINK
			uint32_t victim = be(h + 20);
			bool found = false;
			for (auto *q : {&outUrbs, &inUrbs})
				for (auto it = q->begin(); it != q->end(); ++it)
					if (it->seq == victim) {
						q->erase(it);
						found = true;
						break;
					}
			retUnlink(seq, found ? -ECONNRESET : 0);
			continue;
		}
		if (command != 1)
			return;
		uint32_t length = be(h + 24);
		std::vector<uint8_t> out;
		if (dir == 0 && length > 0) {
			out.resize(length);
			if (!readAll(out.data(), length))
				return;
		}
		if (ep == 0) {
			std::vector<uint8_t> in;
			bool ok = control(h + 40, in);
			if (in.size() > length)
				in.resize(length);
			if (dir == 0)
				retSubmit(seq, ok ? 0 : -EPIPE, {}, ok ? length : 0);
			else
				retSubmit(seq, ok ? 0 : -EPIPE, in);
			continue;
		}
		// The endpoints of a channel the adapter is not behind: data out drives its pins; reads
		// are held, as nothing comes in.
		int channel = dir == 0 ? static_cast<int>(ep) / 2 - 1 : (static_cast<int>(ep) - 1) / 2;
		if (ep != 0 && channel != adapterChannel && channel >= 0 && channel < chip->INTERFACES) {
			if (dir == 0) {
				if (!out.empty())
					driven[channel] = true;
				retSubmit(seq, 0, {}, length);
			}
			continue;
		}
		uint32_t outEp = static_cast<uint32_t>(2 + 2 * adapterChannel), inEp = outEp - 1;
		if (ep == outEp && dir == 0) {
			// A batch that finds the chip idle: one more round trip of the host's. The lines
			// stood still meanwhile, for a USB frame at least.
			if (outUrbs.empty() && fromPc.empty() && toPc.empty()) {
				trips++;
				pins.rest();
			}
			outUrbs.push_back({seq, ep, out, 0});
		} else if (ep == inEp && dir == 1) {
			if (inUrbs.empty() && toPc.empty())
				lastPacket = Clock::now();
			inUrbs.push_back({seq, ep, {}, length});
		} else {
			retSubmit(seq, -EPIPE, {});
		}
	}
}

} // namespace

int main(int argc, char **argv)
{
	PROGRAM = "ftdiemu";
	// Unplugged in the middle of an answer, the socket is gone: the write fails, the next read
	// sees the end, and the run is still accounted for (a SIGPIPE would end the emulator silently).
	signal(SIGPIPE, SIG_IGN);
	if (argc < 4) {
		fprintf(stderr, "usage: ftdiemu VHCIPORT SERIAL CARTRIDGE [CHIP|FAULT]...\n");
		return 2;
	}
	serial = argv[2];
	for (int i = 4; i < argc; i++) {
		unsigned a = 0, b = 0;
		if (sscanf(argv[i], "product=%4x", &a) == 1) {
			product = static_cast<uint16_t>(a);
		} else if (strncmp(argv[i], "chip=", 5) == 0) {
			chip = chipNamed(argv[i] + 5);
			if (chip == nullptr) {
				fprintf(stderr, "ftdiemu: what chip is %s?\n", argv[i] + 5);
				return 2;
			}
			product = chip->PRODUCT;
			release = static_cast<uint16_t>(chip->FAMILY << 8);
			productString =
				std::string(chip->PRODUCTSTRING[0] ? chip->PRODUCTSTRING : chip->NAME) + " USB device";
		} else if (strcmp(argv[i], "full") == 0) {
			highSpeed = false;
		} else if (char letter = 0; sscanf(argv[i], "adapter=%c", &letter) == 1) {
			adapterChannel = letter - 'A';
		} else if (int bit; sscanf(argv[i], "dirty=%d,%u,%u", &bit, &a, &b) == 3) {
			SIMDIRTY(bit, a, b);
		} else if (strcmp(argv[i], "mirror") == 0) {
			SIMMIRROR(true);
		} else if (strncmp(argv[i], "stuck=", 6) == 0) {
			if (!SIMSTUCK(argv[i] + 6)) {
				fprintf(stderr, "ftdiemu: what line is %s?\n", argv[i] + 6);
				return 2;
			}
		} else if (sscanf(argv[i], "silent=%lu", &silentAt) != 1 && sscanf(argv[i], "lose=%lu", &loseAt) != 1) {
			fprintf(stderr, "ftdiemu: what is %s?\n", argv[i]);
			return 2;
		}
	}
	bool high = chip->HIGHSPEED && highSpeed;
	PACKET = high ? 512u : 64u;
	SAMPLES = PACKET - 2;
	FROMPC = static_cast<size_t>(chip->FROMPC);
	TOPC = static_cast<size_t>(chip->TOPC);
	pins = ChipPins(STUDIO2DUMP_WIRETIME, chip);
	size_t got;
	bool longer;
	if (SIMPLUG(argv[3], &got, &longer) != 0) {
		perror(argv[3]);
		return 1;
	}
	int pair[2];
	if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) {
		perror("socketpair");
		return 1;
	}
	// Plugged in: vhci_hcd takes one end of the pair, a full-speed device on the given port; this
	// process serves the other until the port is detached (unplugged).
	int port = atoi(argv[1]);
	char line[64];
	snprintf(line, sizeof line, "%d %d %d %d", port, pair[1], (1 << 16) | (port + 2), high ? 3 : 2);
	FILE *attach = fopen("/sys/devices/platform/vhci_hcd.0/attach", "w");
	if (attach == nullptr || fputs(line, attach) < 0 || fclose(attach) != 0) {
		perror("vhci_hcd attach");
		return 1;
	}
	close(pair[1]);
	sock = pair[0];
	serve();
	endRun();
	for (int c = 0; c < chip->INTERFACES; c++)
		if (c != adapterChannel)
			fprintf(stderr, "channel %c: %s\n", 'A' + c, driven[c] ? "driven" : "untouched");
	return 0;
}
