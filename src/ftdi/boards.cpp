// SPDX-License-Identifier: GPL-2.0-or-later
// Which FTDI device studio2dump-ftdi drives, and on which channel: a chip of the table that can
// bit-bang the adapter, chosen by itself when it is the only one, else by --board (a serial number,
// lsusb's numbers or the USB port path, and a channel); and what to say when none can be chosen.
#include "boards.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "report.h"
#include "text.h"

bool DRIVABLE(const BOARD *SEEN)
{
	return SEEN->CHIP != nullptr && SEEN->CHIP->WHYNOT == nullptr;
}

const char *CHIPNAME(const BOARD *SEEN)
{
	if (SEEN->CHIP != nullptr && SEEN->PRODUCT == 0x0000) {
		static char ERASED[80];
		snprintf(ERASED, sizeof ERASED, "%s whose product ID was erased to 0000", SEEN->CHIP->NAME);
		return ERASED;
	}
	return SEEN->CHIP != nullptr ? SEEN->CHIP->NAME : "FTDI chip of a kind unknown here";
}

void NAMEBOARD(const BOARD *SEEN, char *TEXT, size_t SIZE)
{
	snprintf(TEXT, SIZE, "%s%s%s at bus %03u device %03u", CHIPNAME(SEEN),
		 SEEN->SERIAL[0] != '\0' ? ", serial " : "", SEEN->SERIAL, SEEN->BUS, SEEN->DEVICE);
}

// A whole decimal number at TEXT of at most 16 bits, up to where it ends (AFTER).
static bool DIGITS(const char *TEXT, unsigned *VALUE, const char **AFTER)
{
	unsigned long READ;
	if (!DECIMAL(TEXT, 0xFFFF, &READ, AFTER))
		return false;
	*VALUE = static_cast<unsigned>(READ);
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
// other two forms gone wrong (d:..., a number and a dash), nor a channel gone wrong: a colon is
// only ever the channel's.
static bool SERIALFORM(const char *CHOSEN)
{
	size_t LENGTH = strlen(CHOSEN);
	unsigned PART;
	const char *AT = nullptr;
	if (LENGTH == 0 || LENGTH >= sizeof(BOARD::SERIAL) || (DIGITS(CHOSEN, &PART, &AT) && *AT == '-'))
		return false;
	for (AT = CHOSEN; *AT != '\0'; AT++)
		if (*AT <= 0x20 || *AT > 0x7E || *AT == ':')
			return false;
	return true;
}

// The channel a value names at its end (":A" to ":D"), as 0 to 3, with the length of the rest in
// *LENGTH; -1 when it names none.
static int CHANNELOF(const char *CHOSEN, size_t *LENGTH)
{
	size_t REST = strlen(CHOSEN);
	int CHANNEL = -1;
	if (REST >= 3 && CHOSEN[REST - 2] == ':') {
		char LETTER = CHOSEN[REST - 1];
		if (LETTER >= 'a' && LETTER <= 'd')
			LETTER = static_cast<char>(LETTER - 'a' + 'A');
		if (LETTER >= 'A' && LETTER <= 'D') {
			CHANNEL = LETTER - 'A';
			REST -= 2;
		}
	}
	if (LENGTH != nullptr)
		*LENGTH = REST;
	return CHANNEL;
}

bool PARSEBOARD(const char *VALUE, BOARDCHOICE *INTO)
{
	*INTO = {};
	size_t LENGTH;
	INTO->CHANNEL = CHANNELOF(VALUE, &LENGTH);
	if (strlen(VALUE) >= sizeof INTO->TYPED || LENGTH >= sizeof INTO->NAMED)
		return false;
	snprintf(INTO->TYPED, sizeof INTO->TYPED, "%s", VALUE);
	snprintf(INTO->NAMED, sizeof INTO->NAMED, "%.*s", static_cast<int>(LENGTH), VALUE);
	INTO->NUMBERS = NUMBERS(INTO->NAMED, &INTO->BUS, &INTO->DEVICE);
	INTO->PLACE = !INTO->NUMBERS && PLACEFORM(INTO->NAMED);
	return INTO->NUMBERS || INTO->PLACE || SERIALFORM(INTO->NAMED);
}

bool FITS(const BOARD *SEEN, const BOARDCHOICE *CHOSEN)
{
	if (CHOSEN == nullptr)
		return true;
	if (CHOSEN->NUMBERS)
		return SEEN->BUS == CHOSEN->BUS && SEEN->DEVICE == CHOSEN->DEVICE;
	if (CHOSEN->PLACE)
		return strcmp(SEEN->PLACE, CHOSEN->NAMED) == 0;
	return SEEN->SERIAL[0] != '\0' && strcmp(SEEN->SERIAL, CHOSEN->NAMED) == 0;
}

int CHOOSEBOARD(const BOARD *SEEN, int COUNT, const BOARDCHOICE *CHOSEN, int *CHANNEL)
{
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
	if (DRIVABLEFITTING > 1)
		return SEVERAL;
	if (DRIVABLEFITTING == 0)
		return CHOSEN == nullptr ? NODRIVABLE : FITTING > 0 ? NOTDRIVABLE : NOTTHERE;
	// A channel not named is A; where another program holds A (a JTAG adapter's), the one channel
	// left free, when there is exactly one: the adapter cannot be wired to a channel in use. With
	// several left, which one the adapter is on cannot be told.
	int NAMED = CHOSEN != nullptr ? CHOSEN->CHANNEL : -1;
	const BOARD *THAT = &SEEN[FOUND];
	*CHANNEL = NAMED < 0 ? 0 : NAMED;
	if (*CHANNEL >= THAT->CHIP->INTERFACES)
		return NOCHANNEL;
	if (NAMED < 0 && (THAT->HELD & 1)) {
		int FREE = 0;
		for (int C = 0; C < THAT->CHIP->INTERFACES; C++)
			if (!((THAT->HELD >> C) & 1) && FREE++ == 0)
				*CHANNEL = C;
		if (FREE != 1)
			*CHANNEL = 0;
	}
	if ((THAT->HELD >> *CHANNEL) & 1)
		return HELDBUSY;
	return FOUND;
}

// The --board value that chooses the board SEEN[I] alone: its serial number where no other board
// the tool drives carries it, else its port path.
static const char *CHOOSER(const BOARD *SEEN, int COUNT, int I)
{
	if (SEEN[I].SERIAL[0] == '\0' || !SERIALFORM(SEEN[I].SERIAL) || PLACEFORM(SEEN[I].SERIAL) ||
	    CHANNELOF(SEEN[I].SERIAL, nullptr) >= 0)
		return SEEN[I].PLACE;
	for (int J = 0; J < COUNT; J++)
		if (J != I && DRIVABLE(&SEEN[J]) && strcmp(SEEN[J].SERIAL, SEEN[I].SERIAL) == 0)
			return SEEN[I].PLACE;
	return SEEN[I].SERIAL;
}

// Each device seen: a board the tool drives with the --board value of each free channel (a chip
// of one channel by the board alone) and each channel another program holds; any other with why
// it cannot be used.
static void LISTBOARDS(const BOARD *SEEN, int COUNT)
{
	for (int I = 0; I < COUNT; I++) {
		char NAME[160];
		NAMEBOARD(&SEEN[I], NAME, sizeof NAME);
		if (!DRIVABLE(&SEEN[I])) {
			DETAIL("%-22s %s, port %s: cannot be used: %s", "", NAME, SEEN[I].PLACE,
			       SEEN[I].CHIP != nullptr ? SEEN[I].CHIP->WHYNOT : "the tool does not know this chip");
			continue;
		}
		const char *BY = CHOOSER(SEEN, COUNT, I);
		const char *WHY = SEEN[I].SERIAL[0] == '\0' ? " (its serial number cannot be read)"
				  : BY == SEEN[I].PLACE     ? " (its serial number is not its own)"
							    : "";
		int CHANNELS = SEEN[I].CHIP->INTERFACES;
		for (int C = 0; C < CHANNELS; C++) {
			char VALUE[80], WHICH[24] = "";
			snprintf(VALUE, sizeof VALUE, CHANNELS > 1 ? "%s:%c" : "%s", BY, 'A' + C);
			if (CHANNELS > 1)
				snprintf(WHICH, sizeof WHICH, ", channel %c", 'A' + C);
			if ((SEEN[I].HELD >> C) & 1)
				DETAIL("%-22s %s%s, port %s: held by another program, left alone", "", NAME, WHICH,
				       SEEN[I].PLACE);
			else
				DETAIL("--board %-14s %s%s, port %s%s", VALUE, NAME, WHICH, SEEN[I].PLACE, WHY);
		}
	}
}

// The chips the tool drives, for the advice: "FT232R, FT245R, ...".
static const char *DRIVABLECHIPS()
{
	static char LIST[200];
	int AT = 0;
	for (const FTDICHIP &CHIP : CHIPS)
		if (CHIP.WHYNOT == nullptr && AT < static_cast<int>(sizeof LIST))
			AT += snprintf(LIST + AT, sizeof LIST - static_cast<size_t>(AT), "%s%s", AT > 0 ? ", " : "",
				       CHIP.NAME);
	return LIST;
}

void TELLBOARDS(int VERDICT, const BOARD *SEEN, int COUNT, const BOARDCHOICE *CHOSEN, const char *HOLDER)
{
	char NAME[160] = "";
	int DRIVABLES = 0, ONE = -1;
	for (int I = 0; I < COUNT; I++) {
		if (DRIVABLE(&SEEN[I]))
			DRIVABLES++;
		if (FITS(&SEEN[I], CHOSEN) && (ONE < 0 || DRIVABLE(&SEEN[I])))
			ONE = I;
	}
	if (ONE >= 0)
		NAMEBOARD(&SEEN[ONE], NAME, sizeof NAME);
	int CHANNEL = CHOSEN != nullptr ? CHOSEN->CHANNEL : -1;
	switch (VERDICT) {
	case NOFTDI:
		REPORT(0, "no FTDI board is plugged in (none with vendor ID 0403 shows in lsusb, from the package "
			  "usbutils)");
		DETAIL("Plug the board in (%s); studio2dump-ftdi finds it by itself.", DRIVABLECHIPS());
		return;
	case NODRIVABLE:
	case NOTDRIVABLE:
		if (COUNT == 1 || VERDICT == NOTDRIVABLE) {
			const BOARD *THAT = &SEEN[VERDICT == NOTDRIVABLE ? ONE : 0];
			NAMEBOARD(THAT, NAME, sizeof NAME);
			REPORT(0, "the board %s cannot be used: %s", NAME,
			       THAT->CHIP != nullptr ? THAT->CHIP->WHYNOT : "the tool does not know this chip");
			DETAIL("Use a board with one of: %s; nothing was driven on this one.", DRIVABLECHIPS());
			return;
		}
		REPORT(0, "none of the %d FTDI boards plugged in can be used", COUNT);
		DETAIL("Boards the tool drives: %s.", DRIVABLECHIPS());
		break;
	case SEVERAL:
		if (CHOSEN == nullptr)
			REPORT(0, "%d boards the tool can drive are plugged in: choose one with --board", DRIVABLES);
		else
			REPORT(0, "more than one board has the serial number %s: choose one by its USB port path",
			       CHOSEN->TYPED);
		break;
	case HELDBUSY:
		REPORT(0, "channel %c of the board %s is held by another program%s%s; nothing was driven on it",
		       'A' + (CHANNEL < 0 ? 0 : CHANNEL), NAME, HOLDER[0] != '\0' ? ": " : "", HOLDER);
		DETAIL("Close that program, or wire the adapter to a free channel and choose it:");
		break;
	case NOCHANNEL:
		REPORT(0, "the board %s has no channel %c", NAME, 'A' + CHANNEL);
		break;
	default:
		REPORT(0, "no FTDI board %s is plugged in", CHOSEN->TYPED);
		break;
	}
	LISTBOARDS(SEEN, COUNT);
	if (VERDICT == SEVERAL || VERDICT == NOTTHERE)
		DETAIL("A port path (as lsusb -t shows it) stays the board's while it stays in that port; "
		       "d:BUS/DEVICE, "
		       "lsusb's numbers, changes at every replug.");
}
