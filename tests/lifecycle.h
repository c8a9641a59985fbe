// SPDX-License-Identifier: GPL-2.0-or-later
// One lifecycle every back end passes, through the one main: a whole dump, --verify and --st2, and
// the same failures for each (the port cannot be opened, the port lost in the middle of the dump,
// a stop signal in the middle of the dump). Each back end's test program links lifecycle_test.cpp
// and gives its row: how its fake or stand-in is set up, and made to fail.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct LifecycleRow {
	std::string program;                // its name, as argv[0]
	std::vector<std::string> args = {}; // its own words for a plain dump (a cartridge file: cart.bin)
	std::string settings = "";          // its banner's settings lines ("": the parallel port's)
	// In the child, before main: a working port with the cartridge behind it.
	std::function<void(const std::vector<uint8_t> &)> plug;
	// After plug: the port cannot be opened; what the run says then, and its status.
	std::function<void()> unopenable;
	std::vector<std::string> unopenableWords = {};
	int unopenableStatus = 1;
	// After plug: the port lost at the back end's MIDDLE (its own unit, half a dump); none where
	// the back end cannot lose its port, which whyNot says.
	std::function<void()> lostMidway = {};
	std::vector<std::string> lostWords = {};
	std::string whyNot = "";
	// In the child, at its end: the rules of the adapter the run broke, as its model counts them.
	std::function<unsigned long()> violations;
};

// The row of the test program at hand.
extern const LifecycleRow LIFECYCLE;
