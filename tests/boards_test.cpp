// SPDX-License-Identifier: GPL-2.0-or-later
// The choice of the FTDI board to drive, from the devices seen and the --board value alone.
#include <gtest/gtest.h>

#include "boards.h"

namespace
{

// Builds made-up board records in memory and holds three functions to them, so no USB device is
// needed. CHOOSEBOARD gets a list of records and the --board value, or null for none, and must
// return an index or a verdict. BOARDVALUE judges the form of a value with no list at hand, and
// PRINTABLE rewrites a board's text in place.
BOARD board(const char *serial, const char *place, uint16_t product = 0x6001, uint16_t release = 0x0600)
{
	BOARD seen = {};
	seen.PRODUCT = product;
	seen.RELEASE = release;
	seen.BUS = 1;
	// From the third character of the place alone, which must be a digit: "1-2" gives 12, the
	// number d:1/12 asks for. 1-1, 1-1.4 and 1-10 all give 11.
	seen.DEVICE = static_cast<unsigned>(place[2] - '0') + 10;
	snprintf(seen.PLACE, sizeof seen.PLACE, "%s", place);
	snprintf(seen.SERIAL, sizeof seen.SERIAL, "%s", serial);
	return seen;
}

const BOARD ft232r = board("FT0001", "1-1");
const BOARD other232r = board("FT0002", "1-2");
// Shares ft232r's serial number, so that only the place tells the two apart.
const BOARD twin = board("FT0001", "1-3.2");
const BOARD ft2232h = board("JTAG01", "1-4", 0x6010, 0x0700);
const BOARD ft232h = board("UART01", "1-5", 0x6014, 0x0900);
const BOARD ft232bm = board("OLD001", "1-6", 0x6001, 0x0400); // an older chip, the FT232R's product ID
// With product ID 0 it can be known only by its release, the FT232R's 0x0600; ft232bm is the
// reverse.
const BOARD erased = board("A50285BI", "1-7", 0x0000, 0x0600);
const BOARD unread = board("", "1-8");

TEST(Boards, TheOneToDrive)
{
	struct Case {
		const char *name;
		std::vector<BOARD> seen;
		const char *chosen;
		// Both share one int, so a verdict must never equal an index.
		int verdict; // the index chosen, or the verdict
	} cases[] = {
		{"none", {}, nullptr, NOFTDI},
		{"one FT232R", {ft232r}, nullptr, 0},
		{"one FT232R among other FTDI devices", {ft2232h, ft232r, ft232h}, nullptr, 1},
		{"an FT232BM alone, with the FT232R's product ID", {ft232bm}, nullptr, NOFT232R},
		{"other FTDI devices only", {ft2232h, ft232h}, nullptr, NOFT232R},
		{"a clone whose product ID was erased", {erased}, nullptr, 0},
		{"two FT232Rs, none chosen", {ft232r, other232r}, nullptr, SEVERAL},
		{"by serial number", {ft232r, other232r}, "FT0002", 1},
		{"by lsusb's numbers", {ft232r, other232r}, "d:1/12", 1},
		{"by port path", {ft232r, other232r}, "1-2", 1},
		{"by a port path a level down", {ft232r, twin}, "1-3.2", 1},
		// A port path is a whole name: 1-1 is neither 1-1.4 (below it) nor 1-10.
		{"a port path that begins others'",
		 {board("FT0003", "1-1.4"), board("FT0004", "1-10")},
		 "1-1",
		 NOTTHERE},
		{"a port path among those it begins",
		 {board("FT0003", "1-1.4"), board("FT0004", "1-10"), ft232r},
		 "1-1",
		 2},
		{"twins, by their serial number", {ft232r, twin}, "FT0001", SEVERAL},
		{"a serial number shared with a device not an FT232R", {board("JTAG01", "1-1"), ft2232h}, "JTAG01", 0},
		{"a serial number not there", {ft232r}, "FT0009", NOTTHERE},
		{"a port path not there", {ft232r}, "2-1", NOTTHERE},
		{"lsusb's numbers not there", {ft232r}, "d:1/99", NOTTHERE},
		{"the one chosen is no FT232R", {ft232r, ft2232h}, "JTAG01", NOTFT232R},
		{"no serial number, chosen by one", {unread}, "FT0001", NOTTHERE},
		{"no serial number, chosen by port path", {ft232r, unread}, "1-8", 1},
		{"a value of no form", {ft232r}, "d:1", BADVALUE},
	};
	// An empty list's data() may be null: the count of 0 must be heeded first.
	for (const Case &c : cases)
		EXPECT_EQ(CHOOSEBOARD(c.seen.data(), static_cast<int>(c.seen.size()), c.chosen), c.verdict) << c.name;
}

TEST(Boards, TheFormsOfABoardValue)
{
	for (const char *value : {"FT0001", "A50285BI", "1-1", "1-1.4", "3-10.2.1", "d:1/5", "d:001/005", "FT-1.2x"})
		EXPECT_TRUE(BOARDVALUE(value)) << value;
	for (const char *value : {"", "d:", "d:1", "d:1/", "d:/5", "d:1/5x", "d:a/b", "d:99999/1", "has space",
				  "tab\there", "\x1b[2J", "é"})
		EXPECT_FALSE(BOARDVALUE(value)) << value;
}

TEST(Boards, TextFromABoardIsPrintedAsPrintableAscii)
{
	// An array, since PRINTABLE writes into it. Each byte outside printable ASCII becomes one '?':
	// ESC gives one, BEL and the two bytes of é give three.
	char serial[] = "FT\x1b[2J\x07\xc3\xa9";
	PRINTABLE(serial);
	EXPECT_STREQ(serial, "FT?[2J???");
}

} // namespace
