// SPDX-License-Identifier: GPL-2.0-or-later
// The arguments end to end: what every program makes of the options they all share, and what
// studio2dump alone takes or refuses.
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

// The arguments studio2dump alone takes or refuses; those of every program are in SharedByAll.
TEST(Arguments, OfStudio2dump)
{
	const std::string real = STUDIO2DUMP_PATH;
	const InputCase cases[] = {
		{.name = "studio2dump --help",
		 .program = real,
		 .args = {"--help"},
		 .status = 0,
		 .out = Out::Words,
		 .outWords = "This build: " + builtSettings() + "."},
		{.name = "studio2dump -h",
		 .program = real,
		 .args = {"-h"},
		 .status = 0,
		 .out = Out::Words,
		 .outWords = "usage: studio2dump"},
		{.name = "studio2dump --version",
		 .program = real,
		 .args = {"--version"},
		 .status = 0,
		 .out = Out::Words,
		 .outWords = "(" + builtSettings() + ")"},
		{.name = "studio2dump with a file name",
		 .program = real,
		 .args = {"game.bin"},
		 .status = 2,
		 .err = {"studio2dump: takes no arguments, and 'game.bin' is no option"}},
		{.name = "studio2dump with an empty argument",
		 .program = real,
		 .args = {""},
		 .status = 2,
		 .err = {"studio2dump: takes no arguments, and '' is no option"}},
		{.name = "studio2dump --help on a full device",
		 .program = real,
		 .args = {"--help"},
		 .child = [] { dup2(open("/dev/full", O_WRONLY), STDOUT_FILENO); },
		 .status = 1,
		 .err = {"studio2dump: the answer could not be written to standard output: No space left on device"}},
	};
	for (const InputCase &c : cases)
		check(c);
}

// What every program makes of the options they all take, read the same way by each: the whole
// command line is read first, and a refused word is refused whatever comes with it; then the
// first question asked is answered; else the program dumps (here: gets as far as its back end).
enum class Takes { Help, Version, Dump, Refused, NoAnswer };

struct SharedCase {
	std::vector<std::string> args;
	Takes takes;
	std::string err = ""; // words on stderr
	std::function<void()> child = [] {};
};

TEST(Arguments, SharedByAll)
{
	// Every program the build made, one a back end.
	std::vector<std::string> programs;
	std::istringstream paths(PROGRAMS);
	for (std::string path; std::getline(paths, path, ':');)
		programs.push_back(path);
	const SharedCase cases[] = {
		{{"--help"}, Takes::Help},
		{{"-h"}, Takes::Help},
		{{"--version"}, Takes::Version},
		{{"--vers"}, Takes::Version},
		{{"--help", "--version"}, Takes::Help},
		{{"--version", "--help"}, Takes::Version},
		{{"--verify", "--help"}, Takes::Help},
		{{"--verify", "--version"}, Takes::Version},
		{{"-hh"}, Takes::Help},
		{{"--verify", "--verify"}, Takes::Dump},
		{{"--"}, Takes::Dump},
		{{"--verify", "--"}, Takes::Dump},
		{{"-x"}, Takes::Refused, ": unknown option -x\n"},
		{{"--help", "-x"}, Takes::Refused, ": unknown option -x\n"},
		{{"--frobnicate", "--help"}, Takes::Refused, ": unknown option --frobnicate\n"},
		{{"--ver"}, Takes::Refused, ": --ver is not enough to tell which option is meant\n"},
		{{"--help=x"}, Takes::Refused, ": --help takes no argument, and --help=x gives it one\n"},
		{{"--version=1"}, Takes::Refused, ": --version takes no argument, and --version=1 gives it one\n"},
		{{"--verify=yes"}, Takes::Refused, ": --verify takes no argument, and --verify=yes gives it one\n"},
		// A question with words after it that no program takes is refused, not answered.
		{{"--help", "stray", "words"}, Takes::Refused},
		{{"--version", "--", "a", "b"}, Takes::Refused},
		{{"--st2", "--verify"},
		 Takes::Refused,
		 ": --st2 needs a file name, and --verify reads as an option; a file whose name begins with '-' is "
		 "named ./--verify\n"},
		{{"--version"},
		 Takes::NoAnswer,
		 ": the answer could not be written to standard output: No space left on device\n",
		 [] { dup2(open("/dev/full", O_WRONLY), STDOUT_FILENO); }},
		{{"--help"},
		 Takes::NoAnswer,
		 ": the answer could not be written: standard output is closed\n",
		 [] { close(STDOUT_FILENO); }},
	};
	for (const std::string &program : programs) {
		std::string name = program.substr(program.rfind('/') + 1);
		for (const SharedCase &c : cases) {
			std::string context = name;
			for (const std::string &arg : c.args)
				context += " " + arg;
			TempDir dir;
			writeBytes("ROM.BIN", older);
			Result r = run(program, c.args, dir.path(), [&] {
				alarm(60); // a run that hangs ends here, and fails
				// The real port's program never reaches a port: without CAP_SYS_RAWIO even root
				// has no direct I/O (and a test machine has no ppdev port to open).
				if (program == STUDIO2DUMP_PATH)
					prctl(PR_CAPBSET_DROP, CAP_SYS_RAWIO, 0, 0, 0);
				c.child();
			});
			switch (c.takes) {
			case Takes::Help:
				EXPECT_EQ(r.status, 0) << context << "\n" << r.err;
				EXPECT_EQ(r.out.rfind("usage: " + name + " ", 0), 0u) << context << "\n" << r.out;
				EXPECT_EQ(r.err, "") << context;
				break;
			case Takes::Version:
				EXPECT_EQ(r.status, 0) << context << "\n" << r.err;
				EXPECT_EQ(r.out.rfind(name + " " VERSION " (", 0), 0u) << context << "\n" << r.out;
				EXPECT_EQ(r.err, "") << context;
				break;
			case Takes::Dump:
				// The simulator dumps; the others stop at a port or board this machine lacks.
				EXPECT_NE(r.status, 2) << context << "\n" << r.err;
				EXPECT_EQ(r.err.find("usage:"), std::string::npos) << context << "\n" << r.err;
				if (program == sim) {
					EXPECT_EQ(r.status, 0) << context << "\n" << r.err;
					EXPECT_EQ(r.out, dumpOutput(false)) << context;
				} else {
					EXPECT_EQ(readBytes("ROM.BIN"), older) << context;
				}
				break;
			case Takes::Refused:
			case Takes::NoAnswer:
				EXPECT_EQ(r.status, c.takes == Takes::Refused ? 2 : 1) << context << "\n" << r.err;
				EXPECT_NE(r.err.find(name + c.err), std::string::npos) << context << "\n" << r.err;
				EXPECT_EQ(r.err.find("usage: " + name) != std::string::npos, c.takes == Takes::Refused)
					<< context << "\n"
					<< r.err;
				EXPECT_EQ(readBytes("ROM.BIN"), older) << context;
				break;
			}
		}
	}
}

// studio2dump-gpio names the seven lines --gpio takes in the line map's order, in its help and
// where it refuses a value: a wiring copied from either drives the adapter's lines as named.
TEST(Arguments, TheGpioLinesInTheLineMapsOrder)
{
	std::istringstream paths(PROGRAMS);
	std::string gpio;
	for (std::string path; std::getline(paths, path, ':');)
		if (path.size() >= 16 && path.compare(path.size() - 16, 16, "studio2dump-gpio") == 0)
			gpio = path;
	if (gpio.empty())
		GTEST_SKIP() << "studio2dump-gpio is not built here (libgpiod-dev)";
	std::string listed, joined;
	for (int i = 0; i < LINECOUNT; i++) {
		listed += std::string(i > 0 ? ", " : "") + LINENAMES[i];
		joined += std::string(i > 0 ? "," : "") + LINENAMES[i];
	}
	TempDir dir;
	Result help = run(gpio, {"--help"}, dir.path());
	EXPECT_EQ(help.status, 0);
	EXPECT_NE(help.out.find("order, each by number or name (as gpioinfo shows them):\n  " + listed + "\n"),
		  std::string::npos)
		<< help.out;
	Result refused = run(gpio, {"--gpio", "gpiochip0:1,2"}, dir.path());
	EXPECT_EQ(refused.status, 2);
	EXPECT_NE(refused.err.find("is not CHIP:" + joined + " (a chip"), std::string::npos) << refused.err;
}

} // namespace
