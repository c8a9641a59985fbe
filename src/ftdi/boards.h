// SPDX-License-Identifier: GPL-2.0-or-later
// The FTDI devices plugged in, as studio2dump-ftdi sees them, and the choice among them: a pure
// function of the devices seen and the user's --board, kept apart from libusb so that a table of
// cases can hold it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "chips.h"

// The most FTDI devices looked at; more are not listed.
inline constexpr int MAXBOARDS = 32;

// One FTDI device (vendor ID 0403) on the USB bus.
struct BOARD {
	const FTDICHIP *CHIP; // its row in the chip table (CHIPOF), nullptr for a chip unknown here
	unsigned BUS;         // where it sits, as lsusb numbers it: changes at every replug
	unsigned DEVICE;
	uint16_t PRODUCT; // idProduct: 6001 for an FT232R, 0000 where a driver erased it
	uint16_t RELEASE; // bcdDevice: the chip's family, 6.xx for an FT232R
	uint8_t HELD;     // the channels another program holds (bit 0: A), which the run leaves alone
	char PLACE[40];   // the USB port path, as sysfs and lsusb -t show it (1-1.4): stays at a replug
	char SERIAL[64];  // its serial number in printable ASCII, "" when it cannot be read
};

// True for a board this tool can drive: a chip of the table that bit-bangs eight lines in step.
bool DRIVABLE(const BOARD *SEEN);
// What the chip is: "FT232R", "FT2232H", "FT232R whose product ID was erased to 0000"...
const char *CHIPNAME(const BOARD *SEEN);
// The board as messages and the settings line name it: "FT232R, serial A10K2ZXY at bus 001 device 005".
void NAMEBOARD(const BOARD *SEEN, char *TEXT, size_t SIZE);

// A --board value, read once: a serial number, d:BUS/DEVICE (lsusb's numbers) or a USB port path
// (BUS-PORT[.PORT]...), any of them followed by :A to :D (or a to d) for a channel of a chip that
// has several.
struct BOARDCHOICE {
	char TYPED[sizeof(BOARD::SERIAL) + 8]; // the value as given, for the messages
	char NAMED[sizeof(BOARD::SERIAL) + 8]; // the serial number or the port path, its channel aside
	bool NUMBERS;                          // d:BUS/DEVICE: BUS and DEVICE, not NAMED
	bool PLACE;                            // a port path in NAMED; else a serial number
	unsigned BUS, DEVICE;
	int CHANNEL; // 0 to 3 for A to D; -1 when none is named
};
// Reads VALUE into *INTO; false when it is none of the forms (anything else is refused).
bool PARSEBOARD(const char *VALUE, BOARDCHOICE *INTO);

// Whether the board is the one CHOSEN names, its channel aside (any board when nothing is chosen).
bool FITS(const BOARD *SEEN, const BOARDCHOICE *CHOSEN);

// The verdicts of CHOOSEBOARD that choose nothing.
inline constexpr int NOFTDI = -1;      // no FTDI device at all
inline constexpr int NODRIVABLE = -2;  // FTDI devices, none the tool can drive, none chosen
inline constexpr int SEVERAL = -3;     // several boards fit, none chosen or the choice fits several
inline constexpr int NOTTHERE = -4;    // no device fits the choice
inline constexpr int NOTDRIVABLE = -5; // the one device chosen is not one the tool can drive
inline constexpr int HELDBUSY = -7;    // the channel chosen (A when none is named) is another program's
inline constexpr int NOCHANNEL = -8;   // the chip has no such channel

// The board to drive among the COUNT seen: its index, with the channel in *CHANNEL (0 for A), or a
// verdict above. CHOSEN is the --board value read, nullptr for none: then the one board the tool can
// drive, whatever other FTDI devices are there. A serial number that several boards share chooses
// none of them (SEVERAL). A chip of several channels is driven on the one named, else on A, or,
// where another program holds A and exactly one channel is left free, on that one.
int CHOOSEBOARD(const BOARD *SEEN, int COUNT, const BOARDCHOICE *CHOSEN, int *CHANNEL);

// Says on stderr why VERDICT chose no board, and lists every FTDI device seen with what it is and,
// for each board the tool can drive, the --board value that chooses each free channel: by its
// serial number where it is its own, else by its port path. HOLDER names the program that holds
// the board chosen, "" when it cannot be seen.
void TELLBOARDS(int VERDICT, const BOARD *SEEN, int COUNT, const BOARDCHOICE *CHOSEN, const char *HOLDER);
