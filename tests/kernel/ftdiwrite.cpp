// SPDX-License-Identifier: GPL-2.0-or-later
// A program that writes far ahead of its reads, for the kernel tests: puts the only FTDI board in
// synchronous bit-bang mode and writes BYTES with no read going, as one transfer; says whether the
// chip took them or the write stalled (as it does once the chip's buffers are full) within
// MILLISECONDS, libusb's time-out for the write.
//
//   ftdiwrite BYTES MILLISECONDS
#include <cstdio>
#include <cstdlib>
#include <ftdi.h>
#include <vector>

int main(int argc, char **argv)
{
	if (argc != 3) {
		fprintf(stderr, "usage: ftdiwrite BYTES MILLISECONDS\n");
		return 2;
	}
	int bytes = atoi(argv[1]);
	ftdi_context ftdi;
	if (ftdi_init(&ftdi) != 0 || ftdi_usb_open(&ftdi, 0x0403, 0x6001) != 0 ||
	    ftdi_set_bitmode(&ftdi, 0x3F, BITMODE_SYNCBB) != 0) {
		fprintf(stderr, "ftdiwrite: %s\n", ftdi_get_error_string(&ftdi));
		return 1;
	}
	ftdi.usb_write_timeout = atoi(argv[2]);
	ftdi_write_data_set_chunksize(&ftdi, static_cast<unsigned>(bytes));
	std::vector<unsigned char> rest(static_cast<size_t>(bytes), 0x18);
	int written = ftdi_write_data(&ftdi, rest.data(), bytes);
	if (written == bytes)
		printf("%d bytes taken\n", bytes);
	else
		printf("%d bytes: stalled (%d)\n", bytes, written);
	ftdi_usb_close(&ftdi);
	ftdi_deinit(&ftdi);
	return 0;
}
