// SPDX-License-Identifier: GPL-2.0-or-later
// The choice of the FTDI board to drive, from the devices seen and the --board value alone.
#include <gtest/gtest.h>

#include <fnmatch.h>
#include <fstream>
#include <map>

#include "boards.h"
#include "chipsettings.h"
#include "text.h"

namespace
{

BOARD board(const char *serial, const char *place, uint16_t product = 0x6001, uint16_t release = 0x0600,
	    const char *productString = "", uint8_t held = 0)
{
	BOARD seen = {};
	seen.PRODUCT = product;
	seen.RELEASE = release;
	seen.CHIP = CHIPOF(product, release, productString);
	seen.HELD = held;
	seen.BUS = 1;
	seen.DEVICE = static_cast<unsigned>(place[2] - '0') + 10;
	snprintf(seen.PLACE, sizeof seen.PLACE, "%s", place);
	snprintf(seen.SERIAL, sizeof seen.SERIAL, "%s", serial);
	return seen;
}

const BOARD ft232r = board("FT0001", "1-1");
const BOARD other232r = board("FT0002", "1-2");
const BOARD twin = board("FT0001", "1-3.2");
const BOARD ft2232h = board("JTAG01", "1-4", 0x6010, 0x0700);
const BOARD ft232h = board("UART01", "1-5", 0x6014, 0x0900);
const BOARD ft232bm = board("OLD001", "1-6", 0x6001, 0x0400); // an older chip, the FT232R's product ID
const BOARD erased = board("A50285BI", "1-7", 0x0000, 0x0600);
const BOARD unread = board("", "1-8");
const BOARD ft230x = board("FX0001", "1-9", 0x6015, 0x1000, "FT230X Basic UART");
const BOARD ft231x = board("FX0002", "1-9", 0x6015, 0x1000, "FT231X USB UART");
const BOARD heldA = board("JTAG02", "1-4", 0x6010, 0x0700, "", 1);

// A value refused as it is read, before any board is looked at.
constexpr int REFUSED = -100;

// CHOOSEBOARD on the --board value CHOSEN as the option reads it (nullptr: none given).
int choose(const BOARD *seen, int count, const char *chosen, int *channel)
{
	BOARDCHOICE choice;
	if (chosen != nullptr && !PARSEBOARD(chosen, &choice))
		return REFUSED;
	return CHOOSEBOARD(seen, count, chosen != nullptr ? &choice : nullptr, channel);
}

TEST(Boards, TheOneToDrive)
{
	struct Case {
		const char *name;
		std::vector<BOARD> seen;
		const char *chosen;
		int verdict; // the index chosen, or the verdict
	} cases[] = {
		{"none", {}, nullptr, NOFTDI},
		{"one FT232R", {ft232r}, nullptr, 0},
		{"one FT232R among FTDI devices it cannot drive", {ft232bm, ft232r, ft230x}, nullptr, 1},
		{"an FT232BM alone, with the FT232R's product ID", {ft232bm}, nullptr, NODRIVABLE},
		{"an FT232H alone", {ft232h}, nullptr, 0},
		{"an FT2232H alone: channel A", {ft2232h}, nullptr, 0},
		{"an FT231X alone", {ft231x}, nullptr, 0},
		{"an FT230X alone: four lines", {ft230x}, nullptr, NODRIVABLE},
		{"an FT-X chip that does not say which",
		 {board("FX0003", "1-9", 0x6015, 0x1000, "")},
		 nullptr,
		 NODRIVABLE},
		{"other FTDI devices only", {ft232bm, ft230x}, nullptr, NODRIVABLE},
		{"two boards the tool drives", {ft2232h, ft232h}, nullptr, SEVERAL},
		// Only the FT232R's clones are met with the product ID erased.
		{"an FT232H whose product ID reads 0000",
		 {board("UART02", "1-5", 0x0000, 0x0900)},
		 nullptr,
		 NODRIVABLE},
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
		{"a serial number shared with a device it cannot drive",
		 {board("OLD001", "1-1"), ft232bm},
		 "OLD001",
		 0},
		{"a serial number not there", {ft232r}, "FT0009", NOTTHERE},
		{"a port path not there", {ft232r}, "2-1", NOTTHERE},
		{"lsusb's numbers not there", {ft232r}, "d:1/99", NOTTHERE},
		{"the one chosen cannot be driven", {ft232r, ft232bm}, "OLD001", NOTDRIVABLE},
		{"a channel of one that has one", {ft232r}, "FT0001:B", NOCHANNEL},
		{"channel A named", {ft232r}, "FT0001:A", 0},
		{"channel B named, by port path", {ft232r, ft2232h}, "1-4:B", 1},
		{"channel D of an FT2232H", {ft2232h}, "JTAG01:D", NOCHANNEL},
		// A held, one channel left: that one; A held and named, or several left: none.
		{"channel A held by another program, none named: B, the one left", {heldA}, nullptr, 0},
		{"channel A held, A named", {heldA}, "JTAG02:A", HELDBUSY},
		{"channel A of an FT4232H held, three left",
		 {board("QUAD01", "1-4", 0x6011, 0x0800, "", 1)},
		 nullptr,
		 HELDBUSY},
		{"no serial number, chosen by one", {unread}, "FT0001", NOTTHERE},
		{"no serial number, chosen by port path", {ft232r, unread}, "1-8", 1},
		{"a value of no form", {ft232r}, "d:1", REFUSED},
	};
	for (const Case &c : cases) {
		int channel = -1;
		EXPECT_EQ(choose(c.seen.data(), static_cast<int>(c.seen.size()), c.chosen, &channel), c.verdict)
			<< c.name;
	}
}

// The channel a choice lands on: the one named, else A.
TEST(Boards, TheChannelChosen)
{
	struct Case {
		const char *chosen;
		int channel;
	} cases[] = {{nullptr, 0}, {"JTAG02", 0}, {"JTAG02:B", 1}, {"JTAG02:b", 1}, {"1-4:B", 1}, {"d:1/14:B", 1}};
	const BOARD heldB = board("JTAG02", "1-4", 0x6010, 0x0700, "", 2);
	for (const Case &c : cases) {
		int channel = -1;
		BOARD free = heldB;
		free.HELD = 0;
		EXPECT_EQ(choose(&free, 1, c.chosen, &channel), 0) << (c.chosen ? c.chosen : "none");
		EXPECT_EQ(channel, c.channel) << (c.chosen ? c.chosen : "none");
	}
	// B held by another program, A still the user's; A held, B the one left.
	int channel = -1;
	EXPECT_EQ(choose(&heldB, 1, "JTAG02:A", &channel), 0);
	EXPECT_EQ(choose(&heldB, 1, "JTAG02:B", &channel), HELDBUSY);
	const BOARD heldA = board("JTAG02", "1-4", 0x6010, 0x0700, "", 1);
	for (const char *chosen : {static_cast<const char *>(nullptr), "JTAG02", "1-4"}) {
		channel = -1;
		EXPECT_EQ(choose(&heldA, 1, chosen, &channel), 0) << (chosen ? chosen : "none");
		EXPECT_EQ(channel, 1) << (chosen ? chosen : "none");
	}
}

// Each chip by its IDs and product string, as CHIPOF tells it; and what the table says of it.
TEST(Boards, TheChipsByTheirIds)
{
	struct Case {
		uint16_t product, release;
		const char *productString;
		const char *chip; // nullptr: none of the table
		bool drivable;
	} cases[] = {
		{0x6001, 0x0600, "FT232R USB UART", "FT232R", true},
		{0x6001, 0x0600, "FT245R USB FIFO", "FT245R", true},
		{0x6001, 0x0600, nullptr, "FT232R", true},
		{0x0000, 0x0600, "", "FT232R", true},
		{0x6001, 0x0400, "", "FT232BM", false},
		{0x6001, 0x0200, "", "FT232AM", false},
		{0x6010, 0x0500, "Dual RS232", "FT2232C/D", true},
		{0x6010, 0x0700, "Dual RS232-HS", "FT2232H", true},
		{0x6011, 0x0800, "Quad RS232-HS", "FT4232H", true},
		{0x6014, 0x0900, "Single RS232-HS", "FT232H", true},
		{0x6015, 0x1000, "FT231X USB UART", "FT231X", true},
		{0x6015, 0x1000, "FT240X USB FIFO", "FT240X", true},
		{0x6015, 0x1000, "FT230X Basic UART", "FT230X", false},
		{0x6015, 0x1000, "FT234XD", "FT234XD", false},
		{0x6015, 0x1000, "My own cable", "FT-X series chip", false},
		{0x0000, 0x1000, "FT231X USB UART", nullptr, false},
		{0x6010, 0x0600, "", nullptr, false},
		{0x6001, 0x2800, "", nullptr, false},
	};
	for (const Case &c : cases) {
		const FTDICHIP *chip = CHIPOF(c.product, c.release, c.productString);
		std::string name = std::to_string(c.product) + "/" + std::to_string(c.release);
		if (c.chip == nullptr) {
			EXPECT_EQ(chip, nullptr) << name;
			continue;
		}
		ASSERT_NE(chip, nullptr) << name;
		EXPECT_STREQ(chip->NAME, c.chip) << name;
		EXPECT_EQ(chip->WHYNOT == nullptr, c.drivable) << name;
	}
	// Every chip the tool drives: wiring and levels to tell the user, and for every pause a build
	// may set, a clock no faster than 1 MHz that holds each level at least the pause, in as few
	// clocks as the slowest divisor allows.
	for (const FTDICHIP &chip : CHIPS) {
		if (chip.WHYNOT != nullptr)
			continue;
		EXPECT_NE(chip.PINS[0], '\0') << chip.NAME;
		EXPECT_NE(chip.LEVELS[0], '\0') << chip.NAME;
		for (long pause = 1; pause <= 1000000; pause += pause < 5000 ? 1 : 997) {
			int64_t tick = CHIPTICKPS(chip, pause);
			ASSERT_GE(CHIPPAUSE(chip, pause), pause) << chip.NAME << " at " << pause;
			ASSERT_GE(tick, 1000000) << chip.NAME << " at " << pause << ": faster than 1 MHz";
			ASSERT_GE(CHIPEIGHTHS(chip, pause), 8 * CHIPDIVISOR(chip, pause))
				<< chip.NAME << " at " << pause;
			// One clock a level where the divisor reaches (the erratum's one more), else the fewest.
			int64_t oneClock = (pause * chip.CLOCKTIMESDIVISOR + 999999999) / 1000000000;
			int least = static_cast<int>((oneClock + DIVISORMOST - 1) / DIVISORMOST);
			if (pause > 1000) {
				ASSERT_EQ(CHIPCLOCKS(chip, pause), least) << chip.NAME << " at " << pause;
			}
		}
	}
}

// The clock and the pause of a few chips and pauses, worked out by hand from libftdi's rounding
// (ftdi_to_clkbits) and each chip's fastest clock for its divisor.
TEST(Boards, EachChipsClockForAPause)
{
	struct Case {
		const char *chip;
		long pause;
		int rate;      // given to libftdi
		long eighths;  // the divisor it sets
		int idleBytes; // after each change
		long wire;     // what a level gets at the least, ns
		long clock;    // Hz, at the fastest
	} cases[] = {
		{"FT232R", 2000, 7812, 768, 1, 2000, 500000},     // one clock and the erratum's
		{"FT232R", 1000, 15625, 384, 1, 1000, 1000000},   // the fastest clock
		{"FT232R", 1, 15625, 384, 1, 1000, 1000000},      // never faster than 1 MHz
		{"FT2232H", 2000, 25000, 960, 0, 2000, 500000},   // one clock, no erratum
		{"FT2232C/D", 1500, 10416, 576, 0, 1500, 666666}, // 72, from 72.004
		{"FT232H", 2000, 16666, 1440, 0, 2000, 500000},
		{"FT232H", 1001, 32967, 728, 0, 1011, 989010},
		// Longer than the slowest divisor takes in one clock: the fewest clocks of it.
		{"FT232R", 250000, 187, 32086, 3, 250671, 11967},
		{"FT232R", 1000000, 187, 32086, 12, 1002687, 11967},
		{"FT4232H", 1000000, 750, 32000, 14, 1000000, 15000},
	};
	for (const Case &c : cases) {
		const FTDICHIP &chip = *chipNamed(c.chip);
		std::string name = std::string(c.chip) + " at " + std::to_string(c.pause) + " ns";
		EXPECT_EQ(CHIPRATE(chip, c.pause), c.rate) << name;
		EXPECT_EQ(CHIPEIGHTHS(chip, c.pause), c.eighths) << name;
		EXPECT_EQ(CHIPIDLEBYTES(chip, c.pause), c.idleBytes) << name;
		EXPECT_EQ(CHIPPAUSE(chip, c.pause), c.wire) << name;
		EXPECT_EQ(CHIPCLOCK(chip, c.pause), c.clock) << name;
	}
}

// The udev rules that name the boards, held to the chip table: a device of each row (its IDs, its
// product string, an FT232R clone's erased product ID) is named by them exactly when the tool drives
// it, and an ID the table has no row for is named by none.
TEST(Boards, TheUdevRulesNameTheChipsTheToolDrivesAndNothingElse)
{
	std::ifstream file(UDEV_RULES);
	ASSERT_TRUE(file) << UDEV_RULES;
	std::vector<std::map<std::string, std::string>> rules;
	for (std::string line; std::getline(file, line);) {
		if (line.empty() || line[0] == '#')
			continue;
		// Each ATTR{NAME}=="PATTERN" of the line.
		std::map<std::string, std::string> rule;
		for (size_t at = 0; (at = line.find("ATTR{", at)) != std::string::npos;) {
			size_t close = line.find("}==\"", at), end = line.find('"', close + 4);
			ASSERT_NE(end, std::string::npos) << line;
			rule[line.substr(at + 5, close - at - 5)] = line.substr(close + 4, end - close - 4);
			at = end;
		}
		EXPECT_EQ(rule["idVendor"], "0403") << line;
		EXPECT_NE(line.find("ENV{ID_STUDIO2DUMP_FTDI}=\"1\""), std::string::npos) << line;
		rules.push_back(rule);
	}
	auto named = [&](uint16_t product, uint16_t release, const std::string &productString) {
		char id[8], bcd[8];
		snprintf(id, sizeof id, "%04x", product);
		snprintf(bcd, sizeof bcd, "%04x", release);
		std::map<std::string, std::string> device = {
			{"idVendor", "0403"}, {"idProduct", id}, {"bcdDevice", bcd}, {"product", productString}};
		for (const auto &rule : rules) {
			bool all = true;
			for (const auto &[attribute, pattern] : rule)
				all = all && fnmatch(pattern.c_str(), device[attribute].c_str(), 0) == 0;
			if (all)
				return true;
		}
		return false;
	};
	for (const FTDICHIP &chip : CHIPS) {
		std::string productString = std::string(chip.PRODUCTSTRING) + " USB device";
		uint16_t release = static_cast<uint16_t>(chip.FAMILY << 8);
		bool drives = CHIPOF(chip.PRODUCT, release, productString.c_str()) == &chip && chip.WHYNOT == nullptr;
		if (CHIPOF(chip.PRODUCT, release, productString.c_str()) != &chip)
			continue; // a row another row's string stands before (none today)
		EXPECT_EQ(named(chip.PRODUCT, release, productString), drives) << chip.NAME;
		const FTDICHIP *erased = CHIPOF(0x0000, release, productString.c_str());
		EXPECT_EQ(named(0x0000, release, productString), erased != nullptr && erased->WHYNOT == nullptr)
			<< chip.NAME << " with its product ID erased";
	}
	for (uint16_t product : std::vector<uint16_t>{0x6001, 0x6010, 0x6011, 0x6014, 0x6015, 0x0000, 0x6006})
		for (uint16_t release = 0x0000; release < 0x2000; release = static_cast<uint16_t>(release + 0x100)) {
			const FTDICHIP *chip = CHIPOF(product, release, "");
			EXPECT_EQ(named(product, release, ""), chip != nullptr && chip->WHYNOT == nullptr)
				<< std::hex << product << "/" << release;
		}
}

// The documents that list the chips, held to the table: each chip on a row with its USB ID, and
// either the pins the program drives or why it is refused.
TEST(Boards, TheDocumentsListEveryChip)
{
	for (const char *path : {USB_DOC, FTDI_MAN}) {
		std::ifstream file(path);
		ASSERT_TRUE(file) << path;
		std::vector<std::string> lines;
		// troff's hyphens as text.
		for (std::string line; std::getline(file, line);) {
			for (size_t at; (at = line.find("\\-")) != std::string::npos;)
				line.erase(at, 1);
			lines.push_back(line);
		}
		for (const FTDICHIP &chip : CHIPS) {
			char id[16];
			snprintf(id, sizeof id, "0403:%04x", chip.PRODUCT);
			std::string what = chip.WHYNOT == nullptr ? chip.PINS : "refused";
			// A table's row, or a manual page's entry: the name first, with the ID, then what it
			// does on that line or the next.
			bool listed = false;
			for (size_t i = 0; i < lines.size(); i++) {
				const std::string &line = lines[i];
				std::string first = line.substr(0, line.find_first_of("|,", 2));
				if (first.find(chip.NAME) == std::string::npos || line.find(id) == std::string::npos)
					continue;
				std::string entry = line + (i + 1 < lines.size() ? lines[i + 1] : "");
				listed = listed ||
					 (chip.WHYNOT != nullptr
						  ? entry.find(what) != std::string::npos
						  : entry.find("| " + what + " |") != std::string::npos ||
							    entry.find("on " + what + ";") != std::string::npos);
			}
			EXPECT_TRUE(listed)
				<< path << ": no row for " << chip.NAME << " with " << id << " and " << what;
		}
	}
}

// Each chip's fastest bit-bang clock and its erratum as the sources give them, written out here
// rather than read from the chip table (the fakes read that table, so a wrong row would pass
// every other test): the clock in bytes a second times the divisor the program sets.
//   base chips: 16 x the baud rate of 48 MHz / 16 / divisor (AN232R-01; libftdi's ftdi_to_clkbits);
//   FT2232H, FT4232H: 5 x the baud rate of 120 MHz / 10 / divisor (pyftdi; libsigrok's ftdi-la);
//   FT232H: 7.5 x that baud rate (libsigrok's ftdi-la, 30 x the rate libftdi is given);
//   the erratum: FT232R (TN_120) and FT245R (TN_121) alone.
TEST(Boards, EachChipsClockAndErratumAreTheSources)
{
	const struct {
		const char *name;
		long clockTimesDivisor;
		bool erratum;
	} sources[] = {
		{"FT232R", 48000000, true},   {"FT245R", 48000000, true},  {"FT2232C/D", 48000000, false},
		{"FT231X", 48000000, false},  {"FT240X", 48000000, false}, {"FT2232H", 60000000, false},
		{"FT4232H", 60000000, false}, {"FT232H", 90000000, false},
	};
	int drivable = 0;
	for (const FTDICHIP &chip : CHIPS)
		drivable += chip.WHYNOT == nullptr ? 1 : 0;
	EXPECT_EQ(drivable, static_cast<int>(std::size(sources))) << "a chip the tool drives has no row here";
	for (const auto &source : sources) {
		const FTDICHIP *chip = nullptr;
		for (const FTDICHIP &c : CHIPS)
			chip = std::string(c.NAME) == source.name ? &c : chip;
		ASSERT_NE(chip, nullptr) << source.name;
		EXPECT_EQ(chip->WHYNOT, nullptr) << source.name;
		EXPECT_EQ(chip->CLOCKTIMESDIVISOR, source.clockTimesDivisor) << source.name;
		EXPECT_EQ(chip->ERRATUM, source.erratum) << source.name;
	}
}

TEST(Boards, TheFormsOfABoardValue)
{
	BOARDCHOICE choice;
	for (const char *value : {"FT0001", "A50285BI", "1-1", "1-1.4", "3-10.2.1", "d:1/5", "d:001/005", "FT-1.2x",
				  "FT0001:B", "1-1.4:D", "d:1/5:A", "FT4ABC:b"})
		EXPECT_TRUE(PARSEBOARD(value, &choice)) << value;
	// A channel, or a port path, gone wrong is refused, not looked for as a serial number.
	for (const char *value :
	     {"",          "d:",        "d:1",       "d:1/",    "d:/5",  "d:1/5x",    "d:a/b", "d:99999/1",
	      "has space", "tab\there", "\x1b[2J",   "é",       "d:1:B", "d:1/5:E:B", ":",     ":A",
	      "FT4ABC:E",  "FT4ABC::A", "FT4ABC:AB", "FT4ABC:", "1-",    "1-1.",      "1-x"})
		EXPECT_FALSE(PARSEBOARD(value, &choice)) << value;
}

TEST(Boards, TextFromABoardIsPrintedAsPrintableAscii)
{
	// Controls, DEL and every byte above 0x7E, whether char is signed (x86) or not (ARM).
	char serial[] = "FT\x1b[2J\x07\xc3\xa9\x7f~\x80\xff ";
	PRINTABLE(serial);
	EXPECT_STREQ(serial, "FT?[2J????~?? ");
}

} // namespace
