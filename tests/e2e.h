// SPDX-License-Identifier: GPL-2.0-or-later
// What the end-to-end tests share: the programs built, and a case of the slips and odd set-ups a
// user may come with, run in a scratch directory and checked for what it printed, its status and
// every file it left.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "testutil.h"

inline const std::string sim = STUDIO2DUMP_SIM_PATH;

// What a run says when it compares a dump that looks blank or faulty with nothing.
inline const char suspect[] = "the image was not compared with the reference: a dump that looks blank or faulty "
			      "is no match for anything\n";

// The files a run leaves, for checking that nothing else (a temporary file) is left behind.
using Names = std::vector<std::string>;

enum Image { Saved, Kept, Unchecked };
// What stdout holds: nothing, the whole run (with the match line), or some words.
enum class Out { Nothing, Run, RunMatch, Words };

inline const Names all = {"ROM.BIN", "TENNIS.BIN", "game.bin"};

// The slips and odd set-ups a user may come with: what each program prints, its status, and
// every file it leaves. The scratch directory holds game.bin (a cartridge image) and, unless a
// case says otherwise, an earlier ROM.BIN and a matching TENNIS.BIN.
struct InputCase {
	const char *name;
	std::string program;
	std::vector<std::string> args;
	std::function<void()> arrange = [] {}; // in the scratch directory, before the run
	std::function<void()> child = [] {};   // in the child, just before the program starts
	int status;
	Out out = Out::Nothing;
	std::string outWords = "";         // with Words
	std::vector<std::string> err = {}; // words on stderr; none means stderr stays empty
	Names files = all;
	Image image = Kept;                  // what ROM.BIN holds afterwards
	std::function<void()> after = [] {}; // in the scratch directory, after the checks
};

inline const std::vector<uint8_t> game = randomImage(71);
inline const std::vector<uint8_t> older = randomImage(72);

// This build's settings as --help and --version give them.
std::string builtSettings();

// Runs one case in a fresh scratch directory holding game.bin (a cartridge image), an earlier
// ROM.BIN and a matching TENNIS.BIN, and checks what it printed, its status and every file left.
void check(const InputCase &c);
// Runs the cases side by side, each as check does in a child process of its own, so that the ones
// that wait (a FIFO's partner is given seconds to come) wait at the same time; fails naming each
// case whose checks failed (its child prints them where they fail) or whose child did not end.
void checkSideBySide(std::span<const InputCase> cases);
