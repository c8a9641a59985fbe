// SPDX-License-Identifier: GPL-2.0-or-later
// The FTDI chips studio2dump-ftdi meets, one row each: the one home of what the tool knows of them.
// The board choice, the back end, the udev rules (checked against it), the advice, the manual, the
// documents and the tests' models of the chips follow this table. Each fact names its source.
//
// Sources: FTDI's data sheets (DS_FT232R, DS_FT245R, DS_FT2232D, DS_FT2232H, DS_FT4232H,
// DS_FT232H, DS_FT231X, DS_FT240X, DS_FT230X) and application note AN232R-01 (bit-bang modes);
// FTDI's errata TN_120 (FT232R) and TN_121 (FT245R); libftdi 1.5's ftdi.c (ftdi_usb_open_dev's
// chip from bcdDevice, ftdi_to_clkbits, the H chips' 120 MHz clock); pyftdi's ftdi.py
// (BITBANG_BAUDRATE_RATIO_BASE 16 and _HIGH 5, its table of FIFO sizes); libsigrok's ftdi-la
// (samplerate_div 30 for the FT232R and FT232H, 20 for the FT2232H); avrdude's ft245r.c.
#pragma once

#include <cstdint>

// The fastest bit-bang clock any chip is driven at, bytes (pin updates) a second, at the fastest
// any source gives for the divisor each chip is then set to. Its one home is the build
// (CMakeLists.txt).
#if !defined(STUDIO2DUMP_BITBANGCLOCK)
#error "STUDIO2DUMP_BITBANGCLOCK comes from the build (CMakeLists.txt)"
#endif
inline constexpr int64_t BITBANGCLOCK = STUDIO2DUMP_BITBANGCLOCK;

// How the chip's baud rate follows the divisor the program sets: baud = BAUDBASE / divisor.
// libftdi's ftdi_to_clkbits: 48 MHz / 16 on the base chips, 120 MHz / 10 on the H chips.
inline constexpr int64_t BASEBAUD = 3000000, HIGHBAUD = 12000000;

// FTDI's USB vendor ID, which every chip of the table carries.
inline constexpr int FTDIVENDOR = 0x0403;

struct FTDICHIP {
	const char *NAME;
	// Where chips share a product ID and bcdDevice (the FT-X series; the FT232R and FT245R), the
	// start of FTDI's product string tells them apart; "" fits any.
	const char *PRODUCTSTRING;
	// nullptr for a chip the tool drives; else why it cannot: it has no synchronous bit-bang mode,
	// or fewer than eight bit-bang lines.
	const char *WHYNOT;
	const char *PINS;   // the board's pins that are bit-bang D0-D7, A's where there are channels
	const char *LEVELS; // what its pins drive and take, beside the adapter's 5 V 74HCT parts
	int64_t BAUDBASE;   // BASEBAUD or HIGHBAUD
	// The fastest bit-bang clock the sources give, in bytes a second times the divisor: base chips
	// 16 x baud (AN232R-01, pyftdi); H chips 5 x baud (pyftdi; libsigrok's 20 x the rate libftdi is
	// given for the FT2232H is the same), but the FT232H 7.5 x baud (libsigrok's 30 x the rate).
	int64_t CLOCKTIMESDIVISOR;
	int INTERFACES;   // channels, each its own USB interface: A, B, C, D
	int FROMPC, TOPC; // its buffers per channel, bytes (data sheets; pyftdi's table)
	uint16_t PRODUCT; // idProduct as FTDI ships it (vendor ID 0403)
	uint8_t FAMILY;   // bcdDevice's high byte, the chip as libftdi tells it (ftdi_usb_open_dev)
	bool ERASABLE;    // clones of it are met with their product ID erased to 0000 by a driver
	bool HIGHSPEED;   // USB high speed: 512-byte packets on a high-speed port, 64 on a full-speed one
	// FTDI's bit-bang timing erratum: the divided clock is not kept in step with the USB clock, so
	// a level's first clock may be cut to nothing (TN_120, TN_121).
	bool ERRATUM;
};

inline constexpr const char RPINS[] = "TXD, RXD, RTS#, CTS#, DTR#, DSR#, DCD#, RI#";
inline constexpr const char RLEVELS[] =
	"VCCIO 1.8-5.25 V (DS_FT232R): strap the board's VCCIO to 5 V and its pins drive and take 5 V; at "
	"3.3 V, DATAIN needs a divider (2.2k over 3.3k)";
inline constexpr const char HLEVELS[] =
	"3.3 V outputs, which a 74HCT input takes as high (2.0 V); 5 V tolerant inputs (data sheet), so "
	"DATAIN needs no divider";

inline constexpr FTDICHIP CHIPS[] = {
	{.NAME = "FT232AM",
	 .PRODUCTSTRING = "",
	 .WHYNOT = "it has no bit-bang mode at all",
	 .PINS = "",
	 .LEVELS = "",
	 .BAUDBASE = BASEBAUD,
	 .CLOCKTIMESDIVISOR = 16 * BASEBAUD,
	 .INTERFACES = 1,
	 .FROMPC = 128,
	 .TOPC = 128,
	 .PRODUCT = 0x6001,
	 .FAMILY = 0x02,
	 .ERASABLE = false,
	 .HIGHSPEED = false,
	 .ERRATUM = false},
	{.NAME = "FT232BM",
	 .PRODUCTSTRING = "",
	 .WHYNOT = "its bit-bang mode is asynchronous only, which cannot pace a read",
	 .PINS = "",
	 .LEVELS = "",
	 .BAUDBASE = BASEBAUD,
	 .CLOCKTIMESDIVISOR = 16 * BASEBAUD,
	 .INTERFACES = 1,
	 .FROMPC = 384,
	 .TOPC = 128,
	 .PRODUCT = 0x6001,
	 .FAMILY = 0x04,
	 .ERASABLE = false,
	 .HIGHSPEED = false,
	 .ERRATUM = false},
	{.NAME = "FT245R",
	 .PRODUCTSTRING = "FT245R",
	 .WHYNOT = nullptr,
	 .PINS = "D0-D7",
	 .LEVELS = RLEVELS,
	 .BAUDBASE = BASEBAUD,
	 .CLOCKTIMESDIVISOR = 16 * BASEBAUD,
	 .INTERFACES = 1,
	 .FROMPC = 128,
	 .TOPC = 256,
	 .PRODUCT = 0x6001,
	 .FAMILY = 0x06,
	 .ERASABLE = false,
	 .HIGHSPEED = false,
	 .ERRATUM = true},
	{.NAME = "FT232R",
	 .PRODUCTSTRING = "",
	 .WHYNOT = nullptr,
	 .PINS = RPINS,
	 .LEVELS = RLEVELS,
	 .BAUDBASE = BASEBAUD,
	 .CLOCKTIMESDIVISOR = 16 * BASEBAUD,
	 .INTERFACES = 1,
	 .FROMPC = 128,
	 .TOPC = 256,
	 .PRODUCT = 0x6001,
	 .FAMILY = 0x06,
	 .ERASABLE = true,
	 .HIGHSPEED = false,
	 .ERRATUM = true},
	{.NAME = "FT2232C/D",
	 .PRODUCTSTRING = "",
	 .WHYNOT = nullptr,
	 .PINS = "ADBUS0-7 (channel B: BDBUS0-7)",
	 .LEVELS = "VCCIOA/B 3.3 or 5 V (DS_FT2232D): strap the channel's VCCIO to 5 V; at 3.3 V, DATAIN needs a "
		   "divider (2.2k over 3.3k)",
	 .BAUDBASE = BASEBAUD,
	 .CLOCKTIMESDIVISOR = 16 * BASEBAUD,
	 .INTERFACES = 2,
	 .FROMPC = 384,
	 .TOPC = 128,
	 .PRODUCT = 0x6010,
	 .FAMILY = 0x05,
	 .ERASABLE = false,
	 .HIGHSPEED = false,
	 .ERRATUM = false},
	{.NAME = "FT2232H",
	 .PRODUCTSTRING = "",
	 .WHYNOT = nullptr,
	 .PINS = "ADBUS0-7 (channel B: BDBUS0-7)",
	 .LEVELS = HLEVELS,
	 .BAUDBASE = HIGHBAUD,
	 .CLOCKTIMESDIVISOR = 5 * HIGHBAUD,
	 .INTERFACES = 2,
	 .FROMPC = 4096,
	 .TOPC = 4096,
	 .PRODUCT = 0x6010,
	 .FAMILY = 0x07,
	 .ERASABLE = false,
	 .HIGHSPEED = true,
	 .ERRATUM = false},
	{.NAME = "FT4232H",
	 .PRODUCTSTRING = "",
	 .WHYNOT = nullptr,
	 .PINS = "ADBUS0-7 (B, C, D: BDBUS0-7, CDBUS0-7, DDBUS0-7)",
	 .LEVELS = HLEVELS,
	 .BAUDBASE = HIGHBAUD,
	 .CLOCKTIMESDIVISOR = 5 * HIGHBAUD,
	 .INTERFACES = 4,
	 .FROMPC = 2048,
	 .TOPC = 2048,
	 .PRODUCT = 0x6011,
	 .FAMILY = 0x08,
	 .ERASABLE = false,
	 .HIGHSPEED = true,
	 .ERRATUM = false},
	{.NAME = "FT232H",
	 .PRODUCTSTRING = "",
	 .WHYNOT = nullptr,
	 .PINS = "ADBUS0-7",
	 .LEVELS = HLEVELS,
	 .BAUDBASE = HIGHBAUD,
	 .CLOCKTIMESDIVISOR = 15 * HIGHBAUD / 2,
	 .INTERFACES = 1,
	 .FROMPC = 1024,
	 .TOPC = 1024,
	 .PRODUCT = 0x6014,
	 .FAMILY = 0x09,
	 .ERASABLE = false,
	 .HIGHSPEED = true,
	 .ERRATUM = false},
	{.NAME = "FT231X",
	 .PRODUCTSTRING = "FT231X",
	 .WHYNOT = nullptr,
	 .PINS = RPINS,
	 .LEVELS = "3.3 V outputs, which a 74HCT input takes as high; 5 V tolerant inputs (DS_FT231X), so DATAIN needs "
		   "no "
		   "divider",
	 .BAUDBASE = BASEBAUD,
	 .CLOCKTIMESDIVISOR = 16 * BASEBAUD,
	 .INTERFACES = 1,
	 .FROMPC = 512,
	 .TOPC = 512,
	 .PRODUCT = 0x6015,
	 .FAMILY = 0x10,
	 .ERASABLE = false,
	 .HIGHSPEED = false,
	 .ERRATUM = false},
	{.NAME = "FT240X",
	 .PRODUCTSTRING = "FT240X",
	 .WHYNOT = nullptr,
	 .PINS = "D0-D7",
	 .LEVELS = "3.3 V outputs, which a 74HCT input takes as high; 5 V tolerant inputs (DS_FT240X)",
	 .BAUDBASE = BASEBAUD,
	 .CLOCKTIMESDIVISOR = 16 * BASEBAUD,
	 .INTERFACES = 1,
	 .FROMPC = 512,
	 .TOPC = 512,
	 .PRODUCT = 0x6015,
	 .FAMILY = 0x10,
	 .ERASABLE = false,
	 .HIGHSPEED = false,
	 .ERRATUM = false},
	{.NAME = "FT230X",
	 .PRODUCTSTRING = "FT230X",
	 .WHYNOT = "it has four bit-bang lines (TXD, RXD, RTS#, CTS#), and the adapter needs seven",
	 .PINS = "",
	 .LEVELS = "",
	 .BAUDBASE = BASEBAUD,
	 .CLOCKTIMESDIVISOR = 16 * BASEBAUD,
	 .INTERFACES = 1,
	 .FROMPC = 512,
	 .TOPC = 512,
	 .PRODUCT = 0x6015,
	 .FAMILY = 0x10,
	 .ERASABLE = false,
	 .HIGHSPEED = false,
	 .ERRATUM = false},
	{.NAME = "FT234XD",
	 .PRODUCTSTRING = "FT234X",
	 .WHYNOT = "it has four bit-bang lines (TXD, RXD, RTS#, CTS#), and the adapter needs seven",
	 .PINS = "",
	 .LEVELS = "",
	 .BAUDBASE = BASEBAUD,
	 .CLOCKTIMESDIVISOR = 16 * BASEBAUD,
	 .INTERFACES = 1,
	 .FROMPC = 512,
	 .TOPC = 512,
	 .PRODUCT = 0x6015,
	 .FAMILY = 0x10,
	 .ERASABLE = false,
	 .HIGHSPEED = false,
	 .ERRATUM = false},
	// Any other FT-X chip (FT200XD, FT201X, FT220X, FT221X, or one whose product string was changed):
	// which lines it has cannot be told, so it is not driven.
	{.NAME = "FT-X series chip",
	 .PRODUCTSTRING = "",
	 .WHYNOT = "its product string does not say which FT-X chip it is; the FT231X and FT240X can be used",
	 .PINS = "",
	 .LEVELS = "",
	 .BAUDBASE = BASEBAUD,
	 .CLOCKTIMESDIVISOR = 16 * BASEBAUD,
	 .INTERFACES = 1,
	 .FROMPC = 512,
	 .TOPC = 512,
	 .PRODUCT = 0x6015,
	 .FAMILY = 0x10,
	 .ERASABLE = false,
	 .HIGHSPEED = false,
	 .ERRATUM = false},
};
inline constexpr int CHIPCOUNT = sizeof CHIPS / sizeof CHIPS[0];

// The clock each chip is driven at for a pause of WIRETIME nanoseconds: the one whose clock, at
// the fastest the sources give for its divisor, is nearest the pause and not shorter, so that a
// level takes the fewest bytes (one, and one more where the erratum cuts the first short); never
// faster than BITBANGCLOCK, and for a pause longer than DIVISORMOST allows in one clock, in as many
// clocks as it takes. Below DIVISORMOST libftdi sets an H chip from its 120 MHz clock (as
// ftdi_convert_baudrate does above 732 baud), and the rate it is given stays within a sixteenth
// of the divisor's.
inline constexpr int64_t DIVISORMOST = 4096;
constexpr int64_t CHIPDIVISOR(const FTDICHIP &CHIP, int64_t WIRETIME)
{
	int64_t LEAST = CHIP.CLOCKTIMESDIVISOR / BITBANGCLOCK;
	// The divisor whose one clock is the pause, and the clocks it takes when that is too slow.
	int64_t ONECLOCK = (WIRETIME * CHIP.CLOCKTIMESDIVISOR + 999999999) / 1000000000;
	int64_t CLOCKS = (ONECLOCK + DIVISORMOST - 1) / DIVISORMOST;
	int64_t DIVISOR = (ONECLOCK + CLOCKS - 1) / CLOCKS;
	return DIVISOR > LEAST ? DIVISOR : LEAST;
}
// The rate libftdi is given for it: libftdi asks the chip for four times that baud rate in
// bit-bang mode. Rounded down, so that the divisor it makes is never smaller.
constexpr int CHIPRATE(const FTDICHIP &CHIP, int64_t WIRETIME)
{
	return static_cast<int>(CHIP.BAUDBASE / CHIPDIVISOR(CHIP, WIRETIME) / 4);
}
// The divisor libftdi makes of that rate, in eighths (ftdi_to_clkbits: sixteenths, rounded to the
// nearest eighth).
constexpr int64_t CHIPEIGHTHS(const FTDICHIP &CHIP, int64_t WIRETIME)
{
	int64_t SIXTEENTHS = CHIP.BAUDBASE * 16 / (int64_t{4} * CHIPRATE(CHIP, WIRETIME));
	return SIXTEENTHS & 1 ? SIXTEENTHS / 2 + 1 : SIXTEENTHS / 2;
}
// One clock at the fastest the sources give for that divisor, in picoseconds, rounded down.
constexpr int64_t CHIPTICKPS(const FTDICHIP &CHIP, int64_t WIRETIME)
{
	return CHIPEIGHTHS(CHIP, WIRETIME) * 125000000000 / CHIP.CLOCKTIMESDIVISOR;
}
// The clocks a level is counted in: where the erratum applies, a level's first clock is taken as
// cut to nothing, so the idle bytes after it make up the whole pause; elsewhere the byte that
// changes a line stands its whole clock too. The idle bytes of one pause follow.
constexpr int CHIPCLOCKS(const FTDICHIP &CHIP, int64_t WIRETIME)
{
	int64_t CLOCKSTIMES = CHIPEIGHTHS(CHIP, WIRETIME) * 1000000000; // over 8 x CLOCKTIMESDIVISOR
	return static_cast<int>((WIRETIME * 8 * CHIP.CLOCKTIMESDIVISOR + CLOCKSTIMES - 1) / CLOCKSTIMES);
}
constexpr int CHIPIDLEBYTES(const FTDICHIP &CHIP, int64_t WIRETIME)
{
	return CHIP.ERRATUM ? CHIPCLOCKS(CHIP, WIRETIME) : CHIPCLOCKS(CHIP, WIRETIME) - 1;
}
// What each level gets on the wire at the least, in nanoseconds: WIRETIME, rounded up to those
// clocks.
constexpr long CHIPPAUSE(const FTDICHIP &CHIP, int64_t WIRETIME)
{
	return static_cast<long>(CHIPCLOCKS(CHIP, WIRETIME) * CHIPEIGHTHS(CHIP, WIRETIME) * 1000000000 /
				 (8 * CHIP.CLOCKTIMESDIVISOR));
}
// The clock, bytes a second, at the fastest, rounded down.
constexpr long CHIPCLOCK(const FTDICHIP &CHIP, int64_t WIRETIME)
{
	return static_cast<long>(CHIP.CLOCKTIMESDIVISOR * 8 / CHIPEIGHTHS(CHIP, WIRETIME));
}

// The row of the chip a device is, by its product ID, bcdDevice and product string (nullptr when it
// cannot be read), or nullptr for a chip not in the table. A product ID erased to 0000 fits only a
// chip whose clones are met so.
const FTDICHIP *CHIPOF(uint16_t PRODUCT, uint16_t RELEASE, const char *PRODUCTSTRING);
