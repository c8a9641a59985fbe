// SPDX-License-Identifier: GPL-2.0-or-later
// studio2dump-ftdi's row of the lifecycle: an FT232R on the faked libftdi, the simulated adapter on
// its pins.
#include <algorithm>
#include <cerrno>

#include "fakeftdi.h"
#include "ftdiport.h"
#include "lifecycle.h"
#include "simadapter.h"

const LifecycleRow LIFECYCLE = {
	.program = "studio2dump-ftdi",
	.args = {},
	.settings = ftdiSettings("FT232R, serial FT0001 at bus 001 device 005"),
	.plug =
		[](const std::vector<uint8_t> &cartridge) {
			fakeBoards({{.serial = "FT0001", .device = 5}}, WIRETIME);
			std::copy(cartridge.begin(), cartridge.end(), CARTRIDGE);
		},
	.unopenable = [] { usb.accessError = EACCES; },
	.unopenableWords = {"cannot open the board FT232R, serial FT0001 at bus 001 device 005", "Permission denied"},
	// A window is 17 round trips: pulled out in the middle of the first.
	.lostMidway = [] { usb.pullAt = 8; },
	.lostWords = {"stopped answering in the middle of the dump; nothing was saved", "Plug it back in"},
	.whyNot = "",
	.violations = [] { return static_cast<unsigned long>(SIMFINISH()); },
};
