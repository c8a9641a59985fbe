// SPDX-License-Identifier: GPL-2.0-or-later
// The simulated Arduino board (arduinoboard.h) as a program of its own, for the end-to-end tests:
//
//   arduinosim FIRMWARE.elf CARTRIDGE PAUSE [silent|echo|boot=N|burst|twice|lose=N|unplug=N|hang=N]...
//
// It says "device PATH" on stdout once the terminal is there, serves one run, says its account on
// stderr and ends.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "arduinoboard.h"
#include "simadapter.h"

int main(int argc, char **argv)
{
	if (argc < 4) {
		fprintf(stderr, "usage: arduinosim FIRMWARE.elf CARTRIDGE PAUSE "
				"[silent|echo|boot=N|burst|twice|lose=N|unplug=N|hang=N]...\n");
		return 2;
	}
	size_t got;
	bool longer;
	if (SIMPLUG(argv[2], &got, &longer) != 0) {
		perror(argv[2]);
		return 1;
	}
	BoardFaults faults;
	for (int i = 4; i < argc; i++) {
		if (strcmp(argv[i], "silent") == 0)
			faults.silent = true;
		else if (strcmp(argv[i], "echo") == 0)
			faults.echo = true;
		else if (strncmp(argv[i], "lose=", 5) == 0)
			faults.loseAt = strtoul(argv[i] + 5, nullptr, 10);
		else if (strncmp(argv[i], "unplug=", 7) == 0)
			faults.unplugAt = strtoul(argv[i] + 7, nullptr, 10);
		else if (strncmp(argv[i], "boot=", 5) == 0)
			faults.boot = strtoul(argv[i] + 5, nullptr, 10);
		else if (strcmp(argv[i], "burst") == 0)
			faults.burst = true;
		else if (strcmp(argv[i], "twice") == 0)
			faults.twice = true;
		else if (strncmp(argv[i], "hang=", 5) == 0)
			faults.hangAt = strtoul(argv[i] + 5, nullptr, 10);
		else {
			fprintf(stderr, "arduinosim: what is %s?\n", argv[i]);
			return 2;
		}
	}
	std::string device = boardStart(argv[1], strtoul(argv[3], nullptr, 10), faults);
	if (device.empty())
		return 1;
	printf("device %s\n", device.c_str());
	fflush(stdout);
	return boardServe() ? 0 : 1;
}
