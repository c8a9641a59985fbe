// SPDX-License-Identifier: GPL-2.0-or-later
// Which FTDI device studio2dump-ftdi drives: only an FT232R counts, chosen by itself when it is the
// only one, else by --board (a serial number, lsusb's numbers or the USB port path); and what to
// say when none can be chosen.
#include "boards.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "report.h"

void PRINTABLE(char *TEXT)
{
	for (char *AT = TEXT; *AT != '\0'; AT++)
		if (*AT < 0x20 || *AT > 0x7E)
			*AT = '?';
}

bool DRIVABLE(const BOARD *SEEN)
{
	return (SEEN->PRODUCT == 0x6001 || SEEN->PRODUCT == 0x0000) && (SEEN->RELEASE >> 8) == 0x06;
}

const char *CHIPNAME(const BOARD *SEEN)
{
	if (DRIVABLE(SEEN) && SEEN->PRODUCT == 0x0000)
		return "FT232R whose product ID was erased to 0000";
	switch (SEEN->RELEASE >> 8) {
	case 0x02:
		return "FT232AM";
	case 0x04:
		return "FT232BM";
	case 0x05:
		return "FT2232C/D";
	case 0x06:
		return "FT232R";
	case 0x07:
		return "FT2232H";
	case 0x08:
		return "FT4232H";
	case 0x09:
		return "FT232H";
	case 0x10:
		return "FT-X series chip";
	default:
		return "FTDI chip of a kind unknown here";
	}
}

void NAMEBOARD(const BOARD *SEEN, char *TEXT, size_t SIZE)
{
	snprintf(TEXT, SIZE, "%s%s%s at bus %03u device %03u", CHIPNAME(SEEN),
		 SEEN->SERIAL[0] != '\0' ? ", serial " : "", SEEN->SERIAL, SEEN->BUS, SEEN->DEVICE);
}

// A whole decimal number at TEXT, up to where it ends (AFTER); false when there is none.
static bool DIGITS(const char *TEXT, unsigned *VALUE, const char **AFTER)
{
	if (*TEXT < '0' || *TEXT > '9')
		return false;
	unsigned long READ = 0;
	while (*TEXT >= '0' && *TEXT <= '9' && READ <= 0xFFFF)
		READ = READ * 10 + static_cast<unsigned long>(*TEXT++ - '0');
	if (READ > 0xFFFF)
		return false;
	*VALUE = static_cast<unsigned>(READ);
	*AFTER = TEXT;
	return true;
}

// d:BUS/DEVICE, as lsusb numbers them.
static bool NUMBERS(const char *CHOSEN, unsigned *BUS, unsigned *DEVICE)
{
	const char *AT = nullptr;
	return strncmp(CHOSEN, "d:", 2) == 0 && DIGITS(CHOSEN + 2, BUS, &AT) && *AT == '/' &&
	       DIGITS(AT + 1, DEVICE, &AT) && *AT == '\0';
}

// BUS-PORT[.PORT]..., as sysfs names a device.
static bool PLACEFORM(const char *CHOSEN)
{
	unsigned PART;
	const char *AT = nullptr;
	if (!DIGITS(CHOSEN, &PART, &AT) || *AT != '-' || !DIGITS(AT + 1, &PART, &AT))
		return false;
	while (*AT == '.')
		if (!DIGITS(AT + 1, &PART, &AT))
			return false;
	return *AT == '\0';
}

// A serial number as boards carry them: printable, no space, not too long, and not one of the
// other two forms gone wrong.
static bool SERIALFORM(const char *CHOSEN)
{
	size_t LENGTH = strlen(CHOSEN);
	if (LENGTH == 0 || LENGTH >= sizeof(BOARD::SERIAL) || strncmp(CHOSEN, "d:", 2) == 0)
		return false;
	for (const char *AT = CHOSEN; *AT != '\0'; AT++)
		if (*AT <= 0x20 || *AT > 0x7E)
			return false;
	return true;
}

bool BOARDVALUE(const char *CHOSEN)
{
	unsigned BUS, DEVICE;
	return NUMBERS(CHOSEN, &BUS, &DEVICE) || PLACEFORM(CHOSEN) || SERIALFORM(CHOSEN);
}

// Whether the board is the one CHOSEN names (any board when nothing is chosen).
static bool FITS(const BOARD *SEEN, const char *CHOSEN)
{
	unsigned BUS, DEVICE;
	if (CHOSEN == nullptr)
		return true;
	if (NUMBERS(CHOSEN, &BUS, &DEVICE))
		return SEEN->BUS == BUS && SEEN->DEVICE == DEVICE;
	if (PLACEFORM(CHOSEN))
		return strcmp(SEEN->PLACE, CHOSEN) == 0;
	return SEEN->SERIAL[0] != '\0' && strcmp(SEEN->SERIAL, CHOSEN) == 0;
}

int CHOOSEBOARD(const BOARD *SEEN, int COUNT, const char *CHOSEN)
{
	if (CHOSEN != nullptr && !BOARDVALUE(CHOSEN))
		return BADVALUE;
	if (COUNT == 0)
		return NOFTDI;
	int FOUND = -1, FITTING = 0, DRIVABLEFITTING = 0;
	for (int I = 0; I < COUNT; I++) {
		if (!FITS(&SEEN[I], CHOSEN))
			continue;
		FITTING++;
		if (DRIVABLE(&SEEN[I]) && DRIVABLEFITTING++ == 0)
			FOUND = I;
	}
	if (DRIVABLEFITTING == 1)
		return FOUND;
	if (DRIVABLEFITTING > 1)
		return SEVERAL;
	if (CHOSEN == nullptr)
		return NOFT232R;
	return FITTING > 0 ? NOTFT232R : NOTTHERE;
}

// The --board value that chooses the FT232R SEEN[I] alone: its serial number where no other
// FT232R carries it, else its port path.
static const char *CHOOSER(const BOARD *SEEN, int COUNT, int I)
{
	if (SEEN[I].SERIAL[0] == '\0' || !SERIALFORM(SEEN[I].SERIAL) || PLACEFORM(SEEN[I].SERIAL))
		return SEEN[I].PLACE;
	for (int J = 0; J < COUNT; J++)
		if (J != I && DRIVABLE(&SEEN[J]) && strcmp(SEEN[J].SERIAL, SEEN[I].SERIAL) == 0)
			return SEEN[I].PLACE;
	return SEEN[I].SERIAL;
}

static void LISTBOARDS(const BOARD *SEEN, int COUNT)
{
	for (int I = 0; I < COUNT; I++) {
		char NAME[160];
		NAMEBOARD(&SEEN[I], NAME, sizeof NAME);
		if (!DRIVABLE(&SEEN[I])) {
			DETAIL("%-22s %s, port %s: not an FT232R, cannot be used", "", NAME, SEEN[I].PLACE);
			continue;
		}
		const char *BY = CHOOSER(SEEN, COUNT, I);
		const char *WHY = SEEN[I].SERIAL[0] == '\0' ? " (its serial number cannot be read)"
				  : BY == SEEN[I].PLACE     ? " (its serial number is not its own)"
							    : "";
		DETAIL("--board %-14s %s, port %s%s", BY, NAME, SEEN[I].PLACE, WHY);
	}
}

static const char NOTOURS[] = "this tool drives the FT232R only, whose 5 V pins and bit-bang clock the adapter "
			      "is timed for";

void TELLBOARDS(int VERDICT, const BOARD *SEEN, int COUNT, const char *CHOSEN)
{
	char NAME[160] = "";
	int FT232RS = 0, ONE = -1;
	for (int I = 0; I < COUNT; I++) {
		if (DRIVABLE(&SEEN[I]))
			FT232RS++;
		if (FITS(&SEEN[I], CHOSEN))
			ONE = I;
	}
	switch (VERDICT) {
	case BADVALUE:
		REPORT(0, "--board %s is none of: a serial number, d:BUS/DEVICE, a USB port path such as 1-1.4",
		       CHOSEN);
		return;
	case NOFTDI:
		REPORT(0, "no FTDI board is plugged in (none with vendor ID 0403 shows in lsusb, from the package "
			  "usbutils)");
		DETAIL("Plug the FT232R board in; studio2dump-ftdi finds it by itself.");
		return;
	case NOFT232R:
	case NOTFT232R:
		if (COUNT == 1 || VERDICT == NOTFT232R) {
			NAMEBOARD(&SEEN[VERDICT == NOTFT232R ? ONE : 0], NAME, sizeof NAME);
			REPORT(0, "the board %s is not an FT232R: %s", NAME, NOTOURS);
			DETAIL("Use an FT232R board (USB ID 0403:6001); nothing was driven on this one.");
			return;
		}
		REPORT(0, "none of the %d FTDI boards plugged in is an FT232R: %s", COUNT, NOTOURS);
		break;
	case SEVERAL:
		if (CHOSEN == nullptr)
			REPORT(0, "%d FT232R boards are plugged in: choose one with --board", FT232RS);
		else
			REPORT(0,
			       "more than one FT232R board has the serial number %s: choose one by its USB port "
			       "path",
			       CHOSEN);
		break;
	default:
		REPORT(0, "no FTDI board %s is plugged in", CHOSEN);
		break;
	}
	LISTBOARDS(SEEN, COUNT);
	if (VERDICT == SEVERAL || VERDICT == NOTTHERE)
		DETAIL("A port path (as lsusb -t shows it) stays the board's while it stays in that port; "
		       "d:BUS/DEVICE, "
		       "lsusb's numbers, changes at every replug.");
}
