// SPDX-License-Identifier: GPL-2.0-or-later
// A back end for tests: the simulated adapter behind a tap that records each access while asked,
// and, when built with a fault (tests/CMakeLists.txt), corrupts one line on its way to the model.
#pragma once

#include <cstdint>
#include <vector>

// One port access as the tool made it.
struct Access {
	bool write;
	uint16_t address;
	uint8_t value;      // written, or what the status register read
	bool pause = false; // no access: a pause (write and address unused)
};

extern bool tapping;       // record accesses into tapped
extern bool tappingPauses; // and the pauses too
extern std::vector<Access> tapped;
