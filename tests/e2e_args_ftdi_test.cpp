// SPDX-License-Identifier: GPL-2.0-or-later
// The arguments of studio2dump-ftdi end to end.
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

#ifdef STUDIO2DUMP_FTDI_PATH
// Every argument studio2dump-ftdi takes or refuses. None of these reaches for a board: the
// boards themselves are the faked libftdi's (ftdi_test) and the kernel tests' USB machine's.
TEST(Arguments, OfStudio2dumpFtdi)
{
	// The guard above tests this same macro: where it is not defined the whole test drops out of
	// the build, rather than fail at run time for want of a program.
	const std::string ftdi = STUDIO2DUMP_FTDI_PATH;
	// What the wire gets at the least: the build's pause.
	const std::string pause = "pause " + std::to_string(BUILDWIRETIME) + " ns on the wire";
	// The rows fall into two groups. Status 0 goes with a question, --help or --version, and needs
	// its words on stdout and no notice on stderr; status 2 goes with a refused word and needs an
	// empty stdout. The row with --board=-1 adds --version so that the value can be seen to be
	// accepted without a board: the value is judged while the command line is read, and then the
	// question is answered.
	const InputCase cases[] = {
		{.name = "studio2dump-ftdi --help",
		 .program = ftdi,
		 .args = {"--help"},
		 .status = 0,
		 .out = Out::Words,
		 .outWords = "This build: FTDI boards, " + pause + ". See studio2dump-ftdi(1)."},
		{.name = "studio2dump-ftdi --version",
		 .program = ftdi,
		 .args = {"--version"},
		 .status = 0,
		 .out = Out::Words,
		 .outWords = "studio2dump-ftdi " VERSION " (FTDI boards, " + pause + ")\n"},
		{.name = "studio2dump-ftdi with a file name",
		 .program = ftdi,
		 .args = {"game.bin"},
		 .status = 2,
		 .err = {"studio2dump-ftdi: takes no arguments, and 'game.bin' is no option"}},
		{.name = "studio2dump-ftdi --board with nothing after it",
		 .program = ftdi,
		 .args = {"--board"},
		 .status = 2,
		 .err = {"studio2dump-ftdi: --board needs an argument"}},
		// A value's word that begins with '-' is an option forgotten; with '=' it is the value.
		{.name = "studio2dump-ftdi --board with an option after it",
		 .program = ftdi,
		 .args = {"--board", "--verify"},
		 .status = 2,
		 .err = {"studio2dump-ftdi: --board needs a value, and --verify reads as an option; a value that "
			 "begins with '-' is given as --board=--verify"}},
		{.name = "studio2dump-ftdi --board with a word like a short option after it",
		 .program = ftdi,
		 .args = {"--board", "-1"},
		 .status = 2,
		 .err = {"--board needs a value, and -1 reads as an option"}},
		{.name = "studio2dump-ftdi --board=-1 is a serial number",
		 .program = ftdi,
		 .args = {"--board=-1", "--version"},
		 .status = 0,
		 .out = Out::Words,
		 .outWords = "studio2dump-ftdi " VERSION " ("},
		{.name = "studio2dump-ftdi --board with an empty name",
		 .program = ftdi,
		 .args = {"--board="},
		 .status = 2,
		 .err = {"studio2dump-ftdi: --board '' is none of: a serial number, a USB port path such as 1-1.4"}},
		{.name = "studio2dump-ftdi --board with lsusb's numbers cut short",
		 .program = ftdi,
		 .args = {"--board", "d:1"},
		 .status = 2,
		 .err = {"studio2dump-ftdi: --board 'd:1' is none of", "usage: studio2dump-ftdi"}},
		{.name = "studio2dump-ftdi --board with a channel that is none of A to D",
		 .program = ftdi,
		 .args = {"--board", "FT4ABC:E"},
		 .status = 2,
		 .err = {"studio2dump-ftdi: --board 'FT4ABC:E' is none of", "usage: studio2dump-ftdi"}},
		{.name = "studio2dump-ftdi --board with a port path cut short",
		 .program = ftdi,
		 .args = {"--board=1-"},
		 .status = 2,
		 .err = {"studio2dump-ftdi: --board '1-' is none of"}},
		{.name = "studio2dump-ftdi --board with a control character, shown as '?'",
		 .program = ftdi,
		 .args = {"--board", "FT\x1b[2J01"},
		 .status = 2,
		 .err = {"studio2dump-ftdi: --board 'FT?[2J01' is none of"}},
	};
	// No row sets files or image, so after each run ROM.BIN must still hold the earlier image and
	// the directory just the three files of all. In the row with the control character, the escape
	// ends at '[', which is no hex digit, so the program gets FT, that one byte and then [2J01;
	// the expected message has a single '?' in the byte's place.
	for (const InputCase &c : cases)
		check(c);
}
#endif

} // namespace
