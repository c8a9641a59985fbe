// SPDX-License-Identifier: GPL-2.0-or-later
// studio2dump-arduino, as built, on the firmware as built: the ELF runs on simavr (arduinosim),
// its serial port on a terminal the program opens with --device as it opens /dev/ttyUSB0, the
// simulated adapter on its pins judging every level in the board's cycles. A table of runs: whole
// dumps, and what boards on a desk do.
#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <regex>
#include <sys/wait.h>
#include <unistd.h>

#include "testutil.h"

namespace
{

const std::string sim = ARDUINOSIM_PATH, firmware = FIRMWARE_PATH, otherFirmware = FIRMWARE_V2_PATH;
const std::string tool = ARDUINO_PATH, slowTool = SLOW_ARDUINO_PATH;
// The pause in cycles of the board's 16 MHz clock, 1% more, rounded up: the rule the program's
// banner is held to.
constexpr long cyclesFor(long ns)
{
	return (ns * 16 * 101 + 100000 - 1) / 100000;
}
constexpr long PAUSECYCLES = cyclesFor(ARDUINOPAUSE), SLOWCYCLES = cyclesFor(SLOWPAUSE);
const std::vector<uint8_t> cartridge = randomImage(49);
const std::vector<uint8_t> earlier = randomImage(50);

struct BoardRun {
	std::vector<std::string> args = {}; // the program's own, after --device
	std::string faults = "";            // arduinosim's
	const std::string *program = &tool;
	long cycles = PAUSECYCLES; // the pause the model judges by
	const std::string *elf = &firmware;
	std::string before = ""; // shell lines before the program runs ($dev is the device)
	// Run as a user who cannot look into every process: as it is where the tests' user is not root,
	// else as nobody, the directory opened to them (the device is the case's to open).
	bool unprivileged = false;
	std::string after = ""; // shell lines after the program ran, before the board is ended
};

struct Ran {
	Result r;
	std::string account; // the board's
};

// Starts the board, waits for its terminal, runs the program on it, and collects both.
Ran runOnBoard(const BoardRun &b, const TempDir &dir)
{
	std::string args;
	for (const std::string &a : b.args)
		args += " '" + a + "'";
	std::string script =
		"'" + sim + "' '" + *b.elf + "' cart.bin " + std::to_string(b.cycles) + " " + b.faults +
		" > sim.out 2> sim.err & board=$!\n"
		"for i in $(seq 3000); do grep -q '^device ' sim.out && break; kill -0 $board 2> /dev/null || break; "
		"sleep 0.01; done\n"
		"dev=$(sed -n 's/^device //p' sim.out)\n" +
		b.before + "\n" +
		(b.unprivileged && geteuid() == 0 ? "chmod 777 .; setpriv --reuid=65534 --regid=65534 --clear-groups "
						  : "") +
		"'" + *b.program + "' --device \"$dev\"" + args + "; status=$?\n" + b.after +
		"\n"
		// A board the program sent nothing to serves on: it is ended.
		"[ -n \"$holder\" ] && kill $holder $board\n"
		"wait $board; exit $status";
	Ran ran;
	ran.r = run("/bin/sh", {"-c", script}, dir.path(), [] { alarm(60); });
	ran.account = readText(dir.file("sim.err"));
	return ran;
}

// The settings lines as the program prints them, the terminal's number masked.
std::string settings(long pause, long cycles)
{
	return "Pause = " + std::to_string(pause) + " ns on the wire (" + std::to_string(cycles) +
	       " cycles of the board's 16 MHz clock, 1% more for its tolerance)\n"
	       "Board = /dev/pts/# (studio2dump-arduino 1, 1000000 baud)\n";
}

std::string masked(const std::string &out)
{
	return std::regex_replace(out, std::regex("/dev/pts/[0-9]+"), "/dev/pts/#");
}

unsigned long violationsOf(const std::string &account)
{
	std::smatch m;
	if (!std::regex_search(account, m, std::regex("run 1: [0-9]+ accesses, ([0-9]+) violations")))
		return 1000000;
	return std::stoul(m[1]);
}

long shortestLevel(const std::string &account)
{
	std::smatch m;
	return std::regex_search(account, m, std::regex("levels at least ([0-9]+) cycles")) ? std::stol(m[1]) : -1;
}

// The firmware as shipped, and the program at its pause and at a pause longer than the firmware's
// own work between two levels (some 30 cycles), where a hold that did not wait would show.
TEST(ArduinoBoard, WholeDumpsOnTheFirmwareAsBuilt)
{
	const struct {
		const char *name;
		BoardRun run;
		long pause, cycles;
		std::vector<std::string> err;
	} cases[] = {
		{"a plain dump", {}, ARDUINOPAUSE, PAUSECYCLES, {}},
		{"--verify", {.args = {"--verify"}}, ARDUINOPAUSE, PAUSECYCLES, {"read twice: all 1024 bytes agree"}},
		{"a pause of 4000 ns", {.program = &slowTool, .cycles = SLOWCYCLES}, SLOWPAUSE, SLOWCYCLES, {}},
		// Opening the device resets a real board: what is sent while its bootloader runs is lost.
		{"the first greetings lost, as to a bootloader", {.faults = "boot=3"}, ARDUINOPAUSE, PAUSECYCLES, {}},
		{"the bootloader's answer and the greeting in one burst",
		 {.faults = "burst"},
		 ARDUINOPAUSE,
		 PAUSECYCLES,
		 {}},
		{"two greetings queued", {.faults = "twice"}, ARDUINOPAUSE, PAUSECYCLES, {}},
	};
	for (const auto &c : cases) {
		TempDir dir;
		writeBytes("cart.bin", cartridge);
		writeBytes("TENNIS.BIN", std::vector<uint8_t>(cartridge.begin(), cartridge.begin() + 512));
		Ran ran = runOnBoard(c.run, dir);
		std::string context = std::string(c.name) + "\n" + ran.r.err + ran.account;
		std::vector<std::string> files = listDir(dir.path());
		files.erase(
			std::remove_if(files.begin(), files.end(),
				       [](const std::string &f) { return f == "cart.bin" || f.rfind("sim.", 0) == 0; }),
			files.end());
		expectWholeDump({ran.r.status, masked(ran.r.out), ran.r.err, violationsOf(ran.account),
				 readBytes(dir.file("ROM.BIN")), files},
				cartridge, true, settings(c.pause, c.cycles), {"ROM.BIN", "TENNIS.BIN"}, context);
		EXPECT_GE(shortestLevel(ran.account), c.cycles) << context;
		// While the run has the device, no other program may open it; root, whom the kernel lets
		// by all the same, cannot show it.
		if (geteuid() != 0) {
			EXPECT_NE(ran.account.find(", another open refused: Device or resource busy\n"),
				  std::string::npos)
				<< context;
		}
		// What a dump costs on the line, for the documents (ctest -R arduino_test -V shows it).
		std::cout << c.name << ": " << ran.account.substr(ran.account.find("arduino: ")) << std::flush;
		for (const std::string &words : c.err)
			EXPECT_NE(ran.r.err.find(words), std::string::npos) << context;
	}
}

TEST(ArduinoBoard, TheSecondWindowForAnSt2Image)
{
	TempDir dir;
	writeBytes("cart.bin", cartridge);
	Ran ran = runOnBoard({.args = {"--st2", "whole.st2"}}, dir);
	EXPECT_EQ(ran.r.status, 0) << ran.r.err;
	EXPECT_NE(ran.r.err.find("reading 0x0c00-0x0fff, the cartridge's second window, for whole.st2"),
		  std::string::npos)
		<< ran.r.err;
	EXPECT_EQ(readBytes(dir.file("ROM.BIN")), cartridge);
	EXPECT_EQ(readText(dir.file("whole.st2")).substr(0, 4), "RCA2");
	EXPECT_EQ(violationsOf(ran.account), 0u) << ran.account;
}

// Each refused or ended with status 1, the earlier ROM.BIN kept and no temporary file left.
TEST(ArduinoBoard, WhatBoardsOnADeskDo)
{
	const struct {
		const char *name;
		BoardRun run;
		std::vector<std::string> err;
		std::vector<std::string> account = {};
	} cases[] = {
		// Run from its build directory, the program names the HEX the build made beside it.
		{"a board with no firmware: nothing answers",
		 {.faults = "silent"},
		 {"nothing answered on /dev/pts/", "avrdude -p atmega328p -c arduino -P /dev/pts/",
		  " -b 115200 -U flash:w:" + tool.substr(0, tool.rfind('/')) + "/studio2dump-arduino.hex:i\n"}},
		// A user cannot see other users' programs, one of which may be taking the board's answers:
		// that comes first, the flashing only after it.
		{"a board that does not answer a user who cannot look into every process",
		 {.faults = "silent", .before = "chmod 666 \"$dev\"", .unprivileged = true},
		 {"nothing answered on /dev/pts/",
		  " s: another user's program may have it open and be taking its answers (this user cannot see "
		  "other users' programs), or no studio2dump firmware runs there",
		  "sudo fuser -v /dev/pts/", "Where no program has it:\n  Flash the firmware",
		  "avrdude -p atmega328p -c arduino -P /dev/pts/"}},
		{"a device the user may not open",
		 {.before = "chmod 000 \"$dev\"", .unprivileged = true, .after = "kill $board"},
		 {"cannot open /dev/pts/", ": Permission denied\n",
		  "Serial devices are the group dialout's: sudo usermod -aG dialout $USER"}},
		// The line as the board's UART has it, whatever was set on it before: both ways at the
		// baud rate, no hardware flow control (a USB-serial chip would wait for CTS for ever).
		{"a terminal left at another speed, with hardware flow control",
		 {.faults = "silent", .before = "stty -F \"$dev\" 9600 crtscts"},
		 {"nothing answered on /dev/pts/"},
		 // qemu-user passes no speed above 460800 baud on: the speed is seen on real hardware.
		 {underEmulation() ? " out, no crtscts, another open "
				   : "arduino: line 1000000 in, 1000000 out, no crtscts, another open "}},
		{"another program's shared lock on the device",
		 {.before =
			  "( exec 9<> \"$dev\"; flock -s 9; exec sleep 60 ) & holder=$!; "
			  "for i in $(seq 300); do grep -q \"^[0-9]*: FLOCK *ADVISORY *READ *$holder \" /proc/locks && "
			  "break; sleep 0.01; done"},
		 {"is held by sleep (process ", "nothing was sent to it"}},
		{"a board whose sketch echoes",
		 {.faults = "echo"},
		 {"sends back what it is sent: it runs another sketch, not studio2dump's firmware", "avrdude -p"}},
		{"a firmware of another version",
		 {.elf = &otherFirmware},
		 {"runs studio2dump-arduino 2, and this program needs version 1 of its firmware", "avrdude -p"}},
		{"a byte lost on the line",
		 {.faults = "lose=20000"},
		 {"lost bytes on the serial line", "in the middle of the dump; nothing was saved"},
		 {"protocol violation"}}, // the adapter saw the byte missing, too
		{"a board that stops in the middle of the dump: given up on after its deadline",
		 {.faults = "hang=30000"},
		 {"stopped answering in the middle of the dump; nothing was saved"}},
		{"the board unplugged in the middle of the dump",
		 {.faults = "unplug=30000"},
		 {"in the middle of the dump; nothing was saved", "Was it unplugged"}},
		{"the device held by another program",
		 {.before = "sleep 60 <> \"$dev\" & holder=$!; "
			    "for i in $(seq 300); do [ \"$(readlink /proc/$holder/fd/0)\" = \"$dev\" ] && break; sleep "
			    "0.01; "
			    "done"},
		 {"is held by sleep (process ", "nothing was sent to it"}},
	};
	// Side by side, each in a child process of its own (forked before any thread, as run does): most
	// of the time goes to waiting for boards that never answer.
	std::vector<std::unique_ptr<TempDir>> dirs;
	std::vector<pid_t> children;
	for (const auto &c : cases) {
		dirs.push_back(std::make_unique<TempDir>(false));
		const TempDir &dir = *dirs.back();
		writeBytes(dir.file("cart.bin"), cartridge);
		writeBytes(dir.file("ROM.BIN"), earlier);
		pid_t child = fork();
		ASSERT_GE(child, 0);
		if (child == 0) {
			Ran ran = runOnBoard(c.run, dir);
			std::string status = std::to_string(ran.r.status);
			writeBytes(dir.file("tool.status"), {status.begin(), status.end()});
			writeBytes(dir.file("tool.err"), {ran.r.err.begin(), ran.r.err.end()});
			_exit(0);
		}
		children.push_back(child);
	}
	for (pid_t child : children)
		waitpid(child, nullptr, 0);
	for (size_t i = 0; i < std::size(cases); i++) {
		const auto &c = cases[i];
		const TempDir &dir = *dirs[i];
		Ran ran;
		std::string status = exists(dir.file("tool.status")) ? readText(dir.file("tool.status")) : "-1";
		ran.r.status = std::stoi(status);
		ran.r.err = exists(dir.file("tool.err")) ? readText(dir.file("tool.err")) : "";
		ran.account = exists(dir.file("sim.err")) ? readText(dir.file("sim.err")) : "";
		std::string context = std::string(c.name) + "\n" + ran.r.err + ran.account;
		EXPECT_EQ(ran.r.status, 1) << context;
		for (const std::string &words : c.err)
			EXPECT_NE(ran.r.err.find(words), std::string::npos) << "no '" << words << "' in " << context;
		for (const std::string &words : c.account)
			EXPECT_NE(ran.account.find(words), std::string::npos) << "no '" << words << "' in " << context;
		EXPECT_EQ(readBytes(dir.file("ROM.BIN")), earlier) << context;
		for (const std::string &f : listDir(dir.path()))
			EXPECT_EQ(f.find("ROM.BIN."), std::string::npos) << context << ": " << f << " left";
	}
}

} // namespace
