// SPDX-License-Identifier: GPL-2.0-or-later
// Which channels of a board another program holds, from sysfs: each channel is a USB interface, and
// one a program claimed through libusb shows usbfs as its driver; one the kernel's serial driver
// (ftdi_sio) has is a terminal, /dev/ttyUSBn, which a program may have open.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <unistd.h>

#include "ftdiport.h"

extern "C" uint8_t HELDCHANNELS(const char *PLACE, int CHANNELS)
{
	uint8_t HELD = 0;
	for (int C = 0; C < CHANNELS && C < 8; C++) {
		char PATH[96], DRIVER[256];
		snprintf(PATH, sizeof PATH, "/sys/bus/usb/devices/%s:1.%d/driver", PLACE, C);
		ssize_t N = readlink(PATH, DRIVER, sizeof DRIVER - 1);
		if (N <= 0)
			continue;
		DRIVER[N] = '\0';
		const char *NAME = strrchr(DRIVER, '/');
		if (strcmp(NAME != nullptr ? NAME + 1 : DRIVER, "usbfs") == 0)
			HELD = static_cast<uint8_t>(HELD | 1 << C);
	}
	return HELD;
}

extern "C" int CHANNELTTY(const char *PLACE, int CHANNEL, char *NODE, size_t SIZE)
{
	char PATH[96];
	snprintf(PATH, sizeof PATH, "/sys/bus/usb/devices/%s:1.%d", PLACE, CHANNEL);
	DIR *INTERFACE = opendir(PATH);
	if (INTERFACE == nullptr)
		return 0;
	int FOUND = 0;
	errno = 0;
	for (dirent *ENTRY; FOUND == 0 && (ENTRY = readdir(INTERFACE)) != nullptr; errno = 0)
		if (strncmp(ENTRY->d_name, "ttyUSB", 6) == 0 && strlen(ENTRY->d_name) < 32) {
			snprintf(NODE, SIZE, "/dev/%s", ENTRY->d_name);
			FOUND = 1;
		}
	// A list that broke off is no proof that the driver made no terminal.
	if (FOUND == 0 && errno != 0)
		FOUND = -errno;
	closedir(INTERFACE);
	return FOUND;
}
