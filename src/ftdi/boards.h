// SPDX-License-Identifier: GPL-2.0-or-later
// The FTDI devices plugged in, as studio2dump-ftdi sees them, and the choice among them: a pure
// function of the devices seen and the user's --board, kept apart from libusb so that a table of
// cases can hold it.
#pragma once

#include <cstddef>
#include <cstdint>

// The most FTDI devices looked at; more are not listed.
inline constexpr int MAXBOARDS = 32;

// One FTDI device (vendor ID 0403) on the USB bus.
struct BOARD {
	uint16_t PRODUCT; // idProduct: 6001 for an FT232R, 0000 where a driver erased it
	uint16_t RELEASE; // bcdDevice: the chip, 6.xx for an FT232R
	unsigned BUS;     // where it sits, as lsusb numbers it: changes at every replug
	unsigned DEVICE;
	char PLACE[40];  // the USB port path, as sysfs and lsusb -t show it (1-1.4): stays at a replug
	char SERIAL[64]; // its serial number in printable ASCII, "" when it cannot be read
};

// Makes TEXT printable ASCII: anything else, control characters among it, becomes '?'. Text from a
// board (a clone's serial number) reaches the terminal only so.
void PRINTABLE(char *TEXT);

// True for a board this tool can drive: an FT232R by its chip (bcdDevice 6.xx), with its own
// product ID or one a driver erased to 0000.
bool DRIVABLE(const BOARD *SEEN);
// What the chip is, by its bcdDevice and product ID: "FT232R", "FT2232H"...
const char *CHIPNAME(const BOARD *SEEN);
// The board as messages and the settings line name it: "FT232R, serial A10K2ZXY at bus 001 device 005".
void NAMEBOARD(const BOARD *SEEN, char *TEXT, size_t SIZE);

// A --board value is a serial number, d:BUS/DEVICE (lsusb's numbers) or a USB port path
// (BUS-PORT[.PORT]...); anything else is refused.
bool BOARDVALUE(const char *CHOSEN);

// The verdicts of CHOOSEBOARD that choose nothing.
inline constexpr int NOFTDI = -1;    // no FTDI device at all
inline constexpr int NOFT232R = -2;  // FTDI devices, none of them an FT232R, none chosen
inline constexpr int SEVERAL = -3;   // several FT232Rs fit, none chosen or the choice fits several
inline constexpr int NOTTHERE = -4;  // no device fits the choice
inline constexpr int NOTFT232R = -5; // the one device chosen is not an FT232R
inline constexpr int BADVALUE = -6;  // the --board value is none of the three forms

// The board to drive among the COUNT seen: its index, or a verdict above. CHOSEN is the --board
// value, nullptr for none: then the one FT232R plugged in, whatever other FTDI devices are there.
// A serial number that several boards share chooses none of them (SEVERAL).
int CHOOSEBOARD(const BOARD *SEEN, int COUNT, const char *CHOSEN);

// Says on stderr why VERDICT chose no board, and lists every FTDI device seen with what it is and,
// for each FT232R, the --board value that chooses it: its serial number where it is its own, else
// its port path.
void TELLBOARDS(int VERDICT, const BOARD *SEEN, int COUNT, const char *CHOSEN);
