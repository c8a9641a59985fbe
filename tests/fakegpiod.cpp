// SPDX-License-Identifier: GPL-2.0-or-later
// The fake libgpiod (fakegpiod.h), with the simulated adapter behind the lines it is wired to.
#include "fakegpiod.h"

#include <cerrno>
#include <cstring>
#include <gpiod.h>

#include "simadapter.h"

// Plays GPIO chips whose lines are held in gpio, with the simulated adapter on chip 0. A caller
// opens a chip, gets or finds a line, requests it, then sets or reads it; a request marks the line
// with its consumer, and a release clears that mark. Setting a wired output rebuilds the adapter's
// whole byte from the line values, and reading the last wired line asks the adapter. Counters and
// the list of requests in gpio let a test check what was done.
FakeGpio gpio;

// The opaque handles libgpiod hands out, here a chip's index and a line's offset.
struct gpiod_chip {
	int index;
};
struct gpiod_line {
	int chip;
	unsigned offset;
	int requested; // 0 none, 1 output, 2 input
	// Kept through a release, so the adapter's byte still holds the level last given.
	int value;
};

static gpiod_chip CHIPS[16];
static gpiod_line LINES[16][64];

void fakeGpio(std::vector<FakeGpioChip> chips, const int *wired)
{
	gpio = {};
	gpio.chips = std::move(chips);
	// With no wiring given, gpio.wired keeps its defaults.
	for (int i = 0; wired != nullptr && i < LINECOUNT; i++)
		gpio.wired[i] = wired[i];
	// The handles are static, so requests and values of an earlier test would otherwise linger.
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
	// A set openError fails every open and is the errno told, even for an index out of range.
	if (index < 0 || index >= static_cast<int>(gpio.chips.size()) || gpio.openError != 0) {
		errno = gpio.openError != 0 ? gpio.openError : ENOENT;
		return nullptr;
	}
	gpio.opened++;
	return &CHIPS[index];
}

extern "C" {
// As libgpiod 1.6 looks a chip up: a label among the chips it can open (a chip it cannot open is
// passed over), then the text as a node's name or path, whose failure is the one errno tells.
gpiod_chip *__wrap_gpiod_chip_open_lookup(const char *descr)
{
	// With openError at EACCES, a matching name or path fails with EACCES, while a matching label
	// is passed over and ends in ENOENT.
	for (size_t c = 0; c < gpio.chips.size(); c++)
		if (gpio.chips[c].name == descr || "/dev/" + gpio.chips[c].name == descr ||
		    (gpio.chips[c].label == descr && gpio.openError == 0))
			return opened(static_cast<int>(c));
	errno = ENOENT;
	return nullptr;
}

gpiod_chip *__wrap_gpiod_chip_open_by_number(unsigned num)
{
	return opened(static_cast<int>(num));
}

void __wrap_gpiod_chip_close(gpiod_chip *)
{
	gpio.opened--;
}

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
	return static_cast<unsigned>(gpio.chips[static_cast<size_t>(chip->index)].lines.size());
}

gpiod_line *__wrap_gpiod_chip_get_line(gpiod_chip *chip, unsigned offset)
{
	// Keeps the offset within the lines the chip has: of 58, offset 57 is the last and 58 is
	// refused.
	if (offset >= __wrap_gpiod_chip_num_lines(chip)) {
		errno = EINVAL;
		return nullptr;
	}
	return &LINES[chip->index][offset];
}

gpiod_line *__wrap_gpiod_chip_find_line(gpiod_chip *chip, const char *name)
{
	const std::vector<FakeGpioLine> &lines = gpio.chips[static_cast<size_t>(chip->index)].lines;
	for (size_t l = 0; l < lines.size(); l++)
		if (lines[l].name == name)
			return &LINES[chip->index][l];
	errno = ENOENT;
	return nullptr;
}

unsigned __wrap_gpiod_line_offset(gpiod_line *line)
{
	return line->offset;
}

bool __wrap_gpiod_line_is_used(gpiod_line *line)
{
	return !gpio.chips[static_cast<size_t>(line->chip)].lines[line->offset].consumer.empty();
}

const char *__wrap_gpiod_line_consumer(gpiod_line *line)
{
	const std::string &consumer = gpio.chips[static_cast<size_t>(line->chip)].lines[line->offset].consumer;
	return consumer.empty() ? nullptr : consumer.c_str();
}

static int request(gpiod_line *line, const char *consumer, int kind, int value)
{
	FakeGpioLine &fake = gpio.chips[static_cast<size_t>(line->chip)].lines[line->offset];
	// A line already taken, by the test's setup or by an earlier request, is refused with nothing
	// changed or recorded.
	if (!fake.consumer.empty()) {
		errno = EBUSY;
		return -1;
	}
	fake.consumer = consumer;
	line->requested = kind;
	// An output's first level is stored without a SIMWRITE: the adapter gets it with the next set
	// that changes its byte.
	line->value = value;
	gpio.requests.push_back(std::string(kind == 1 ? "output " : "input ") + std::to_string(line->offset) + " " +
				consumer);
	return 0;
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
	gpio.chips[static_cast<size_t>(line->chip)].lines[line->offset].consumer.clear();
	line->requested = 0;
	gpio.released++;
}

int __wrap_gpiod_line_set_value(gpiod_line *line, int value)
{
	// Failed calls count too: failSetAt at 3 fails the third set, whichever line it is for. A line
	// not requested as output gives EPERM even then.
	if (++gpio.sets == gpio.failSetAt || line->requested != 1) {
		errno = line->requested != 1 ? EPERM : ENODEV;
		return -1;
	}
	// Taken before the change, so that a set which leaves the byte as it was makes no write to the
	// adapter.
	uint8_t before = adapterLines();
	line->value = value != 0;
	if (line->chip == 0 && adapterLines() != before)
		SIMWRITE(PORT, adapterLines());
	return 0;
}

int __wrap_gpiod_line_get_value(gpiod_line *line)
{
	gpio.gets++;
	if (line->requested == 0) {
		errno = EPERM;
		return -1;
	}
	// The adapter's answer is read afresh from the status register; other lines give back their
	// stored value, 0 for an input.
	if (line->chip == 0 && static_cast<int>(line->offset) == gpio.wired[LINECOUNT - 1])
		return (SIMREAD(static_cast<uint16_t>(PORT + 1)) & DATAIN) != 0;
	return line->value;
}
}
