// SPDX-License-Identifier: GPL-2.0-or-later
// A fake libgpiod, 1.6 or 2.x as the build has it, diverted at link time (GPIOWRAPS in
// tests/CMakeLists.txt): GPIO chips with their labels and named lines, lines another consumer
// holds, and the simulated adapter wired to seven lines of the first chip, as libgpiod's calls
// reach a real chip through the kernel's character device. Each line is requested on its own, as
// the back end does; the fake refuses to set a line that was not requested as an output, as the
// kernel does.
#pragma once

#include <string>
#include <vector>

#include "port.h"

struct FakeGpioLine {
	std::string name;
	std::string consumer; // "" for a free line
	bool held = false;    // held all the same, by a consumer that gave no name
};

struct FakeGpioChip {
	std::string name, label;
	std::vector<FakeGpioLine> lines;
};

struct FakeGpio {
	std::vector<FakeGpioChip> chips;
	int wired[LINECOUNT] = {-1, -1, -1, -1, -1, -1, -1}; // the first chip's lines the adapter is on
	int openError = 0;                                   // errno for opening any chip
	int requestError = 0;                                // errno for requesting any line
	long failSetAt = -1;                                 // the set (counting from 1) that fails, as a chip gone
	long sets = 0, gets = 0;
	std::vector<std::string> requests; // "output 17 studio2dump", "input 5 studio2dump", in order
	int released = 0;
	int opened = 0; // chips open now
};

extern FakeGpio gpio;
// A fresh fake: these chips, the adapter on WIRED (offsets of the first chip in the line map's
// order), the simulated adapter reset for a port that tells it no pauses.
void fakeGpio(std::vector<FakeGpioChip> chips, const int *wired);
// A Raspberry Pi's chip: 58 lines named GPIO0 to GPIO57.
FakeGpioChip piChip(const char *label = "pinctrl-bcm2711");
