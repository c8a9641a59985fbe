// SPDX-License-Identifier: GPL-2.0-or-later
// The faked libftdi (fakeftdi.h): each diverted call answers from the fake bus.
#include "fakeftdi.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <ftdi.h>
#include <libusb.h>

#include "chipsettings.h"
#include "ftdiport.h"
#include "wrap.h"

FakeUsb usb;

namespace
{
// The chip of the board opened.
const FTDICHIP *openedChip()
{
	const FakeBoard &b = usb.boards[static_cast<size_t>(usb.opened)];
	return CHIPOF(b.product, b.release, b.productString.c_str());
}

// What the chip's two buffers hold, with no read under way to empty them.
int chipBuffers()
{
	return openedChip()->FROMPC + openedChip()->TOPC;
}

int samplesPerPacket()
{
	return usb.packet - 2;
}

// The bus the board is on: a full-speed frame carries 19 bulk packets of 64 bytes in 1 ms, a
// high-speed microframe 13 of 512 in 125 us (USB 2.0, table 5-10); both directions share them.
long long frameNs()
{
	return usb.packet == 512 ? 125000 : 1000000;
}

double slotNs()
{
	return static_cast<double>(frameNs()) / (usb.packet == 512 ? 13 : 19);
}

// One round trip of BYTES, from NOW (fakeftdi.h): its time on the bus, packet slot by packet slot.
long long busTrip(int bytes)
{
	const FTDICHIP *chip = openedChip();
	const int data = samplesPerPacket();
	// A transfer submitted goes on the bus from the next frame.
	long long start = (usb.now + frameNs() - 1) / frameNs() * frameNs();
	double at = static_cast<double>(start), owed = 0;
	int toSend = bytes, fromPc = 0, clocked = 0, got = 0;
	while (got < bytes) {
		int waiting = clocked - got; // answers in the chip's buffer to the PC
		// The slot's packet: answers when a packet of them is ready (or the last, short: what the
		// latency timer costs is the caller's), else bytes for the chip while it has room for them.
		if (waiting >= data || (waiting > 0 && clocked == bytes))
			got += std::min(waiting, data);
		else if (toSend > 0 && chip->FROMPC - fromPc >= std::min(usb.packet, toSend)) {
			fromPc += std::min(usb.packet, toSend);
			toSend -= std::min(usb.packet, toSend);
		}
		at += slotNs();
		// The chip clocks a byte a tick while it has one and room for its answer.
		owed += slotNs() / usb.pins.tickNs;
		while (owed >= 1 && fromPc > 0 && clocked - got < chip->TOPC) {
			fromPc--;
			clocked++;
			owed -= 1;
		}
		if (fromPc == 0 || clocked - got == chip->TOPC)
			owed = std::min(owed, 1.0); // a chip held up does not clock ahead
	}
	return static_cast<long long>(at) - usb.now;
}

libusb_device *devices[9];
ftdi_transfer_control writing, reading;
// The libusb transfers under them: only their addresses, and whether each was cancelled.
libusb_transfer writingUsb, readingUsb;
bool writingCancelled, readingCancelled;
std::vector<uint8_t> answers;

libusb_device *deviceOf(size_t index)
{
	return reinterpret_cast<libusb_device *>(index + 1);
}

const FakeBoard &boardOf(libusb_device *device)
{
	return usb.boards[reinterpret_cast<size_t>(device) - 1];
}
} // namespace

// CLOCK_MONOTONIC, as the back end reads it: the fake's clock.
int fakeClock(clockid_t clock, timespec *at)
{
	if (clock != CLOCK_MONOTONIC)
		return __real_clock_gettime(clock, at);
	at->tv_sec = static_cast<time_t>(usb.now / 1000000000LL);
	at->tv_nsec = static_cast<long>(usb.now % 1000000000LL);
	return 0;
}

void fakeBoards(std::vector<FakeBoard> boards, long wireTime)
{
	mock.clock_gettime = fakeClock;
	usb = FakeUsb{};
	writing = {};
	reading = {};
	writingCancelled = readingCancelled = false;
	usb.boards = std::move(boards);
	usb.wireTime = wireTime;
	usb.pins = ChipPins(wireTime);
}

FakeBoard fakeChip(const char *chip, std::string serial, unsigned device)
{
	const FTDICHIP *row = chipNamed(chip);
	FakeBoard board{.serial = std::move(serial), .device = device};
	board.product = row->PRODUCT;
	board.release = static_cast<uint16_t>(row->FAMILY << 8);
	board.productString = std::string(row->PRODUCTSTRING) + (row->PRODUCTSTRING[0] ? " USB device" : "");
	return board;
}

// A control transfer of the set-up: a deaf chip lets it wait out its time-out, and fail. As in
// libftdi, a request that reads from the chip (IN: the pins) waits usb_read_timeout, the others
// usb_write_timeout.
static int control(const ftdi_context *ftdi, int failure, bool in = false)
{
	if (!usb.deaf && !(in && usb.deafToReads))
		return 0;
	int timeout = in ? ftdi->usb_read_timeout : ftdi->usb_write_timeout;
	usb.controlWaitMs = std::max(usb.controlWaitMs, timeout);
	usb.now += static_cast<long long>(timeout) * 1000000LL;
	return failure;
}

extern "C" {
int __wrap_ftdi_init(ftdi_context *ftdi)
{
	memset(ftdi, 0, sizeof *ftdi);
	// libftdi's own time-outs for control and bulk transfers.
	ftdi->usb_read_timeout = ftdi->usb_write_timeout = 5000;
	usb.readChunk = 4096;
	return 0;
}

int __wrap_ftdi_read_data_set_chunksize(ftdi_context *, unsigned int chunksize)
{
	// libftdi holds it to 16384 bytes on Linux.
	usb.readChunk = static_cast<int>(std::min(chunksize, 16384u));
	return 0;
}

void __wrap_ftdi_deinit(ftdi_context *) {}

const char *__wrap_ftdi_get_error_string(ftdi_context *)
{
	return "a fake error";
}

ssize_t __wrap_libusb_get_device_list(libusb_context *, libusb_device ***list)
{
	for (size_t i = 0; i < usb.boards.size(); i++)
		devices[i] = deviceOf(i);
	devices[usb.boards.size()] = nullptr;
	*list = devices;
	return static_cast<ssize_t>(usb.boards.size());
}

void __wrap_libusb_free_device_list(libusb_device **, int) {}

int __wrap_libusb_get_port_numbers(libusb_device *device, uint8_t *ports, int size)
{
	const FakeBoard &board = boardOf(device);
	std::vector<uint8_t> path =
		board.ports.empty() ? std::vector<uint8_t>{static_cast<uint8_t>(board.device)} : board.ports;
	int n = std::min(size, static_cast<int>(path.size()));
	std::copy(path.begin(), path.begin() + n, ports);
	return n;
}

int __wrap_libusb_get_device_descriptor(libusb_device *device, libusb_device_descriptor *descriptor)
{
	const FakeBoard &board = boardOf(device);
	*descriptor = {};
	descriptor->idVendor = 0x0403;
	descriptor->idProduct = board.product;
	descriptor->bcdDevice = board.release;
	descriptor->iSerialNumber = board.serial.empty() ? 0 : 3;
	descriptor->iProduct = board.productString.empty() ? 0 : 2;
	return 0;
}

uint8_t __wrap_libusb_get_bus_number(libusb_device *)
{
	return 1;
}

uint8_t __wrap_libusb_get_device_address(libusb_device *device)
{
	return static_cast<uint8_t>(boardOf(device).device);
}

int __wrap_ftdi_usb_get_strings(ftdi_context *, libusb_device *device, char *, int, char *description,
				int descriptionSize, char *serial, int size)
{
	if (description != nullptr)
		snprintf(description, static_cast<size_t>(descriptionSize), "%s",
			 boardOf(device).productString.c_str());
	if (serial != nullptr)
		snprintf(serial, static_cast<size_t>(size), "%s", boardOf(device).serial.c_str());
	return 0;
}

// The board at the USB port path PLACE ("1-1.4"), or nullptr.
static const FakeBoard *boardAt(const char *place)
{
	for (size_t i = 0; i < usb.boards.size(); i++) {
		uint8_t ports[8];
		int n = __wrap_libusb_get_port_numbers(deviceOf(i), ports, sizeof ports);
		std::string path = "1";
		for (int k = 0; k < n; k++)
			path += (k == 0 ? "-" : ".") + std::to_string(ports[k]);
		if (path == place)
			return &usb.boards[i];
	}
	return nullptr;
}

// The channels another program holds, as sysfs would show them.
uint8_t __wrap_HELDCHANNELS(const char *place, int)
{
	const FakeBoard *board = boardAt(place);
	return board != nullptr ? board->held : 0;
}

// The terminal the kernel's serial driver made of a channel: none, since the driver is not bound to
// a board that libusb drives here (the kernel's tests bind it); or the list of its files breaks off.
int __wrap_CHANNELTTY(const char *place, int, char *, size_t)
{
	const FakeBoard *board = boardAt(place);
	return board != nullptr ? -board->ttyError : 0;
}

int __wrap_access(const char *, int)
{
	errno = usb.accessError;
	return usb.accessError == 0 ? 0 : -1;
}

int __wrap_ftdi_usb_open_dev(ftdi_context *ftdi, libusb_device *device)
{
	const FakeBoard &board = boardOf(device);
	// A channel another program claimed cannot be claimed (libftdi: -5).
	if (board.openResult != 0 || ((board.held >> ftdi->interface) & 1))
		return board.openResult != 0 ? board.openResult : -5;
	usb.opened = static_cast<int>(reinterpret_cast<size_t>(device) - 1);
	usb.channel = ftdi->interface;
	// libftdi reads the packet size from the endpoint: 512 only for an H chip at high speed.
	const FTDICHIP *chip = openedChip();
	usb.packet = chip != nullptr && chip->HIGHSPEED && board.highSpeed ? 512 : 64;
	ftdi->max_packet_size = static_cast<unsigned>(usb.packet);
	if (chip != nullptr) {
		bool tracing = usb.pins.tracing;
		usb.pins = ChipPins(usb.wireTime, chip);
		if (tracing)
			usb.pins.traceWire();
	}
	return 0;
}

int __wrap_ftdi_usb_close(ftdi_context *)
{
	usb.opened = -1;
	return 0;
}

int __wrap_ftdi_set_latency_timer(ftdi_context *ftdi, unsigned char latency)
{
	if (int failed = control(ftdi, -2); failed != 0)
		return failed;
	usb.latency = latency;
	return 0;
}

int __wrap_ftdi_set_bitmode(ftdi_context *ftdi, unsigned char mask, unsigned char mode)
{
	if (int failed = control(ftdi, -1); failed != 0)
		return failed;
	usb.mode = mode;
	usb.mask = mask;
	if (mode == BITMODE_SYNCBB)
		usb.pins.start(mask);
	return 0;
}

int __wrap_ftdi_set_baudrate(ftdi_context *ftdi, int rate)
{
	if (int failed = control(ftdi, -2); failed != 0)
		return failed;
	usb.baudRate = rate;
	// libftdi asks the chip for four times the rate it is given while bit-bang is on, and sets the
	// divisor as ftdi_to_clkbits does (to the nearest eighth; 120 MHz / 10 on an H chip): the pins'
	// clock follows from the divisor.
	long baud = usb.mode != 0 ? 4L * rate : rate;
	bool high = openedChip()->BAUDBASE == HIGHBAUD;
	long clk = high ? 120000000L : 48000000L, clkDiv = high ? 10 : 16;
	long divisor = clk * 16 / clkDiv / baud;
	long eighths = divisor & 1 ? divisor / 2 + 1 : divisor / 2;
	usb.divisorEighths = eighths;
	usb.pins.divisor(eighths);
	return 0;
}

int __wrap_ftdi_tcioflush(ftdi_context *ftdi)
{
	return control(ftdi, -1);
}

int __wrap_ftdi_read_pins(ftdi_context *ftdi, unsigned char *pins)
{
	if (int failed = control(ftdi, -1, true); failed != 0)
		return failed;
	*pins = usb.pins.read(false);
	return 0;
}

ftdi_transfer_control *__wrap_ftdi_write_data_submit(ftdi_context *ftdi, unsigned char *buffer, int size)
{
	if (usb.pulled || usb.gone)
		return nullptr; // libusb_submit_transfer fails: no device
	writing = {0, buffer, size, 0, ftdi, &writingUsb};
	writingCancelled = false;
	return &writing;
}

ftdi_transfer_control *__wrap_ftdi_read_data_submit(ftdi_context *ftdi, unsigned char *buffer, int size)
{
	if (usb.pulled || usb.gone)
		return nullptr;
	reading = {0, buffer, size, 0, ftdi, &readingUsb};
	readingCancelled = false;
	return &reading;
}

// What the chip does while libusb handles events for up to AT MOST nanoseconds: the write clocks
// its bytes out, each answered by its sample, and the read takes the answers; a board pulled out
// ends both (libftdi cannot submit them again). When nothing ends, only status packets come, one
// every latency period, each ending a wait.
int __wrap_libusb_handle_events_timeout_completed(libusb_context *, timeval *tv, int *)
{
	usb.waits++;
	long long most = static_cast<long long>(tv->tv_sec) * 1000000000LL + tv->tv_usec * 1000LL;
	// A cancelled transfer comes back, as cancelled, at the next events; or never.
	if ((writingCancelled || readingCancelled) && !usb.cancelsHang) {
		if (writingCancelled && writing.ftdi != nullptr)
			writing.completed = 1;
		if (readingCancelled && reading.ftdi != nullptr)
			reading.completed = 1;
		writingCancelled = readingCancelled = false;
		return 0;
	}
	bool writePending = writing.ftdi != nullptr && !writing.completed;
	bool readPending = reading.ftdi != nullptr && !reading.completed && reading.offset < reading.size;
	if (writePending && usb.jumpAt >= 0 && static_cast<long>(usb.batches.size()) == usb.jumpAt) {
		usb.jumpAt = -1;
		usb.now += usb.jumpNs;
		return 0;
	}
	if (usb.pullAt >= 0 && static_cast<long>(usb.batches.size()) >= usb.pullAt)
		usb.pulled = true;
	if (usb.pulled) {
		if (writePending)
			writing.completed = 1;
		if (readPending)
			reading.completed = 1;
		return 0;
	}
	bool silent = usb.silentAt >= 0 && static_cast<long>(usb.batches.size()) >= usb.silentAt;
	if (writePending && !silent) {
		if (!(reading.ftdi != nullptr && !reading.completed) && writing.size > chipBuffers()) {
			// Not taken for want of a read; libftdi submits it again at each time-out.
			usb.stalls++;
		} else {
			long batch = static_cast<long>(usb.batches.size());
			usb.batches.push_back(static_cast<size_t>(writing.size));
			usb.pins.arrive();
			answers.clear();
			for (int i = 0; i < writing.size; i++)
				answers.push_back(usb.pins.clock(writing.buf[i]));
			writing.offset = writing.size;
			writing.completed = 1;
			usb.now += busTrip(writing.size);
			usb.clockedAt = usb.now;
			// The answers reach the read, but for a lost last packet.
			size_t arriving = answers.size();
			if (batch == usb.loseAt)
				arriving = arriving > static_cast<size_t>(samplesPerPacket())
						   ? (arriving - 1) / static_cast<size_t>(samplesPerPacket()) *
							     static_cast<size_t>(samplesPerPacket())
						   : 0;
			if (reading.ftdi != nullptr && !reading.completed) {
				int n = std::min(reading.size - reading.offset, static_cast<int>(arriving));
				memcpy(reading.buf + reading.offset, answers.data(), static_cast<size_t>(n));
				reading.offset += n;
				if (reading.offset == reading.size)
					reading.completed = 1;
				// Gone between packets: the read ends a packet short, as completed.
				if (batch == usb.shortAt) {
					reading.offset = std::max(0, reading.offset - samplesPerPacket());
					reading.completed = 1;
					usb.gone = true;
				}
				// Packets of samples fill the read's transfers one after another; the last ends
				// at once only if its packets fill it, and else at the short packet the latency
				// timer sends.
				int packets = (n + samplesPerPacket() - 1) / samplesPerPacket();
				if (n % samplesPerPacket() != 0 || packets * usb.packet % usb.readChunk != 0) {
					usb.now += static_cast<long long>(usb.latency) * 1000000LL;
					usb.latencyWaits++;
				}
			}
			return 0;
		}
	}
	// Nothing ends: a status packet after the latency timer, or the time-out first.
	long long latency = static_cast<long long>(usb.latency) * 1000000LL;
	usb.now += std::min(most, latency);
	return 0;
}

// libftdi's own wait: it handles events with no deadline until the transfer ends.
int __wrap_ftdi_transfer_data_done(ftdi_transfer_control *transfer)
{
	if (!transfer->completed) {
		usb.unbounded++;
		return LIBUSB_ERROR_TIMEOUT; // where libftdi would wait for ever
	}
	transfer->ftdi = nullptr;
	if (usb.pulled)
		return LIBUSB_ERROR_NO_DEVICE;
	return transfer->offset;
}

// libftdi's cancel: it waits, with no deadline, until the transfer comes back.
void __wrap_ftdi_transfer_data_cancel(ftdi_transfer_control *transfer, timeval *)
{
	if (!transfer->completed)
		usb.unbounded++;
	transfer->completed = 1;
	transfer->ftdi = nullptr;
}

int __wrap_libusb_cancel_transfer(libusb_transfer *transfer)
{
	usb.cancels++;
	if (transfer == &writingUsb)
		writingCancelled = true;
	else if (transfer == &readingUsb)
		readingCancelled = true;
	return 0;
}

int __wrap_libusb_handle_events_completed(libusb_context *, int *completed)
{
	if (completed == nullptr || !*completed)
		usb.unbounded++;
	return LIBUSB_ERROR_OTHER;
}

int __wrap_libusb_handle_events(libusb_context *)
{
	usb.unbounded++;
	return LIBUSB_ERROR_OTHER;
}
}

long long busFloor(long bytes)
{
	// Every byte goes out and comes back in packets, and is clocked once.
	long long packets =
		(bytes + usb.packet - 1) / usb.packet + (bytes + samplesPerPacket() - 1) / samplesPerPacket();
	double bus = static_cast<double>(packets) * slotNs(), clock = static_cast<double>(bytes) * usb.pins.tickNs;
	return static_cast<long long>(std::max(bus, clock));
}

std::string ftdiSettings(const std::string &board, const char *chip)
{
	return chipSettings(*chipNamed(chip), WIRETIME) + "Board = " + board + "\n";
}
