// SPDX-License-Identifier: GPL-2.0-or-later
// Which channels of a board another program holds, from sysfs: each channel is a USB interface, and
// one a program claimed through libusb shows usbfs as its driver (ftdi_sio, the kernel's serial
// driver, is let go of by the open, so it holds nothing here).
#include <cstdio>
#include <cstring>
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
