// SPDX-License-Identifier: GPL-2.0-or-later
// Finds the Arduino board by the USB IDs of the serial device it shows as (ttyUSB*, ttyACM*), and
// the process that holds a device, by the open files /proc lists.
#include "finding.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "report.h"
#include "text.h"

// The boards, by the USB IDs of their serial chip (product 0: any of that vendor's).
static const struct {
	unsigned VENDOR, PRODUCT;
	const char *WHAT;
} BOARDS[] = {
	{0x2341, 0, "an Arduino"},
	{0x2a03, 0, "an Arduino"},
	{0x1a86, 0x7523, "a CH340, an Arduino clone's chip"},
	{0x0403, 0x6001, "an FT232R, an older Nano's chip"},
	{0x10c4, 0xea60, "a CP2102, an Arduino clone's chip"},
};

// A small sysfs file as a hexadecimal number (a USB ID); false when it is not there or not one.
static bool HEXFILE(const char *PATH, unsigned *INTO)
{
	char TEXT[16];
	if (!READSMALL(PATH, TEXT, sizeof TEXT))
		return false;
	char *END;
	unsigned long VALUE = strtoul(TEXT, &END, 16);
	if (END == TEXT || VALUE > 0xFFFF)
		return false;
	*INTO = static_cast<unsigned>(VALUE);
	return true;
}

// The USB device above the terminal NAME: the nearest folder up its device link that has the IDs.
static bool USBIDS(const char *NAME, unsigned *VENDOR, unsigned *PRODUCT)
{
	char AT[512];
	snprintf(AT, sizeof AT, "%s/%s/device", TTYCLASS(), NAME);
	for (int UP = 0; UP < 4; UP++) {
		char FILE[560];
		snprintf(FILE, sizeof FILE, "%s/idVendor", AT);
		if (HEXFILE(FILE, VENDOR)) {
			snprintf(FILE, sizeof FILE, "%s/idProduct", AT);
			return HEXFILE(FILE, PRODUCT);
		}
		size_t LENGTH = strlen(AT);
		if (LENGTH + 3 >= sizeof AT)
			return false;
		memcpy(AT + LENGTH, "/..", 4);
	}
	return false;
}

int FINDBOARD(char *PATH, size_t SIZE)
{
	DIR *CLASS = opendir(TTYCLASS());
	int FOUND = 0;
	char NAMES[8][64];
	const char *WHAT[8];
	if (CLASS != nullptr) {
		errno = 0;
		for (dirent *ENTRY; (ENTRY = readdir(CLASS)) != nullptr; errno = 0) {
			if (strncmp(ENTRY->d_name, "ttyUSB", 6) != 0 && strncmp(ENTRY->d_name, "ttyACM", 6) != 0)
				continue;
			unsigned VENDOR, PRODUCT;
			if (!USBIDS(ENTRY->d_name, &VENDOR, &PRODUCT))
				continue;
			for (const auto &BOARD : BOARDS)
				if (VENDOR == BOARD.VENDOR && (BOARD.PRODUCT == 0 || PRODUCT == BOARD.PRODUCT)) {
					if (FOUND < 8) {
						snprintf(NAMES[FOUND], sizeof NAMES[FOUND], "%.60s", ENTRY->d_name);
						PRINTABLE(NAMES[FOUND]);
						WHAT[FOUND] = BOARD.WHAT;
					}
					FOUND++;
					break;
				}
		}
		// A list that could not be read whole finds no board, nor one of several, by it.
		int ERROR = errno;
		closedir(CLASS);
		if (ERROR != 0) {
			REPORT(ERROR, "cannot read %s, where the serial devices are listed", TTYCLASS());
			DETAIL("Name the board's device: --device /dev/ttyUSB0");
			return EXITFAILED;
		}
	}
	if (FOUND == 0) {
		REPORT(0, "no Arduino board is plugged in (no serial device of an Arduino's or a clone's USB IDs)");
		DETAIL("Plug the board in, or name its device: --device /dev/ttyUSB0 (ls /dev/ttyUSB* /dev/ttyACM*");
		DETAIL("lists them).");
		return EXITFAILED;
	}
	if (FOUND > 1) {
		REPORT(0,
		       "%d serial devices may be the Arduino board; none was opened, as opening one resets its board:",
		       FOUND);
		for (int I = 0; I < FOUND && I < 8; I++)
			DETAIL("/dev/%s: %s", NAMES[I], WHAT[I]);
		DETAIL("Name the one with the adapter: --device /dev/...");
		return EXITFAILED;
	}
	snprintf(PATH, SIZE, "/dev/%s", NAMES[0]);
	return 0;
}
