// SPDX-License-Identifier: GPL-2.0-or-later
// The faked libftdi (fakeftdi.h): each diverted call answers from the fake bus.
#include "fakeftdi.h"

#include <cerrno>
#include <cstring>
#include <ftdi.h>
#include <libusb.h>

// Keeps a USB bus in memory: fakeBoards fills usb, the diverted calls act on it, and a test can
// read back what was opened, set and written. A device pointer is only a board's index in
// disguise. Bytes move in the done call, not at submit: finishing a write clocks its buffer
// through the simulated pins into answers, and finishing the read copies them out. So a read that
// goes with a write must be finished after it.
FakeUsb usb;

namespace
{
// The chip's two buffers: 128 bytes from the PC, 256 to it.
constexpr int CHIPBUFFERS = 128 + 256;

// One node for each board, by index, so a bus has at most eight.
ftdi_device_list nodes[8];
ftdi_transfer_control writing, reading;
std::vector<uint8_t> answers;
unsigned char *readInto = nullptr;
int readSize = 0;

libusb_device *deviceOf(size_t index)
{
	// One is added so that board 0 does not become a null pointer; boardOf takes it off again, and
	// nothing here dereferences the result.
	return reinterpret_cast<libusb_device *>(index + 1);
}

const FakeBoard &boardOf(libusb_device *device)
{
	return usb.boards[reinterpret_cast<size_t>(device) - 1];
}
} // namespace

void fakeBoards(std::vector<FakeBoard> boards, long wireTime)
{
	usb = FakeUsb{};
	usb.boards = std::move(boards);
	usb.pins = Ft232rPins(wireTime);
}

extern "C" {
int __wrap_ftdi_init(ftdi_context *ftdi)
{
	memset(ftdi, 0, sizeof *ftdi);
	return 0;
}

void __wrap_ftdi_deinit(ftdi_context *) {}

const char *__wrap_ftdi_get_error_string(ftdi_context *)
{
	return "a fake error";
}

int __wrap_ftdi_usb_find_all(ftdi_context *, ftdi_device_list **list, int, int)
{
	*list = nullptr;
	// Linked from the last board back, so that the list runs in index order: of two, node 1 ends
	// the list, then node 0 points to it.
	for (size_t i = usb.boards.size(); i-- > 0;) {
		nodes[i] = {*list, deviceOf(i)};
		*list = &nodes[i];
	}
	return static_cast<int>(usb.boards.size());
}

void __wrap_ftdi_list_free(ftdi_device_list **list)
{
	*list = nullptr;
}

int __wrap_libusb_get_device_descriptor(libusb_device *device, libusb_device_descriptor *descriptor)
{
	const FakeBoard &board = boardOf(device);
	*descriptor = {};
	descriptor->idVendor = 0x0403;
	descriptor->idProduct = board.product;
	descriptor->bcdDevice = board.release;
	// Index 0 is USB's way to say that the device has no such string.
	descriptor->iSerialNumber = board.serial.empty() ? 0 : 3;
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

int __wrap_ftdi_usb_get_strings(ftdi_context *, libusb_device *device, char *, int, char *, int, char *serial, int size)
{
	snprintf(serial, static_cast<size_t>(size), "%s", boardOf(device).serial.c_str());
	return 0;
}

int __wrap_access(const char *, int)
{
	errno = usb.accessError;
	return usb.accessError == 0 ? 0 : -1;
}

int __wrap_ftdi_usb_open_dev(ftdi_context *, libusb_device *device)
{
	const FakeBoard &board = boardOf(device);
	if (board.openResult != 0)
		return board.openResult;
	usb.opened = static_cast<int>(reinterpret_cast<size_t>(device) - 1);
	return 0;
}

int __wrap_ftdi_usb_close(ftdi_context *)
{
	usb.opened = -1;
	return 0;
}

int __wrap_ftdi_set_latency_timer(ftdi_context *, unsigned char latency)
{
	usb.latency = latency;
	return 0;
}

int __wrap_ftdi_set_bitmode(ftdi_context *, unsigned char mask, unsigned char mode)
{
	usb.mode = mode;
	usb.mask = mask;
	// Only this mode starts a run, on a reset adapter; others are just noted.
	if (mode == BITMODE_SYNCBB)
		usb.pins.start(mask);
	return 0;
}

int __wrap_ftdi_set_baudrate(ftdi_context *, int rate)
{
	// The rate is only noted: the pins keep their tick of 1000 ns.
	usb.baudRate = rate;
	return 0;
}

int __wrap_ftdi_tcioflush(ftdi_context *)
{
	return 0;
}

int __wrap_ftdi_read_pins(ftdi_context *, unsigned char *pins)
{
	*pins = usb.pins.read(false);
	return 0;
}

ftdi_transfer_control *__wrap_ftdi_write_data_submit(ftdi_context *ftdi, unsigned char *buffer, int size)
{
	writing = {1, buffer, size, 0, ftdi, nullptr};
	return &writing;
}

ftdi_transfer_control *__wrap_ftdi_read_data_submit(ftdi_context *ftdi, unsigned char *buffer, int size)
{
	reading = {1, buffer, size, 0, ftdi, nullptr};
	readInto = buffer;
	readSize = size;
	return &reading;
}

// The write clocks its bytes out, each answered by its sample; the read hands the samples over.
int __wrap_ftdi_transfer_data_done(ftdi_transfer_control *transfer)
{
	if (transfer == &writing) {
		// Compared with the writes already taken: at 2, two writes pass and the third finds the
		// board gone, as does every transfer finished after it.
		if (usb.pullAt >= 0 && static_cast<long>(usb.batches.size()) >= usb.pullAt)
			usb.pulled = true;
		if (usb.pulled)
			return LIBUSB_ERROR_NO_DEVICE;
		bool readGoing = readInto != nullptr;
		// 384 bytes pass without a read, 385 do not; a stalled write clocks nothing and stays out
		// of batches.
		if (!readGoing && transfer->size > CHIPBUFFERS) {
			usb.stalls++;
			return LIBUSB_ERROR_TIMEOUT;
		}
		usb.batches.push_back(static_cast<size_t>(transfer->size));
		usb.pins.rest(); // the lines stood still while the batch came over USB
		answers.clear();
		for (int i = 0; i < transfer->size; i++)
			answers.push_back(usb.pins.clock(transfer->buf[i]));
		return transfer->size;
	}
	if (usb.pulled)
		return LIBUSB_ERROR_NO_DEVICE;
	int n = std::min(readSize, static_cast<int>(answers.size()));
	memcpy(readInto, answers.data(), static_cast<size_t>(n));
	// Marks the read as over, so the next long write needs a new one.
	readInto = nullptr;
	return n;
}

int __wrap_libusb_handle_events_completed(libusb_context *, int *)
{
	return 0;
}
}
