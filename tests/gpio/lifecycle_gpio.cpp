// SPDX-License-Identifier: GPL-2.0-or-later
// studio2dump-gpio's row of the lifecycle: a Raspberry Pi 4's chip on the faked libgpiod, the
// simulated adapter on its header's lines.
#include <algorithm>

#include "fakegpiod.h"
#include "gpioport.h"
#include "lifecycle.h"
#include "simadapter.h"

const LifecycleRow LIFECYCLE = {
	.program = "studio2dump-gpio",
	.settings = "Pause = " + std::to_string(GPIOPAUSE) +
		    " ns on the wire (by the clock)\nGPIO = gpiochip0 (pinctrl-bcm2711), lines 17 27 22 23 24 25 5\n",
	.plug =
		[](const std::vector<uint8_t> &cartridge) {
			fakeGpio({piChip()}, PILINES);
			std::copy(cartridge.begin(), cartridge.end(), CARTRIDGE);
		},
	.unopenable = [] { gpio.chips = {}; },
	.unopenableWords = {"studio2dump-gpio: no Raspberry Pi GPIO header is here"},
	// A dump sets some 50 lines a read: the chip gone some way into it.
	.lostMidway = [] { gpio.failSetAt = 20000; },
	.lostWords = {"studio2dump-gpio: the GPIO chip gpiochip0 (pinctrl-bcm2711) failed to set line ",
		      "in the middle of the dump; nothing was saved: No such device"},
	.violations = [] { return static_cast<unsigned long>(SIMFINISH()); },
};
