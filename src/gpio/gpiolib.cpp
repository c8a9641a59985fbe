// SPDX-License-Identifier: GPL-2.0-or-later
// libgpiod's calls for the GPIO back end (gpiolib.h), for the interface the build has: 1.6, whose
// lines are handles of the chip, or 2.x, whose lines are requests apart from it; a chip opened by
// its node's path under either, and looked up by this file's own lookup. Either way each line is
// requested on its own: under 1.6 a set of one line of a bulk request sets them all.
#include "gpiolib.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <gpiod.h>
#include <sys/stat.h>

#include "port.h"
#include "text.h"

#if !defined(STUDIO2DUMP_GPIOD)
#error "STUDIO2DUMP_GPIOD, libgpiod's major version, comes from the build (CMakeLists.txt)"
#endif

static gpiod_chip *CHIP;

#if STUDIO2DUMP_GPIOD == 1

static gpiod_line *LINES[LINECOUNT];

static bool OPENPATH(const char *PATH)
{
	CHIP = gpiod_chip_open(PATH);
	return CHIP != nullptr;
}

const char *CHIPNAME()
{
	return gpiod_chip_name(CHIP);
}

const char *CHIPLABEL()
{
	const char *LABEL = gpiod_chip_label(CHIP);
	return LABEL != nullptr ? LABEL : "";
}

unsigned CHIPLINES()
{
	return gpiod_chip_num_lines(CHIP);
}

long LINENAMED(const char *NAME)
{
	gpiod_line *LINE = gpiod_chip_find_line(CHIP, NAME);
	return LINE != nullptr ? static_cast<long>(gpiod_line_offset(LINE)) : -1;
}

bool LINEHELD(unsigned OFFSET, char *HOLDER, size_t SIZE)
{
	gpiod_line *LINE = gpiod_chip_get_line(CHIP, OFFSET);
	if (LINE == nullptr || !gpiod_line_is_used(LINE))
		return false;
	const char *CONSUMER = gpiod_line_consumer(LINE);
	snprintf(HOLDER, SIZE, "%s", CONSUMER != nullptr ? CONSUMER : "unnamed");
	return true;
}

int LINETAKE(int INDEX, unsigned OFFSET, bool OUTPUT, const char *CONSUMER)
{
	LINES[INDEX] = gpiod_chip_get_line(CHIP, OFFSET);
	if (LINES[INDEX] == nullptr)
		return -1;
	int TAKEN = OUTPUT ? gpiod_line_request_output(LINES[INDEX], CONSUMER, 0)
			   : gpiod_line_request_input(LINES[INDEX], CONSUMER);
	if (TAKEN != 0)
		LINES[INDEX] = nullptr;
	return TAKEN != 0 ? -1 : 0;
}

void LINELET(int INDEX)
{
	if (LINES[INDEX] != nullptr)
		gpiod_line_release(LINES[INDEX]);
	LINES[INDEX] = nullptr;
}

int LINESET(int INDEX, int LEVEL)
{
	return gpiod_line_set_value(LINES[INDEX], LEVEL);
}

int LINEGET(int INDEX)
{
	return gpiod_line_get_value(LINES[INDEX]);
}

#else

// The open chip's name, label and count of lines, read once; each line's request and offset.
static char NAME[64], LABEL[64];
static unsigned NUMLINES;
static gpiod_line_request *REQUESTS[LINECOUNT];
static unsigned OFFSETS[LINECOUNT];

static bool OPENPATH(const char *PATH)
{
	CHIP = gpiod_chip_open(PATH);
	if (CHIP == nullptr)
		return false;
	gpiod_chip_info *INFO = gpiod_chip_get_info(CHIP);
	if (INFO == nullptr) {
		int ERROR = errno;
		CHIPCLOSE();
		errno = ERROR;
		return false;
	}
	snprintf(NAME, sizeof NAME, "%s", gpiod_chip_info_get_name(INFO));
	snprintf(LABEL, sizeof LABEL, "%s", gpiod_chip_info_get_label(INFO));
	NUMLINES = static_cast<unsigned>(gpiod_chip_info_get_num_lines(INFO));
	gpiod_chip_info_free(INFO);
	return true;
}

const char *CHIPNAME()
{
	return NAME;
}

const char *CHIPLABEL()
{
	return LABEL;
}

unsigned CHIPLINES()
{
	return NUMLINES;
}

long LINENAMED(const char *LINENAME)
{
	return gpiod_chip_get_line_offset_from_name(CHIP, LINENAME);
}

bool LINEHELD(unsigned OFFSET, char *HOLDER, size_t SIZE)
{
	gpiod_line_info *INFO = gpiod_chip_get_line_info(CHIP, OFFSET);
	if (INFO == nullptr)
		return false;
	bool USED = gpiod_line_info_is_used(INFO);
	if (USED) {
		const char *CONSUMER = gpiod_line_info_get_consumer(INFO);
		snprintf(HOLDER, SIZE, "%s", CONSUMER != nullptr && *CONSUMER != '\0' ? CONSUMER : "unnamed");
	}
	gpiod_line_info_free(INFO);
	return USED;
}

int LINETAKE(int INDEX, unsigned OFFSET, bool OUTPUT, const char *CONSUMER)
{
	gpiod_line_settings *SETTINGS = gpiod_line_settings_new();
	gpiod_line_config *LINECONFIG = gpiod_line_config_new();
	gpiod_request_config *REQUEST = gpiod_request_config_new();
	REQUESTS[INDEX] = nullptr;
	if (SETTINGS != nullptr && LINECONFIG != nullptr && REQUEST != nullptr &&
	    gpiod_line_settings_set_direction(SETTINGS,
					      OUTPUT ? GPIOD_LINE_DIRECTION_OUTPUT : GPIOD_LINE_DIRECTION_INPUT) == 0 &&
	    gpiod_line_settings_set_output_value(SETTINGS, GPIOD_LINE_VALUE_INACTIVE) == 0 &&
	    gpiod_line_config_add_line_settings(LINECONFIG, &OFFSET, 1, SETTINGS) == 0) {
		gpiod_request_config_set_consumer(REQUEST, CONSUMER);
		REQUESTS[INDEX] = gpiod_chip_request_lines(CHIP, REQUEST, LINECONFIG);
	}
	int ERROR = errno;
	gpiod_request_config_free(REQUEST);
	gpiod_line_config_free(LINECONFIG);
	gpiod_line_settings_free(SETTINGS);
	errno = ERROR;
	OFFSETS[INDEX] = OFFSET;
	return REQUESTS[INDEX] != nullptr ? 0 : -1;
}

void LINELET(int INDEX)
{
	if (REQUESTS[INDEX] != nullptr)
		gpiod_line_request_release(REQUESTS[INDEX]);
	REQUESTS[INDEX] = nullptr;
}

int LINESET(int INDEX, int LEVEL)
{
	return gpiod_line_request_set_value(REQUESTS[INDEX], OFFSETS[INDEX],
					    LEVEL != 0 ? GPIOD_LINE_VALUE_ACTIVE : GPIOD_LINE_VALUE_INACTIVE);
}

int LINEGET(int INDEX)
{
	gpiod_line_value VALUE = gpiod_line_request_get_value(REQUESTS[INDEX], OFFSETS[INDEX]);
	return VALUE == GPIOD_LINE_VALUE_ERROR ? -1 : VALUE == GPIOD_LINE_VALUE_ACTIVE ? 1 : 0;
}

#endif

void CHIPCLOSE()
{
	if (CHIP != nullptr)
		gpiod_chip_close(CHIP);
	CHIP = nullptr;
}

bool CHIPNUMBER(unsigned N)
{
	char PATH[32];
	snprintf(PATH, sizeof PATH, "/dev/gpiochip%u", N);
	return OPENPATH(PATH);
}

// As gpiodetect names a chip: a number, a path, a name under /dev, then a label among the chips.
// The lookup is this back end's own under either interface (2.x opens paths alone, and 1.6's
// gpiod_chip_open_lookup passes over the chips it cannot open, so that a chip this user may not
// open is told as no chip at all): where no chip answers and one refused this user, it says so
// (EACCES).
bool CHIPOPEN(const char *LOOKUP)
{
	unsigned long NUMBER;
	const char *AFTER;
	if (DECIMAL(LOOKUP, 0xFFFF, &NUMBER, &AFTER) && *AFTER == '\0')
		return CHIPNUMBER(static_cast<unsigned>(NUMBER));
	if (strncmp(LOOKUP, "/dev/", 5) == 0)
		return OPENPATH(LOOKUP);
	// A path elsewhere (./odd:name): only a character device is opened, as libgpiod would refuse
	// anything else (ENOTTY), and a FIFO is not waited on.
	struct stat ST;
	int FORBIDDEN = 0;
	if (strchr(LOOKUP, '/') != nullptr) {
		if (stat(LOOKUP, &ST) == 0 && !S_ISCHR(ST.st_mode)) {
			errno = ENOTTY;
			return false;
		}
		if (OPENPATH(LOOKUP))
			return true;
		if (errno == EACCES || errno == EPERM)
			FORBIDDEN = errno;
	}
	if (strchr(LOOKUP, '/') == nullptr) {
		char PATH[96];
		snprintf(PATH, sizeof PATH, "/dev/%s", LOOKUP);
		if (OPENPATH(PATH))
			return true;
		if (errno == EACCES || errno == EPERM)
			FORBIDDEN = errno;
	}
	for (unsigned N = 0; N < 64; N++) {
		if (!CHIPNUMBER(N)) {
			if (errno == EACCES || errno == EPERM)
				FORBIDDEN = errno;
			continue;
		}
		if (strcmp(CHIPLABEL(), LOOKUP) == 0)
			return true;
		CHIPCLOSE();
	}
	errno = FORBIDDEN != 0 ? FORBIDDEN : ENOENT;
	return false;
}
