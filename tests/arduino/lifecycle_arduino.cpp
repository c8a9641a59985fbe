// SPDX-License-Identifier: GPL-2.0-or-later
// studio2dump-arduino's row of the lifecycle: the firmware as built on simavr, in a thread of the
// run's own process, the simulated adapter on its pins; the run reaches it through a link to its
// terminal, named on the command line.
#include <algorithm>
#include <csignal>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "arduinoboard.h"
#include "arduinoport.h"
#include "lifecycle.h"
#include "simadapter.h"

namespace
{

// The link, in a folder of this test's process (made again by each child, removed at the end).
const std::string folder = "/tmp/studio2dump-lifecycle-" + std::to_string(getpid());
const std::string boardLink = folder + "/board";

struct Removed : testing::Environment {
	void TearDown() override
	{
		unlink(boardLink.c_str());
		rmdir(folder.c_str());
	}
};
const testing::Environment *removed = testing::AddGlobalTestEnvironment(new Removed);

} // namespace

const LifecycleRow LIFECYCLE = {
	.program = "studio2dump-arduino",
	.args = {"--device", boardLink},
	.settings = "Pause = " + std::to_string(ARDUINOPAUSE) + " ns on the wire (" + std::to_string(PAUSECYCLES) +
		    " cycles of the board's 16 MHz clock, 1% more for its tolerance)\nBoard = " + boardLink +
		    " (studio2dump-arduino 1, 1000000 baud)\n",
	.plug =
		[](const std::vector<uint8_t> &cartridge) {
			std::copy(cartridge.begin(), cartridge.end(), CARTRIDGE);
			std::string device = boardStart(FIRMWARE_PATH, static_cast<unsigned long>(PAUSECYCLES), {});
			mkdir(folder.c_str(), 0700);
			unlink(boardLink.c_str());
			if (device.empty() || symlink(device.c_str(), boardLink.c_str()) != 0)
				_exit(125);
			// The stop signals are the run's: the board's thread takes none.
			sigset_t all, before;
			sigfillset(&all);
			pthread_sigmask(SIG_BLOCK, &all, &before);
			std::thread([] { boardServe(false); }).detach();
			pthread_sigmask(SIG_SETMASK, &before, nullptr);
		},
	.unopenable = [] { unlink(boardLink.c_str()); },
	.unopenableWords = {"studio2dump-arduino: cannot open " + boardLink + ": No such file or directory"},
	// Some 75,000 bytes a dump: the board pulled out about half way.
	.lostMidway = [] { boardUnplugAt(37000); },
	.lostWords = {"studio2dump-arduino: the board on " + boardLink, "in the middle of the dump; nothing was saved",
		      "Was it unplugged"},
	.violations = [] { return boardViolations(); },
};
