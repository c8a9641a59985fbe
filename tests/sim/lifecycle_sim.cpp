// SPDX-License-Identifier: GPL-2.0-or-later
// studio2dump-sim's row of the lifecycle: the simulator as it is built, the cartridge from cart.bin.
#include <sys/stat.h>
#include <unistd.h>

#include "lifecycle.h"

const LifecycleRow LIFECYCLE = {
	.program = "studio2dump-sim",
	.args = {"cart.bin"},
	.settings = "",
	.plug = [](const std::vector<uint8_t> &) {},
	// Its port is its cartridge: one that cannot be read is refused, before a line is driven.
	.unopenable =
		[] {
			unlink("cart.bin");
			mkdir("cart.bin", 0755);
		},
	.unopenableWords = {"studio2dump-sim: cannot read the cartridge image cart.bin: Is a directory"},
	.unopenableStatus = 2,
	.lostMidway = {},
	.lostWords = {},
	.whyNot = "a simulated adapter is never pulled out: a lost port is the other back ends' to show",
	// Any rule broken ends the simulator's own run with status 3, which the whole dump holds.
	.violations = [] { return 0UL; },
};
