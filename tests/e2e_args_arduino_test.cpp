// SPDX-License-Identifier: GPL-2.0-or-later
// The arguments of studio2dump-arduino end to end, and the devices it refuses before sending a
// byte. The board itself is the simulated one's (arduino_test, arduino_lifecycle_test).
#include <gtest/gtest.h>

#include "e2e.h"
#include "testutil.h"

namespace
{

#ifdef STUDIO2DUMP_ARDUINO_PATH
// Checks the command line of the Arduino program by running it once for each row of a table and
// leaving the comparison to check. Status 2 marks a word refused while the arguments are read,
// status 1 a device that was accepted as a path and then could not be used. No row sets an image,
// so each also demands that ROM.BIN still holds the earlier one and that no unlisted file
// appeared.
TEST(Arguments, OfStudio2dumpArduino)
{
	const std::string arduino = STUDIO2DUMP_ARDUINO_PATH;
	// Put together from ARDUINOPAUSE rather than written out, so that the help and version rows
	// follow a build with another pause instead of failing on it.
	const std::string pause = "pause " + std::to_string(ARDUINOPAUSE) + " ns on the wire";
	const InputCase cases[] = {
		{.name = "studio2dump-arduino --help",
		 .program = arduino,
		 .args = {"--help"},
		 .status = 0,
		 .out = Out::Words,
		 .outWords = "This build: an Arduino board, " + pause + ". See studio2dump-arduino(1)."},
		{.name = "studio2dump-arduino --version",
		 .program = arduino,
		 .args = {"--version"},
		 .status = 0,
		 .out = Out::Words,
		 .outWords = "studio2dump-arduino " VERSION " (an Arduino board, " + pause + ")\n"},
		{.name = "studio2dump-arduino --device with nothing after it",
		 .program = arduino,
		 .args = {"--device"},
		 .status = 2,
		 .err = {"studio2dump-arduino: --device needs an argument"}},
		{.name = "studio2dump-arduino --device with an option after it",
		 .program = arduino,
		 .args = {"--device", "--verify"},
		 .status = 2,
		 .err = {"studio2dump-arduino: --device needs a value, and --verify reads as an option"}},
		{.name = "studio2dump-arduino --device with an empty path",
		 .program = arduino,
		 .args = {"--device="},
		 .status = 2,
		 .err = {"studio2dump-arduino: --device wants the path of a serial device, such as /dev/ttyUSB0"}},
		{.name = "studio2dump-arduino --device that is not there",
		 .program = arduino,
		 .args = {"--device", "/dev/ttyNOSUCH9"},
		 .status = 1,
		 .err = {"studio2dump-arduino: cannot open /dev/ttyNOSUCH9: No such file or directory"}},
		// The longest path the program keeps, and one longer.
		{.name = "studio2dump-arduino --device as long as it may be",
		 .program = arduino,
		 .args = {"--device", "/" + std::string(254, 'd')},
		 .status = 1,
		 .err = {"cannot open /ddd", ": No such file or directory"}},
		{.name = "studio2dump-arduino --device longer than it may be",
		 .program = arduino,
		 .args = {"--device", "/" + std::string(255, 'd')},
		 .status = 2,
		 .err = {"studio2dump-arduino: --device wants the path of a serial device"}},
		// A byte that is not printable is shown as '?', and the path opened as given.
		{.name = "studio2dump-arduino --device with a byte that is not printable",
		 .program = arduino,
		 .args = {"--device", "dev\x01ice\x7f"},
		 .arrange = [] { symlink("/dev/null", "dev\x01ice\x7f"); },
		 .status = 1,
		 .err = {"studio2dump-arduino: dev?ice? is not a serial device"},
		 .files = {"ROM.BIN", "TENNIS.BIN", "dev\x01ice\x7f", "game.bin"}},
		{.name = "studio2dump-arduino --device that is no terminal",
		 .program = arduino,
		 .args = {"--device", "/dev/null"},
		 .status = 1,
		 .err = {"studio2dump-arduino: /dev/null is not a serial device"}},
	};
	// The two length rows differ by one character: a slash and 254 letters make 255, which gets as
	// far as opening and ends with 1, while 256 is refused with 2. Each row has a scratch
	// directory of its own, so the link one row makes is not there for the next.
	for (const InputCase &c : cases)
		check(c);
}
#endif

} // namespace
