// SPDX-License-Identifier: GPL-2.0-or-later
// Another program that holds a GPIO line, for the kernel tests: takes the line through libgpiod as
// an input (driving nothing the adapter would see) under its own consumer name, says "holding" and
// keeps it until it is ended.
//
//   gpiohold CHIP LINE CONSUMER
//
// CHIP is the chip's node under libgpiod 2 (which opens paths alone), as any lookup under 1.6.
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
	auto offset = static_cast<unsigned>(atoi(argv[2]));
#if STUDIO2DUMP_GPIOD == 1
	gpiod_chip *chip = gpiod_chip_open_lookup(argv[1]);
	gpiod_line *line = chip != nullptr ? gpiod_chip_get_line(chip, offset) : nullptr;
	if (line == nullptr || gpiod_line_request_input(line, argv[3]) != 0) {
		perror("gpiohold");
		return 1;
	}
#else
	gpiod_chip *chip = gpiod_chip_open(argv[1]);
	gpiod_line_settings *settings = gpiod_line_settings_new();
	gpiod_line_config *lines = gpiod_line_config_new();
	gpiod_request_config *request = gpiod_request_config_new();
	if (chip == nullptr || settings == nullptr || lines == nullptr || request == nullptr ||
	    gpiod_line_settings_set_direction(settings, GPIOD_LINE_DIRECTION_INPUT) != 0 ||
	    gpiod_line_config_add_line_settings(lines, &offset, 1, settings) != 0) {
		perror("gpiohold");
		return 1;
	}
	gpiod_request_config_set_consumer(request, argv[3]);
	if (gpiod_chip_request_lines(chip, request, lines) == nullptr) {
		perror("gpiohold");
		return 1;
	}
#endif
	printf("holding\n");
	fflush(stdout);
	pause();
	return 0;
}
