// Recording PORTWRITE, PORTREAD and SYSDELAY: the run is linked against these in place of a port.
#include "fakeport.h"

#include <cstdio>
#include <unistd.h>

#include "../src/port/port.h"

std::vector<Event> events;
std::function<uint8_t()> status;

static long printed()
{
	std::fflush(stdout);
	return static_cast<long>(lseek(STDOUT_FILENO, 0, SEEK_CUR));
}

void fakeReset()
{
	events.clear();
	status = [] { return uint8_t{0}; };
}

void PORTWRITE(uint16_t IOADDRESS, uint8_t VALUE)
{
	events.push_back({'W', IOADDRESS, VALUE, printed()});
}

uint8_t PORTREAD(uint16_t IOADDRESS)
{
	uint8_t value = status ? status() : 0;
	events.push_back({'R', IOADDRESS, value, printed()});
	return value;
}

void SYSDELAY()
{
	events.push_back({'P', 0, 0, printed()});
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
