// SPDX-License-Identifier: GPL-2.0-or-later
// Recording PORTWRITE and PORTREAD, and a stand-in for the pause's busy loop: the run is linked
// against these in place of a port, with the real SYSDELAY, whose call of COUNTDOWN is mocked
// here (wrap.h) so that each pause is seen, not waited for.
#include "fakeport.h"

#include <cstdio>
#include <unistd.h>

#include "backend.h"
#include "port.h"
#include "report.h"
#include "wrap.h"

std::vector<Event> events;
std::function<uint8_t()> status;
uint32_t countUpTo;
uint32_t steps;

static long printed()
{
	std::fflush(stdout);
	return static_cast<long>(lseek(STDOUT_FILENO, 0, SEEK_CUR));
}

static uint32_t recordPause(uint32_t START)
{
	events.push_back({'P', 0, 0, START, printed()});
	steps = START <= countUpTo ? __real_COUNTDOWN(START) : 0;
	return steps;
}

void fakeReset()
{
	events.clear();
	status = [] { return uint8_t{0}; };
	countUpTo = 0;
	steps = 0;
	mock.COUNTDOWN = recordPause;
}

void PORTPAUSE()
{
	BUSYPAUSE();
}

void PORTWRITE(uint16_t REGISTER, uint8_t VALUE)
{
	events.push_back({'W', REGISTER, VALUE, 0, printed()});
}

uint8_t PORTREAD(uint16_t REGISTER)
{
	uint8_t value = status ? status() : 0;
	events.push_back({'R', REGISTER, value, 0, printed()});
	return value;
}

std::string eventText(const std::vector<Event> &list)
{
	std::string text;
	char item[8];
	for (const Event &e : list) {
		if (!text.empty())
			text += ' ';
		if (e.kind == 'W')
			std::snprintf(item, sizeof item, "W%02x", e.value);
		else
			std::snprintf(item, sizeof item, "%c", e.kind);
		text += item;
	}
	return text;
}

std::vector<uint8_t> writes()
{
	std::vector<uint8_t> values;
	for (const Event &e : events)
		if (e.kind == 'W')
			values.push_back(e.value);
	return values;
}

std::vector<LineState> lineStates(uint8_t before)
{
	std::vector<LineState> states;
	LineState now = {before, 0};
	for (const Event &e : events) {
		if (e.kind == 'W')
			now.lines = e.value;
		else if (e.kind == 'R')
			now.datain = (e.value & DATAIN) ? 1 : 0;
		else
			continue;
		states.push_back(now);
	}
	return states;
}

// The recording port's descriptor: the parallel port's banner, and nothing to open or let go.
static int RECORDINGOPEN()
{
	return EXITOK;
}

// Options of its own, more than any real back end has (--knob1 to --knobN, 12 unless a test offers
// more), each taken noted in order; and files of its own, filesNamed of them.
std::vector<std::string> knobsTaken;
int filesNamed = 0;
static char KNOBNAMES[64][12];
static option KNOBTABLE[65];
void offerKnobs(int COUNT)
{
	int N = 0;
	for (; N < COUNT && N < 64; N++) {
		snprintf(KNOBNAMES[N], sizeof KNOBNAMES[N], "knob%d", N + 1);
		KNOBTABLE[N] = {KNOBNAMES[N], required_argument, nullptr, 1001 + N};
	}
	KNOBTABLE[N] = {nullptr, 0, nullptr, 0};
}
static const bool KNOBSOFFERED = (offerKnobs(12), true);
static const RUNFILE *FILES(int *COUNT)
{
	static RUNFILE NAMED[16];
	for (int I = 0; I < filesNamed && I < 16; I++)
		NAMED[I] = {nullptr, "a file of the port's", false, false};
	*COUNT = filesNamed;
	return NAMED;
}
static int KNOB(int LETTER, const char *VALUE)
{
	knobsTaken.push_back(std::to_string(LETTER - 1000) + "=" + VALUE);
	return EXITOK;
}

const BACKEND THEBACKEND = {
	.PROGRAM = "studio2dump",
	.THROUGH = "through a recording port",
	.OPTIONS = KNOBTABLE,
	.OPTION = KNOB,
	.FILES = FILES,
	.OPEN = RECORDINGOPEN,
	.SETTINGS = ADDRESSSETTINGS,
	.SUMMARY = ADDRESSSUMMARY,
};
