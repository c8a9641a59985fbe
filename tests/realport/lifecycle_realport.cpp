// SPDX-License-Identifier: GPL-2.0-or-later
// studio2dump's row of the lifecycle: the stand-in ppdev driver, the simulated adapter behind it.
#include <algorithm>
#include <cerrno>

#include "lifecycle.h"
#include "port.h"
#include "readcost.h"
#include "simadapter.h"
#include "standin.h"

const LifecycleRow LIFECYCLE = {
	.program = "studio2dump",
	.args = {},
	.settings = "",
	.plug =
		[](const std::vector<uint8_t> &cartridge) {
			static Tree tree(PORT);
			standin = {};
			standin.tree = tree.dir.path();
			standinReset();
			std::copy(cartridge.begin(), cartridge.end(), CARTRIDGE);
			SIMRESET(false); // the real back end tells the model no pauses
			standinInstall();
		},
	.unopenable = [] { standin.openError = EACCES; },
	.unopenableWords = {"studio2dump: cannot reach the parallel port at "},
	// Half the data accesses of a dump: the start-up writes, then each read's writes and samples.
	.lostMidway =
		[] {
			standin.failAt = (3 + 1024L * (READWRITES + READSAMPLES)) / 2;
			standin.failError = EIO;
		},
	.lostWords = {"studio2dump: the dump stopped, nothing was saved: ", "Input/output error"},
	.whyNot = "",
	.violations = [] { return static_cast<unsigned long>(SIMFINISH()); },
};
