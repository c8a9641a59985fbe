// SPDX-License-Identifier: GPL-2.0-or-later
// Finding the FTDI boards: each FTDI device on the USB bus described as the choice sees it (its
// chip, its place, its serial number, the channels another program holds), from libusb and sysfs;
// and what the user is told when no board can be had: who holds it, how to get access.
#include "finding.h"

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <unistd.h>

#include "chips.h"
#include "ftdiport.h"
#include "holder.h"
#include "report.h"
#include "text.h"

// A whole decimal number in TEXT of at most 16 bits, and nothing after it but a line's end.
static bool NUMBER(const char *TEXT, unsigned *VALUE)
{
	unsigned long READ;
	const char *AFTER;
	if (!DECIMAL(TEXT, 0xFFFF, &READ, &AFTER) || (*AFTER != '\0' && *AFTER != '\n'))
		return false;
	*VALUE = static_cast<unsigned>(READ);
	return true;
}

// The first line of the small file at PATH, into LINE; false when there is none.
static bool FIRSTLINE(const char *PATH, char *LINE, size_t SIZE)
{
	if (!READSMALL(PATH, LINE, SIZE))
		return false;
	LINE[strcspn(LINE, "\n")] = '\0';
	return true;
}

// What the kernel read from the board at BUS/DEVICE (ATTRIBUTE: serial, product), from sysfs,
// which anyone may read: the board is named even to a user who may not open it. A list that breaks
// off before the board leaves it unnamed, as a board without the string: a name, not a check.
static void SYSFSSTRING(unsigned BUS, unsigned DEVICE, const char *ATTRIBUTE, char *SERIALTO, size_t SIZE)
{
	DIR *DEVICES = opendir("/sys/bus/usb/devices");
	if (DEVICES == nullptr)
		return;
	for (dirent *ENTRY; (ENTRY = readdir(DEVICES)) != nullptr;) {
		char PATH[320], LINE[32];
		unsigned THISBUS = 0, THISDEVICE = 0;
		snprintf(PATH, sizeof PATH, "/sys/bus/usb/devices/%s/busnum", ENTRY->d_name);
		if (!FIRSTLINE(PATH, LINE, sizeof LINE) || !NUMBER(LINE, &THISBUS) || THISBUS != BUS)
			continue;
		snprintf(PATH, sizeof PATH, "/sys/bus/usb/devices/%s/devnum", ENTRY->d_name);
		if (!FIRSTLINE(PATH, LINE, sizeof LINE) || !NUMBER(LINE, &THISDEVICE) || THISDEVICE != DEVICE)
			continue;
		snprintf(PATH, sizeof PATH, "/sys/bus/usb/devices/%s/%s", ENTRY->d_name, ATTRIBUTE);
		if (!FIRSTLINE(PATH, SERIALTO, SIZE))
			SERIALTO[0] = '\0';
		break;
	}
	closedir(DEVICES);
}

// The FTDI device USB as the choice sees it: its chip, its place, its serial number (when it can be
// read) in printable ASCII, and the channels another program holds.
static void DESCRIBE(ftdi_context *FTDI, libusb_device *USB, const libusb_device_descriptor *DESCRIPTOR, BOARD *SEEN)
{
	*SEEN = {};
	SEEN->PRODUCT = DESCRIPTOR->idProduct;
	SEEN->RELEASE = DESCRIPTOR->bcdDevice;
	SEEN->BUS = libusb_get_bus_number(USB);
	SEEN->DEVICE = libusb_get_device_address(USB);
	uint8_t PORTS[8];
	int DEPTH = libusb_get_port_numbers(USB, PORTS, sizeof PORTS);
	int AT = snprintf(SEEN->PLACE, sizeof SEEN->PLACE, "%u", SEEN->BUS);
	for (int I = 0; I < DEPTH && AT > 0 && AT < static_cast<int>(sizeof SEEN->PLACE); I++)
		AT += snprintf(SEEN->PLACE + AT, sizeof SEEN->PLACE - static_cast<size_t>(AT), "%c%u",
			       I == 0 ? '-' : '.', PORTS[I]);
	// The product string tells chips of one ID apart (an FT230X from an FT231X).
	char PRODUCT[64] = "";
	if ((DESCRIPTOR->iSerialNumber != 0 || DESCRIPTOR->iProduct != 0) &&
	    ftdi_usb_get_strings(FTDI, USB, nullptr, 0, PRODUCT, sizeof PRODUCT, SEEN->SERIAL, sizeof SEEN->SERIAL) !=
		    0) {
		SEEN->SERIAL[0] = PRODUCT[0] = '\0';
		SYSFSSTRING(SEEN->BUS, SEEN->DEVICE, "serial", SEEN->SERIAL, sizeof SEEN->SERIAL);
		SYSFSSTRING(SEEN->BUS, SEEN->DEVICE, "product", PRODUCT, sizeof PRODUCT);
	}
	PRINTABLE(SEEN->SERIAL);
	SEEN->CHIP = CHIPOF(SEEN->PRODUCT, SEEN->RELEASE, PRODUCT);
	if (SEEN->CHIP != nullptr)
		SEEN->HELD = HELDCHANNELS(SEEN->PLACE, SEEN->CHIP->INTERFACES);
}

// The udev rules for the board, as the project installs them (udev/*.rules, in order).
static const char *const UDEVRULES[] = {
#include "udevrules.inc"
};

void ACCESSADVICE(const char *NODE)
{
	DETAIL("Give your user the board: install the udev rules for the boards (60-studio2dump-ftdi.rules and the");
	DETAIL("61-studio2dump-ftdi-*.rules that give them to the group plugdev and the user at the machine):");
	for (const char *RULE : UDEVRULES)
		DETAIL("  %s", RULE);
	DETAIL("join the group (sudo usermod -aG plugdev $USER, then log in again), and plug the board in again.");
	DETAIL("Now: %s", NODE);
}

void NODEOF(const BOARD *SEEN, char *NODE, size_t SIZE)
{
	snprintf(NODE, SIZE, "/dev/bus/usb/%03u/%03u", SEEN->BUS, SEEN->DEVICE);
}

int FINDBOARDS(ftdi_context *FTDI, libusb_device ***DEVICES, BOARD *SEEN, libusb_device **SEENAT, int MOST)
{
	// Every device of FTDI's vendor ID, whatever its product ID: a clone whose ID a driver erased
	// to 0000 is listed too, where libftdi's own search lists only the IDs it knows.
	ssize_t ALL = libusb_get_device_list(FTDI->usb_ctx, DEVICES);
	if (ALL < 0) {
		REPORT(0, "cannot list the USB devices: %s", libusb_strerror(static_cast<int>(ALL)));
		*DEVICES = nullptr;
		return -1;
	}
	int COUNT = 0;
	for (ssize_t I = 0; I < ALL && COUNT < MOST; I++) {
		libusb_device_descriptor DESCRIPTOR;
		if (libusb_get_device_descriptor((*DEVICES)[I], &DESCRIPTOR) != 0 || DESCRIPTOR.idVendor != FTDIVENDOR)
			continue;
		DESCRIBE(FTDI, (*DEVICES)[I], &DESCRIPTOR, &SEEN[COUNT]);
		SEENAT[COUNT++] = (*DEVICES)[I];
	}
	return COUNT;
}

void TELLNOTCHOSEN(int WHICH, const BOARD *SEEN, int COUNT, const BOARDCHOICE *CHOSEN)
{
	// The program that holds the channel chosen, where one of ours can be seen: the board is the
	// one the tool drives that the choice names (there is one, or the verdict is another).
	HOLDING HELD = {};
	char NODE[40];
	for (int I = 0; I < COUNT && WHICH == HELDBUSY; I++) {
		if (!DRIVABLE(&SEEN[I]) || !FITS(&SEEN[I], CHOSEN))
			continue;
		NODEOF(&SEEN[I], NODE, sizeof NODE);
		HELD = HOLDEROF(NODE);
		break;
	}
	TELLBOARDS(WHICH, SEEN, COUNT, CHOSEN, HELD.HELD ? HELD.WHO : "");
}

void TELLNOTOPENED(int OPENING, ftdi_context *FTDI, const char *BOARDNAME, const char *NODE)
{
	HOLDING HELD = OPENING == -5 ? HOLDEROF(NODE) : HOLDING{};
	if (HELD.HELD)
		REPORT(0, "the board %s is held by another program: %s", BOARDNAME, HELD.WHO);
	else if (OPENING == -5)
		REPORT(0, "the board %s is held by another program (%s)", BOARDNAME, ftdi_get_error_string(FTDI));
	else
		REPORT(0, "cannot open the board %s: %s", BOARDNAME, ftdi_get_error_string(FTDI));
	if (OPENING == -5)
		DETAIL("Close that program (a terminal on /dev/ttyUSB, another dump), then run the dump again.");
	else if (OPENING == -4 || OPENING == -8)
		ACCESSADVICE(NODE);
}
