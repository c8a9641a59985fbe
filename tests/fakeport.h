// SPDX-License-Identifier: GPL-2.0-or-later
// A recording port for tests: every data write, status read and pause, in order,
// with how much the run had printed to stdout by then.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "testutil.h"

struct Event {
	char kind; // 'W' write, 'R' status read, 'P' pause
	uint16_t address;
	uint8_t value;
	uint32_t start; // for a pause: the count SYSDELAY handed to the busy loop
	long printed;   // bytes on stdout at that moment, when stdout goes to a file; else -1
};

extern std::vector<Event> events;
// What each status read returns; by default 0x00.
extern std::function<uint8_t()> status;
// When set, pauses of at most this many steps are really counted out, and steps holds the count.
extern uint32_t countUpTo;
extern uint32_t steps;

// The values of the port's own options (--knob1 to --knob12), "N=VALUE", as the command line gave them.
extern std::vector<std::string> knobsTaken;
// Has the port offer COUNT options of its own (12 unless a test says), and name filesNamed files of
// its own (none unless a test says): so that a test may offer more than the run can take.
void offerKnobs(int count);
extern int filesNamed;

void fakeReset();
// The events in a compact form, e.g. "W18 P R W1c P", for readable failures.
std::string eventText(const std::vector<Event> &list);
// Only the values written to the data register.
std::vector<uint8_t> writes();
// The lines after each access, starting from the data register holding before, for decodeLines.
std::vector<LineState> lineStates(uint8_t before);
