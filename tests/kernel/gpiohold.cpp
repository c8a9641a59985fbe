// SPDX-License-Identifier: GPL-2.0-or-later
// Another program that holds a GPIO line, for the kernel tests: takes the line through libgpiod as
// an input (driving nothing the adapter would see) under its own consumer name, says "holding" and
// keeps it until it is ended.
//
//   gpiohold CHIP LINE CONSUMER
#include <cstdio>
#include <cstdlib>
#include <gpiod.h>
#include <unistd.h>

int main(int argc, char **argv)
{
	if (argc != 4) {
		fprintf(stderr, "usage: gpiohold CHIP LINE CONSUMER\n");
		return 2;
	}
	gpiod_chip *chip = gpiod_chip_open_lookup(argv[1]);
	gpiod_line *line = chip != nullptr ? gpiod_chip_get_line(chip, static_cast<unsigned>(atoi(argv[2]))) : nullptr;
	if (line == nullptr || gpiod_line_request_input(line, argv[3]) != 0) {
		perror("gpiohold");
		return 1;
	}
	printf("holding\n");
	fflush(stdout);
	pause();
	return 0;
}
