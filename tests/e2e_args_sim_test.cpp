// SPDX-License-Identifier: GPL-2.0-or-later
// The arguments of studio2dump-sim end to end, the trace's name among them.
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

// Every argument studio2dump-sim takes or refuses, the trace's name among them: a refused one
// dumps nothing and leaves every file as it was.
TEST(Arguments, OfStudio2dumpSim)
{
	const InputCase cases[] = {
		{.name = "trace named as the cartridge",
		 .program = sim,
		 .args = {"--vcd", "game.bin", "game.bin"},
		 .status = 2,
		 .err = {"studio2dump-sim: the trace file game.bin is the cartridge image game.bin"}},
		{.name = "the two names swapped",
		 .program = sim,
		 .args = {"game.bin", "--vcd", "game.bin"},
		 .status = 2,
		 .err = {"is the cartridge image"}},
		{.name = "trace linked to the cartridge",
		 .program = sim,
		 .args = {"--vcd", "link", "game.bin"},
		 .arrange = [] { symlink("game.bin", "link"); },
		 .status = 2,
		 .err = {"the trace file link is the cartridge image"},
		 .files = {"ROM.BIN", "TENNIS.BIN", "game.bin", "link"}},
		{.name = "trace named ROM.BIN, none there yet",
		 .program = sim,
		 .args = {"--vcd", "./ROM.BIN", "game.bin"},
		 .arrange = [] { unlink("ROM.BIN"); },
		 .status = 2,
		 .err = {"the trace file ./ROM.BIN is ROM.BIN"},
		 .files = {"TENNIS.BIN", "game.bin"},
		 .image = Unchecked},
		{.name = "trace named TENNIS.BIN",
		 .program = sim,
		 .args = {"--vcd=TENNIS.BIN", "game.bin"},
		 .status = 2,
		 .err = {"is TENNIS.BIN, the reference image"}},
		// ROM.BIN is written too: the cartridge image, or the reference, must not be it, else the
		// dump would replace the very image it was made from.
		{.name = "the cartridge image named ROM.BIN",
		 .program = sim,
		 .args = {"ROM.BIN"},
		 .status = 2,
		 .err = {"studio2dump-sim: the cartridge image ROM.BIN is ROM.BIN, where the dump saves the image; "
			 "choose another name"}},
		{.name = "the cartridge image named ./ROM.BIN, with a fault planted",
		 .program = sim,
		 .args = {"--stuck-line", "D0=0", "./ROM.BIN"},
		 .status = 2,
		 .err = {"the cartridge image ./ROM.BIN is ROM.BIN"}},
		{.name = "the cartridge image a link to ROM.BIN",
		 .program = sim,
		 .args = {"cart.bin"},
		 .arrange = [] { symlink("ROM.BIN", "cart.bin"); },
		 .status = 2,
		 .err = {"the cartridge image cart.bin is ROM.BIN"},
		 .files = {"ROM.BIN", "TENNIS.BIN", "cart.bin", "game.bin"}},
		{.name = "the cartridge image a hard link to ROM.BIN",
		 .program = sim,
		 .args = {"cart.bin"},
		 .arrange = [] { link("ROM.BIN", "cart.bin"); },
		 .status = 2,
		 .err = {"the cartridge image cart.bin is ROM.BIN"},
		 .files = {"ROM.BIN", "TENNIS.BIN", "cart.bin", "game.bin"}},
		{.name = "TENNIS.BIN a link to ROM.BIN",
		 .program = sim,
		 .args = {"game.bin"},
		 .arrange =
			 [] {
				 unlink("TENNIS.BIN");
				 symlink("ROM.BIN", "TENNIS.BIN");
			 },
		 .status = 2,
		 .err = {"ROM.BIN, where the dump saves the image is TENNIS.BIN, the reference image"}},
		{.name = "the .st2 image a dangling link elsewhere to ROM.BIN by its whole path",
		 .program = sim,
		 .args = {"--st2", "sub/link.st2", "game.bin"},
		 .arrange =
			 [] {
				 mkdir("sub", 0777);
				 unlink("ROM.BIN");
				 char here[4096];
				 if (getcwd(here, sizeof here) != nullptr)
					 symlink((std::string(here) + "/ROM.BIN").c_str(), "sub/link.st2");
			 },
		 .status = 2,
		 .err = {"the .st2 image sub/link.st2 is ROM.BIN"},
		 .files = {"TENNIS.BIN", "game.bin", "sub"},
		 .image = Unchecked},
		// The faults planted are the ones named, or none: a level that is not 0 or 1, and a second
		// short (the model has one pair), are refused before anything is driven.
		{.name = "--stuck-line with a level that is not 0 or 1",
		 .program = sim,
		 .args = {"--stuck-line", "D1=1x", "game.bin"},
		 .status = 2,
		 .err = {"studio2dump-sim: --stuck-line takes a line of the cartridge", "not 'D1=1x'",
			 "usage: studio2dump-sim"}},
		{.name = "--stuck-line with a second shorted pair",
		 .program = sim,
		 .args = {"--stuck-line", "MA4=MA5", "--stuck-line", "MA1=MA2", "game.bin"},
		 .status = 2,
		 .err = {"(one pair), not 'MA1=MA2'"}},
		// Options and operands in any order, whatever the environment (the program reads none).
		{.name = "an option after the cartridge, with POSIXLY_CORRECT set",
		 .program = sim,
		 .args = {"game.bin", "--verify"},
		 .child = [] { setenv("POSIXLY_CORRECT", "1", 1); },
		 .status = 0,
		 .out = Out::RunMatch,
		 .err = {"studio2dump-sim: read twice: all 1024 bytes agree\n"},
		 .image = Saved},
		// An option given twice: the last one holds, as for any option that takes a value.
		{.name = "--st2 given twice",
		 .program = sim,
		 .args = {"--st2", "first.st2", "--st2", "last.st2", "game.bin"},
		 .status = 0,
		 .out = Out::RunMatch,
		 .err = {"studio2dump-sim: saved last.st2: a .st2 image of 4 blocks after its header\n"},
		 .files = {"ROM.BIN", "TENNIS.BIN", "game.bin", "last.st2"},
		 .image = Saved},
		{.name = "studio2dump-sim --version",
		 .program = sim,
		 .args = {"--version"},
		 .status = 0,
		 .out = Out::Words,
		 .outWords = std::string("studio2dump-sim ") + VERSION + " (" + builtSettings() + ")\n"},
		{.name = "trace through a link that leads to a ROM.BIN still to be written",
		 .program = sim,
		 .args = {"--vcd", "t.vcd", "game.bin"},
		 .arrange =
			 [] {
				 unlink("ROM.BIN");
				 symlink("ROM.BIN", "t.vcd");
			 },
		 .status = 2,
		 .err = {"the trace file t.vcd is ROM.BIN"},
		 .files = {"TENNIS.BIN", "game.bin", "t.vcd"},
		 .image = Unchecked},
		// Each hop followed: the last link leads to a ROM.BIN the run would create.
		{.name = "trace through two links to a ROM.BIN still to be written",
		 .program = sim,
		 .args = {"--vcd", "a.vcd", "game.bin"},
		 .arrange =
			 [] {
				 unlink("ROM.BIN");
				 symlink("ROM.BIN", "b.vcd");
				 symlink("b.vcd", "a.vcd");
			 },
		 .status = 2,
		 .err = {"the trace file a.vcd is ROM.BIN"},
		 .files = {"TENNIS.BIN", "a.vcd", "b.vcd", "game.bin"},
		 .image = Unchecked},
		{.name = "trace through two links into another directory, to TENNIS.BIN",
		 .program = sim,
		 .args = {"--vcd", "sub/t.vcd", "game.bin"},
		 .arrange =
			 [] {
				 mkdir("sub", 0755);
				 symlink("../TENNIS.BIN", "sub/u.vcd");
				 symlink("u.vcd", "sub/t.vcd");
			 },
		 .status = 2,
		 .err = {"the trace file sub/t.vcd is TENNIS.BIN"},
		 .files = {"ROM.BIN", "TENNIS.BIN", "game.bin", "sub"}},
		// The same file under another name: a hard link is the file itself.
		{.name = "trace named as a hard link to ROM.BIN",
		 .program = sim,
		 .args = {"--vcd", "hard.vcd", "game.bin"},
		 .arrange = [] { link("ROM.BIN", "hard.vcd"); },
		 .status = 2,
		 .err = {"the trace file hard.vcd is ROM.BIN"},
		 .files = {"ROM.BIN", "TENNIS.BIN", "game.bin", "hard.vcd"}},
		{.name = "trace named as a hard link to TENNIS.BIN",
		 .program = sim,
		 .args = {"--vcd", "hard.vcd", "game.bin"},
		 .arrange = [] { link("TENNIS.BIN", "hard.vcd"); },
		 .status = 2,
		 .err = {"the trace file hard.vcd is TENNIS.BIN"},
		 .files = {"ROM.BIN", "TENNIS.BIN", "game.bin", "hard.vcd"}},
		{.name = "trace named as a hard link to the cartridge",
		 .program = sim,
		 .args = {"--vcd", "hard.vcd", "game.bin"},
		 .arrange = [] { link("game.bin", "hard.vcd"); },
		 .status = 2,
		 .err = {"the trace file hard.vcd is the cartridge image game.bin"},
		 .files = {"ROM.BIN", "TENNIS.BIN", "game.bin", "hard.vcd"}},
		// Chains of symbolic links, followed to their end.
		{.name = "trace through three links to ROM.BIN",
		 .program = sim,
		 .args = {"--vcd", "a.vcd", "game.bin"},
		 .arrange =
			 [] {
				 symlink("ROM.BIN", "c.vcd");
				 symlink("c.vcd", "b.vcd");
				 symlink("b.vcd", "a.vcd");
			 },
		 .status = 2,
		 .err = {"the trace file a.vcd is ROM.BIN"},
		 .files = {"ROM.BIN", "TENNIS.BIN", "a.vcd", "b.vcd", "c.vcd", "game.bin"}},
		{.name = "trace through two links to the cartridge",
		 .program = sim,
		 .args = {"--vcd", "a.vcd", "game.bin"},
		 .arrange =
			 [] {
				 symlink("game.bin", "b.vcd");
				 symlink("b.vcd", "a.vcd");
			 },
		 .status = 2,
		 .err = {"the trace file a.vcd is the cartridge image game.bin"},
		 .files = {"ROM.BIN", "TENNIS.BIN", "a.vcd", "b.vcd", "game.bin"}},
		{.name = "a cartridge image shorter than 1024 bytes",
		 .program = sim,
		 .args = {"empty.bin"},
		 .arrange = [] { writeBytes("empty.bin", {}); },
		 .status = 0,
		 .out = Out::Run,
		 .err = {"the cartridge image empty.bin holds only 0 of 1024 bytes; the rest reads as 0xFF",
			 "looks blank"},
		 .files = {"ROM.BIN", "TENNIS.BIN", "empty.bin", "game.bin"},
		 .image = Unchecked},
		{.name = "studio2dump-sim --help",
		 .program = sim,
		 .args = {"--help"},
		 .status = 0,
		 .out = Out::Words,
		 .outWords =
			 "usage: studio2dump-sim [-h | --help | --version] [--verify] [--st2 FILE]\n"
			 "                       [--report FILE] [--vcd FILE]\n"
			 "                       [--dirty-contact BIT[,FIRST[,EVERY]]] [--stuck-line LINE=LEVEL]...\n"
			 "                       [--mirror] [--] [CARTRIDGE]\nDumps the ROM of an RCA Studio II "
			 "cartridge, addresses 0x0400 to 0x07FF,\nthrough a simulated adapter with CARTRIDGE in its "
			 "slot.\n"},
		{.name = "studio2dump-sim --v, which could be --vcd or --version",
		 .program = sim,
		 .args = {"--v"},
		 .status = 2,
		 .err = {"studio2dump-sim: --v is not enough to tell which option is meant\n"}},
		{.name = "a cartridge image that never ends is read no further than the window",
		 .program = sim,
		 .args = {"/dev/zero"},
		 .status = 0,
		 .out = Out::Run,
		 .err = {"the cartridge image /dev/zero holds more than 1024 bytes", "looks blank"},
		 .image = Unchecked},
		{.name = "a cartridge image longer than the window",
		 .program = sim,
		 .args = {"long.bin"},
		 .arrange =
			 [] {
				 std::vector<uint8_t> longer = game;
				 longer.resize(5000, 0x55);
				 writeBytes("long.bin", longer);
			 },
		 .status = 0,
		 .out = Out::RunMatch,
		 .err = {"the cartridge image long.bin holds more than 1024 bytes; the cartridge takes its first 1024"},
		 .files = {"ROM.BIN", "TENNIS.BIN", "game.bin", "long.bin"},
		 .image = Saved},
		{.name = "a cartridge image that is missing",
		 .program = sim,
		 .args = {"missing.bin"},
		 .status = 2,
		 .err = {"cannot read the cartridge image missing.bin: No such file or directory"}},
		{.name = "a cartridge image that is a directory",
		 .program = sim,
		 .args = {"adir"},
		 .arrange = [] { mkdir("adir", 0755); },
		 .status = 2,
		 .err = {"cannot read the cartridge image adir: Is a directory"},
		 .files = {"ROM.BIN", "TENNIS.BIN", "adir", "game.bin"}},
		{.name = "an unknown option before a known one",
		 .program = sim,
		 .args = {"-xh"},
		 .status = 2,
		 .err = {"unknown option -x\n"}},
		{.name = "-v is no option",
		 .program = sim,
		 .args = {"-v", "x"},
		 .status = 2,
		 .err = {"unknown option -v\n"}},
		{.name = "two cartridge images",
		 .program = sim,
		 .args = {"game.bin", "game.bin"},
		 .status = 2,
		 .err = {"one cartridge image at most"}},
		{.name = "--vcd without a file",
		 .program = sim,
		 .args = {"--vcd"},
		 .status = 2,
		 .err = {"--vcd needs an argument"}},
		{.name = "--vcd with an option after it",
		 .program = sim,
		 .args = {"--vcd", "--verify", "game.bin"},
		 .status = 2,
		 .err = {"--vcd needs a value, and --verify reads as an option; a value that begins with '-' is given "
			 "as --vcd=--verify"}},
		{.name = "--stuck-line with an abbreviated option after it",
		 .program = sim,
		 .args = {"--stuck-line", "--ver", "game.bin"},
		 .status = 2,
		 .err = {"--stuck-line needs a value, and --ver reads as an option"}},
		{.name = "--vcd with an empty name",
		 .program = sim,
		 .args = {"--vcd="},
		 .status = 2,
		 .err = {"--vcd needs a file name"}},
		{.name = "a trace in a directory that does not exist",
		 .program = sim,
		 .args = {"--vcd", "nodir/trace.vcd", "game.bin"},
		 .status = 2,
		 .err = {"cannot create the trace file nodir/trace.vcd: No such file"}},
	};
	for (const InputCase &c : cases)
		check(c);
}

} // namespace
