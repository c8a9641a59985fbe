// SPDX-License-Identifier: GPL-2.0-or-later
// --verify end to end: the cartridge read twice, a dirty contact seen; and the faults that repeat
// at every read, which only the dump's structure shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <linux/capability.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "e2e.h"
#include "port.h"
#include "testutil.h"

namespace
{

// A verified dump on the simulator: the cartridge read twice, stdout the run as ever, the verdict
// on stderr; a dirty contact (--dirty-contact BIT,FIRST,EVERY) makes the reads differ, and then
// nothing is saved and the status is 4. The reference is held against the dump only once the
// reads agree, so that a run that ends with 4 never says the image matches.
TEST(Verify, TheCartridgeReadTwice)
{
	const InputCase cases[] = {
		{.name = "a clean cartridge",
		 .program = sim,
		 .args = {"--verify", "game.bin"},
		 .status = 0,
		 .out = Out::RunMatch,
		 .err = {"studio2dump-sim: reading the cartridge again, to verify the dump\n",
			 "studio2dump-sim: read twice: all 1024 bytes agree\n",
			 "the image matches no known cartridge ROM\n"},
		 .image = Saved},
		{.name = "one bit misread once, in the first read",
		 .program = sim,
		 .args = {"--verify", "--dirty-contact", "2,100,0", "game.bin"},
		 .status = 4,
		 .out = Out::Run,
		 .err = {"the two reads differ at 1 of the 1024 addresses: the dump cannot be trusted, and was not "
			 "saved "
			 "(any earlier ROM.BIN is kept as it was)",
			 [] {
				 char line[60];
				 std::snprintf(line, sizeof line, "  $0464: 0x%02x, then 0x%02x (bit D2)\n",
					       game[0x64] ^ 0x04, game[0x64]);
				 return std::string(line);
			 }(),
			 "clean the cartridge's contacts"}},
		{.name = "one bit misread once, in the second read",
		 .program = sim,
		 .args = {"--verify", "--dirty-contact=7,1030,0", "game.bin"},
		 .status = 4,
		 .out = Out::Run,
		 .err = {"differ at 1 of the 1024 addresses", "  $0406: ", "(bit D7)"}},
		{.name = "a contact that misreads every 7th load",
		 .program = sim,
		 .args = {"--verify", "--dirty-contact", "6", "game.bin"},
		 .status = 4,
		 .out = Out::Run,
		 .err = {"  and ", "more\n", "Every difference is in data bit D6"}},
		{.name = "the same contact, read once: saved, and called unverified",
		 .program = sim,
		 .args = {"--dirty-contact", "6", "game.bin"},
		 .status = 0,
		 .out = Out::Run,
		 .err = {"read once, it is unverified: dump it again with --verify"},
		 .image = Unchecked},
		{.name = "a bit that is no data bit",
		 .program = sim,
		 .args = {"--verify", "--dirty-contact", "8", "game.bin"},
		 .status = 2,
		 .err = {"--dirty-contact takes a data bit 0 to 7", "usage: studio2dump-sim"}},
		{.name = "a dirty contact with something after its period",
		 .program = sim,
		 .args = {"--dirty-contact", "1,2,3x", "game.bin"},
		 .status = 2,
		 .err = {"not '1,2,3x'"}},
	};
	for (const InputCase &c : cases)
		check(c);
}

// Faults that repeat the same way on every read, planted in the simulated cartridge's lines: both
// reads of --verify agree, so only the dump's structure shows them. Each is named by its line, the
// match line never comes (TENNIS.BIN is the clean cartridge's first half), and the report gives no
// advice to read again.
TEST(Faults, ThatRepeatAreNamedByTheLine)
{
	const std::string once = "reading twice cannot catch such a fault";
	const InputCase cases[] = {
		{.name = "a data line stuck low, read twice",
		 .program = sim,
		 .args = {"--verify", "--stuck-line", "D5=0", "game.bin"},
		 .status = 0,
		 .out = Out::Run,
		 .err = {"studio2dump-sim: read twice: all 1024 bytes agree\n",
			 "studio2dump-sim: warning: the dump shows a fault that repeats the same way at every read",
			 "  data bit D5 reads 0 at every address: the cartridge's D5 line is stuck or open, or the ROM "
			 "never "
			 "sets that bit\n",
			 once, suspect, "the image matches no known cartridge ROM\n"},
		 .image = Unchecked},
		{.name = "a data line stuck high, read once",
		 .program = sim,
		 .args = {"--stuck-line=D0=1", "game.bin"},
		 .status = 0,
		 .out = Out::Run,
		 .err = {"  data bit D0 reads 1 at every address", "for the line named.\n",
			 "the image matches no known cartridge ROM\n"},
		 .image = Unchecked},
		{.name = "an address line stuck low",
		 .program = sim,
		 .args = {"--verify", "--stuck-line", "MA3=0", "game.bin"},
		 .status = 0,
		 .out = Out::Run,
		 .err = {"  address bit A3 (the cartridge's MA3) changes nothing", once, suspect},
		 .image = Unchecked},
		// MA0 carries A0 and, latched, A8: both are named.
		{.name = "an address line stuck high",
		 .program = sim,
		 .args = {"--stuck-line", "MA0=1", "game.bin"},
		 .status = 0,
		 .out = Out::Run,
		 .err = {"faults that repeat", "  address bit A0 (the cartridge's MA0) changes nothing",
			 "  address bit A8 (the cartridge's MA0, latched by TPA) changes nothing", suspect},
		 .image = Unchecked},
		{.name = "two address lines shorted",
		 .program = sim,
		 .args = {"--verify", "--stuck-line", "MA6=MA4", "game.bin"},
		 .status = 0,
		 .out = Out::Run,
		 .err = {"  address bits A4 (the cartridge's MA4) and A6 (the cartridge's MA6) act as one: the two "
			 "lines are shorted together, or the ROM repeats itself so\n",
			 "  To tell which: dump another cartridge, one known to be good", once, suspect},
		 .image = Unchecked},
		// MA2 carries A10 when latched: held low, the window is never addressed.
		{.name = "an address line that leaves the window",
		 .program = sim,
		 .args = {"--stuck-line", "MA2=0", "game.bin"},
		 .status = 0,
		 .out = Out::Run,
		 .err = {"so the dump looks blank", suspect},
		 .image = Unchecked},
		{.name = "a cartridge that repeats every 128 bytes",
		 .program = sim,
		 .args = {"short.bin"},
		 .arrange =
			 [] {
				 std::vector<uint8_t> cart;
				 for (int i = 0; i < 8; i++)
					 cart.insert(cart.end(), game.begin(), game.begin() + 128);
				 writeBytes("short.bin", cart);
			 },
		 .status = 0,
		 .out = Out::Run,
		 .err = {"  the dump repeats every 128 bytes: address bits A7-A9 change nothing"},
		 .files = {"ROM.BIN", "TENNIS.BIN", "game.bin", "short.bin"},
		 .image = Unchecked},
		// A ROM can be so made (text and code that never set bit 7): both readings are said, and how
		// to tell them apart; the dump still proves no reference meanwhile.
		{.name = "a ROM whose bit 7 is never set, its reference beside it",
		 .program = sim,
		 .args = {"seven.bin"},
		 .arrange =
			 [] {
				 std::vector<uint8_t> cart = game;
				 for (uint8_t &byte : cart)
					 byte &= 0x7F;
				 writeBytes("seven.bin", cart);
				 writeBytes("TENNIS.BIN", std::vector<uint8_t>(cart.begin(), cart.begin() + 512));
			 },
		 .status = 0,
		 .out = Out::Run,
		 .err = {"  data bit D7 reads 0 at every address: the cartridge's D7 line is stuck or open, or the ROM "
			 "never sets that bit\n",
			 "a line at fault shows the same way in every cartridge's dump, a ROM's own make-up in its own "
			 "alone",
			 suspect},
		 .files = {"ROM.BIN", "TENNIS.BIN", "game.bin", "seven.bin"},
		 .image = Unchecked},
		// A 512-byte ROM that does not decode A9 answers again in the upper half: no fault.
		{.name = "a 512-byte ROM mirrored into the upper half",
		 .program = sim,
		 .args = {"half.bin"},
		 .arrange =
			 [] {
				 std::vector<uint8_t> cart(game.begin(), game.begin() + 512);
				 cart.insert(cart.end(), game.begin(), game.begin() + 512);
				 writeBytes("half.bin", cart);
			 },
		 .status = 0,
		 .out = Out::RunMatch,
		 .files = {"ROM.BIN", "TENNIS.BIN", "game.bin", "half.bin"},
		 .image = Unchecked},
		{.name = "a data line that is no line of the cartridge",
		 .program = sim,
		 .args = {"--stuck-line", "D8=0", "game.bin"},
		 .status = 2,
		 .err = {"--stuck-line takes a line of the cartridge, D0-D7 or MA0-MA7", "not 'D8=0'",
			 "usage: studio2dump-sim"}},
		{.name = "a data line shorted to an address line",
		 .program = sim,
		 .args = {"--stuck-line", "D1=MA1", "game.bin"},
		 .status = 2,
		 .err = {"not 'D1=MA1'"}},
		{.name = "an address line shorted to itself",
		 .program = sim,
		 .args = {"--stuck-line", "MA1=MA1", "game.bin"},
		 .status = 2,
		 .err = {"not 'MA1=MA1'"}},
		{.name = "a level that is no level",
		 .program = sim,
		 .args = {"--stuck-line", "MA1=2", "game.bin"},
		 .status = 2,
		 .err = {"not 'MA1=2'"}},
	};
	for (const InputCase &c : cases)
		check(c);
}

} // namespace
