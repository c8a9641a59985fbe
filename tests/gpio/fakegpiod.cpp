// SPDX-License-Identifier: GPL-2.0-or-later
// The fake libgpiod (fakegpiod.h), with the simulated adapter behind the lines it is wired to.
#include "fakegpiod.h"

#include <cerrno>
#include <cstring>
#include <gpiod.h>
#include <sys/stat.h>

#include "simadapter.h"

// Answers libgpiod's calls from tables in memory, so the back end can open chips and request, set
// and read lines without hardware. fakeGpio fills gpio and clears the tables; a handle is then a
// static entry that leads by index to the names and consumers in gpio.chips. The wrappers of both
// interfaces share the helpers above them, which keep the rules and the counts a test reads.
// Levels set on wired lines go to the simulated adapter as one byte, and its data line is read
// back.
FakeGpio gpio;

// A chip's index, and the state of each line, behind the handles of either interface.
struct gpiod_chip {
	int index;
};
// Only the request's state and level are here; who holds the line is kept in gpio.chips, so the
// two must change together, as request and release do.
struct FakeLine {
	int chip;
	unsigned offset;
	int requested; // 0 none, 1 output, 2 input
	int value;
};

static gpiod_chip CHIPS[16];
// Indexed by chip, then offset: a test's chips must fit in 16 by 64, as a Pi's 58 lines do.
static FakeLine LINES[16][64];

void fakeGpio(std::vector<FakeGpioChip> chips, const int *wired)
{
	// Also clears the injected errors and the counts, so a test sets openError, requestError or
	// failSetAt after this call, not before. The wiring falls back to -1, which a null WIRED
	// leaves in place: no set then reaches the adapter.
	gpio = {};
	gpio.chips = std::move(chips);
	for (int i = 0; wired != nullptr && i < LINECOUNT; i++)
		gpio.wired[i] = wired[i];
	// Every entry is reset, not just those of the chips given, so that no request or level carries
	// over from the case before.
	for (int c = 0; c < 16; c++) {
		CHIPS[c] = {c};
		for (unsigned l = 0; l < 64; l++)
			LINES[c][l] = {c, l, 0, 0};
	}
	SIMRESET(false);
}

FakeGpioChip piChip(const char *label)
{
	FakeGpioChip chip{"gpiochip0", label, {}};
	for (int l = 0; l < 58; l++)
		chip.lines.push_back({"GPIO" + std::to_string(l), ""});
	return chip;
}

// The byte on the adapter's lines: each output it is wired to, at its bit.
static uint8_t adapterLines()
{
	uint8_t byte = 0;
	for (int bit = 0; bit < LINECOUNT - 1; bit++)
		if (gpio.wired[bit] >= 0 && LINES[0][gpio.wired[bit]].value != 0)
			byte = static_cast<uint8_t>(byte | 1U << bit);
	return byte;
}

static gpiod_chip *opened(int index)
{
	if (index < 0 || index >= static_cast<int>(gpio.chips.size()) || gpio.openError != 0) {
		// An injected error wins over ENOENT.
		errno = gpio.openError != 0 ? gpio.openError : ENOENT;
		return nullptr;
	}
	gpio.opened++;
	return &CHIPS[index];
}

static int request(FakeLine *line, const char *consumer, int kind, int value)
{
	// Nothing is changed or logged until every check has passed, so gpio.requests lists only the
	// lines really taken, and a test can compare it with an empty list after a refusal.
	FakeGpioLine &fake = gpio.chips[static_cast<size_t>(line->chip)].lines[line->offset];
	if (!fake.consumer.empty() || fake.held || gpio.requestError != 0) {
		errno = gpio.requestError != 0 ? gpio.requestError : EBUSY;
		return -1;
	}
	fake.consumer = consumer;
	line->requested = kind;
	line->value = value;
	gpio.requests.push_back(std::string(kind == 1 ? "output " : "input ") + std::to_string(line->offset) + " " +
				consumer);
	return 0;
}

static void release(FakeLine *line)
{
	// The line is free to request again, but its level stays: adapterLines goes on counting it
	// until a new request or fakeGpio overwrites it.
	gpio.chips[static_cast<size_t>(line->chip)].lines[line->offset].consumer.clear();
	line->requested = 0;
	gpio.released++;
}

// A set reaches the chip: refused on a line not requested as an output, as the kernel does.
static int setLine(FakeLine *line, int value)
{
	// The count goes up before either check, so refused sets count towards failSetAt too. Its
	// default of -1 is never reached, and a set that matches fails alone: the next one works
	// again.
	if (++gpio.sets == gpio.failSetAt || line->requested != 1) {
		errno = line->requested != 1 ? EPERM : ENODEV;
		return -1;
	}
	uint8_t before = adapterLines();
	line->value = value != 0;
	if (line->chip == 0 && adapterLines() != before)
		SIMWRITE(PORT, adapterLines());
	return 0;
}

static int getLine(FakeLine *line)
{
	gpio.gets++;
	if (line->requested == 0) {
		errno = EPERM;
		return -1;
	}
	// The wired input has no stored level: each read asks the simulated adapter at that moment. An
	// unwired input is -1 here, which no offset equals, so the stored value is returned.
	if (line->chip == 0 && static_cast<int>(line->offset) == gpio.wired[LINECOUNT - 1])
		return (SIMREAD(static_cast<uint16_t>(PORT + 1)) & DATAIN) != 0;
	return line->value;
}

static bool used(int chip, unsigned offset)
{
	const FakeGpioLine &line = gpio.chips[static_cast<size_t>(chip)].lines[offset];
	return !line.consumer.empty() || line.held;
}

// Null for a free line and for one held without a name alike; used tells them apart. The pointer
// is into gpio.chips and lasts only until the consumer changes or fakeGpio runs.
static const char *consumerOf(int chip, unsigned offset)
{
	const std::string &consumer = gpio.chips[static_cast<size_t>(chip)].lines[offset].consumer;
	return consumer.empty() ? nullptr : consumer.c_str();
}

static unsigned lineCount(int chip)
{
	return static_cast<unsigned>(gpio.chips[static_cast<size_t>(chip)].lines.size());
}

static long lineNamed(int chip, const char *name)
{
	const std::vector<FakeGpioLine> &lines = gpio.chips[static_cast<size_t>(chip)].lines;
	// The first of several lines with the same name wins.
	for (size_t l = 0; l < lines.size(); l++)
		if (lines[l].name == name)
			return static_cast<long>(l);
	errno = ENOENT;
	return -1;
}

// The chip whose node is PATH, or -1: under /dev by its name, or where a name that is a path says.
static int chipAt(const char *path)
{
	for (size_t c = 0; c < gpio.chips.size(); c++) {
		const std::string &name = gpio.chips[c].name;
		// The match is by exact text: "gpiochip0" answers to "/dev/gpiochip0", while "./odd:name"
		// holds a slash and answers to itself.
		if ((name.find('/') != std::string::npos ? name : "/dev/" + name) == path)
			return static_cast<int>(c);
	}
	return -1;
}

// Both interfaces open a chip by its node's path alone (the back end looks chips up itself).
extern "C" gpiod_chip *__wrap_gpiod_chip_open(const char *path)
{
	int c = chipAt(path);
	if (c < 0) {
		// As libgpiod: a path that is there but no GPIO chip is refused by what it is.
		struct stat st;
		// The real file system is asked here: /dev/null gives ENODEV; a file, directory or FIFO
		// gives ENOTTY.
		errno = stat(path, &st) != 0 ? ENOENT : S_ISCHR(st.st_mode) ? ENODEV : ENOTTY;
		return nullptr;
	}
	// openError applies only now, so a path that names no fake chip keeps its own error.
	return opened(c);
}

extern "C" void __wrap_gpiod_chip_close(gpiod_chip *)
{
	// Only the count changes: lines still requested stay taken until they are released.
	gpio.opened--;
}

#if STUDIO2DUMP_GPIOD == 1

// Under 1.6 a line's handle is the line itself.
struct gpiod_line : FakeLine {
};

static gpiod_line *handle(FakeLine *line)
{
	return static_cast<gpiod_line *>(line);
}

extern "C" {
const char *__wrap_gpiod_chip_label(gpiod_chip *chip)
{
	return gpio.chips[static_cast<size_t>(chip->index)].label.c_str();
}

const char *__wrap_gpiod_chip_name(gpiod_chip *chip)
{
	return gpio.chips[static_cast<size_t>(chip->index)].name.c_str();
}

unsigned __wrap_gpiod_chip_num_lines(gpiod_chip *chip)
{
	return lineCount(chip->index);
}

gpiod_line *__wrap_gpiod_chip_get_line(gpiod_chip *chip, unsigned offset)
{
	// The bound is the chip's own line count, not the table's: offset 58 on a Pi's chip is refused
	// though LINES has room for it.
	if (offset >= lineCount(chip->index)) {
		errno = EINVAL;
		return nullptr;
	}
	return handle(&LINES[chip->index][offset]);
}

gpiod_line *__wrap_gpiod_chip_find_line(gpiod_chip *chip, const char *name)
{
	long offset = lineNamed(chip->index, name);
	// errno is already set by lineNamed when the name is not found.
	return offset < 0 ? nullptr : handle(&LINES[chip->index][offset]);
}

unsigned __wrap_gpiod_line_offset(gpiod_line *line)
{
	return line->offset;
}

bool __wrap_gpiod_line_is_used(gpiod_line *line)
{
	return used(line->chip, line->offset);
}

const char *__wrap_gpiod_line_consumer(gpiod_line *line)
{
	return consumerOf(line->chip, line->offset);
}

int __wrap_gpiod_line_request_output(gpiod_line *line, const char *consumer, int default_val)
{
	return request(line, consumer, 1, default_val);
}

int __wrap_gpiod_line_request_input(gpiod_line *line, const char *consumer)
{
	return request(line, consumer, 2, 0);
}

void __wrap_gpiod_line_release(gpiod_line *line)
{
	release(line);
}

int __wrap_gpiod_line_set_value(gpiod_line *line, int value)
{
	return setLine(line, value);
}

int __wrap_gpiod_line_get_value(gpiod_line *line)
{
	return getLine(line);
}
}

#else

// Under 2.x: a chip's information, a line's, the settings and configurations a request is made
// of (one at a time, as the back end makes them), and a request of one line.
struct gpiod_chip_info {
	int chip;
};
struct gpiod_line_info {
	int chip;
	unsigned offset;
};
struct gpiod_line_settings {
	gpiod_line_direction direction;
	gpiod_line_value value;
};
struct gpiod_line_config {
	unsigned offset;
	gpiod_line_settings settings;
	bool set;
};
// The name is copied into the string, so the caller's buffer need not outlive the call that sets
// it.
struct gpiod_request_config {
	std::string consumer;
};
struct gpiod_line_request {
	FakeLine *line;
};

static gpiod_chip_info CHIPINFO[16];
// One entry for all lines: asking about a second line overwrites what the first pointer shows, so
// each must be read before the next is fetched.
static gpiod_line_info LINEINFO;
static gpiod_line_settings SETTINGS;
static gpiod_line_config LINECONFIG;
static gpiod_request_config REQUESTCONFIG;
// One entry per line, unlike the single objects above, because a request stays in use while the
// others are made.
static gpiod_line_request REQUESTS[16][64];

extern "C" {
gpiod_chip_info *__wrap_gpiod_chip_get_info(gpiod_chip *chip)
{
	CHIPINFO[chip->index].chip = chip->index;
	return &CHIPINFO[chip->index];
}

const char *__wrap_gpiod_chip_info_get_name(gpiod_chip_info *info)
{
	return gpio.chips[static_cast<size_t>(info->chip)].name.c_str();
}

const char *__wrap_gpiod_chip_info_get_label(gpiod_chip_info *info)
{
	return gpio.chips[static_cast<size_t>(info->chip)].label.c_str();
}

size_t __wrap_gpiod_chip_info_get_num_lines(gpiod_chip_info *info)
{
	return lineCount(info->chip);
}

// The objects are static, so this and the other free calls have nothing to give back.
void __wrap_gpiod_chip_info_free(gpiod_chip_info *) {}

int __wrap_gpiod_chip_get_line_offset_from_name(gpiod_chip *chip, const char *name)
{
	return static_cast<int>(lineNamed(chip->index, name));
}

gpiod_line_info *__wrap_gpiod_chip_get_line_info(gpiod_chip *chip, unsigned offset)
{
	if (offset >= lineCount(chip->index)) {
		errno = EINVAL;
		return nullptr;
	}
	LINEINFO = {chip->index, offset};
	return &LINEINFO;
}

bool __wrap_gpiod_line_info_is_used(gpiod_line_info *info)
{
	return used(info->chip, info->offset);
}

const char *__wrap_gpiod_line_info_get_consumer(gpiod_line_info *info)
{
	return consumerOf(info->chip, info->offset);
}

void __wrap_gpiod_line_info_free(gpiod_line_info *) {}

gpiod_line_settings *__wrap_gpiod_line_settings_new()
{
	// Back to the defaults each time, so that an earlier line's direction or value does not leak
	// into the next request.
	SETTINGS = {GPIOD_LINE_DIRECTION_AS_IS, GPIOD_LINE_VALUE_INACTIVE};
	return &SETTINGS;
}

void __wrap_gpiod_line_settings_free(gpiod_line_settings *) {}

int __wrap_gpiod_line_settings_set_direction(gpiod_line_settings *settings, gpiod_line_direction direction)
{
	settings->direction = direction;
	return 0;
}

int __wrap_gpiod_line_settings_set_output_value(gpiod_line_settings *settings, gpiod_line_value value)
{
	settings->value = value;
	return 0;
}

gpiod_line_config *__wrap_gpiod_line_config_new()
{
	// This clears the set flag too, so a configuration that never had a line added is refused when
	// the request is made.
	LINECONFIG = {};
	return &LINECONFIG;
}

void __wrap_gpiod_line_config_free(gpiod_line_config *) {}

int __wrap_gpiod_line_config_add_line_settings(gpiod_line_config *config, const unsigned *offsets, size_t num_offsets,
					       gpiod_line_settings *settings)
{
	if (num_offsets != 1) { // the back end requests each line on its own
		errno = EINVAL;
		return -1;
	}
	*config = {offsets[0], *settings, true};
	return 0;
}

gpiod_request_config *__wrap_gpiod_request_config_new()
{
	REQUESTCONFIG = {};
	return &REQUESTCONFIG;
}

void __wrap_gpiod_request_config_free(gpiod_request_config *) {}

void __wrap_gpiod_request_config_set_consumer(gpiod_request_config *config, const char *consumer)
{
	config->consumer = consumer;
}

gpiod_line_request *__wrap_gpiod_chip_request_lines(gpiod_chip *chip, gpiod_request_config *request,
						    gpiod_line_config *config)
{
	if (!config->set || config->offset >= lineCount(chip->index)) {
		errno = EINVAL;
		return nullptr;
	}
	FakeLine *line = &LINES[chip->index][config->offset];
	// Any direction but output, as-is included, is requested as an input, with level 0.
	bool output = config->settings.direction == GPIOD_LINE_DIRECTION_OUTPUT;
	// The parameter named request hides the helper, hence the :: before it. On failure errno is
	// the helper's, EBUSY or the injected one.
	if (::request(line, request->consumer.c_str(), output ? 1 : 2,
		      output && config->settings.value == GPIOD_LINE_VALUE_ACTIVE) != 0)
		return nullptr;
	REQUESTS[chip->index][config->offset] = {line};
	return &REQUESTS[chip->index][config->offset];
}

void __wrap_gpiod_line_request_release(gpiod_line_request *request)
{
	release(request->line);
}

int __wrap_gpiod_line_request_set_value(gpiod_line_request *request, unsigned offset, gpiod_line_value value)
{
	// A request holds one line, so another offset is refused before setLine and does not count in
	// gpio.sets.
	if (offset != request->line->offset) {
		errno = EINVAL;
		return -1;
	}
	return setLine(request->line, value == GPIOD_LINE_VALUE_ACTIVE);
}

gpiod_line_value __wrap_gpiod_line_request_get_value(gpiod_line_request *request, unsigned offset)
{
	if (offset != request->line->offset) {
		errno = EINVAL;
		return GPIOD_LINE_VALUE_ERROR;
	}
	int level = getLine(request->line);
	// The failure is tested first, since -1 is also nonzero and would otherwise pass for an active
	// line.
	return level < 0 ? GPIOD_LINE_VALUE_ERROR : level != 0 ? GPIOD_LINE_VALUE_ACTIVE : GPIOD_LINE_VALUE_INACTIVE;
}
}

#endif
