// SPDX-License-Identifier: GPL-2.0-or-later
// The adapter behind the test module's GPIO chip, for the kernel tests: run in the guest, it opens
// /dev/gpiorelay (which makes the chip appear), and answers the chip's calls with the simulated
// adapter wired to seven of its lines, as the adapter on a Raspberry Pi's header answers the
// kernel's own driver.
//
//   gpiomodel CARTRIDGE PAUSE ADDRDATA,ADDRCLOCK,DATACLOCK,DATALOAD,ADDRPHASE,HIGHLATCH,DATAIN [FAULT]...
//
// Each call comes stamped with the guest's clock, which under QEMU's fixed instruction count runs
// the same whatever the host's load: a level that stood PAUSE nanoseconds or more before the next
// call counts as paused (SIMPAUSE), and a line change or sample the adapter needs a pause before
// and did not get is a violation. What it does on request: fail=N (the Nth sample of a run fails,
// as a call to a chip gone wrong), vanish=N (at the Nth sample of a run the model is gone, and the
// chip with it).
//
// Each run (from the first of the seven lines taken to the last let go) is said on stderr: "run K:
// A accesses, V violations" with the violations listed, then "gpio: R requests, S sets, G gets,
// calls at least N ns apart". The account is written before the last line's release returns.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "gpiorelay/relay.h"
#include "port.h"
#include "simadapter.h"

namespace
{

int device = -1;
long pauseNs = 0;
int wired[LINECOUNT]; // the chip's line for each adapter line, in the line map's order
unsigned long failAt = 0, vanishAt = 0;

// The run under way.
unsigned runs = 0;
int taken = 0; // the seven lines taken now
unsigned long accesses = 0, requests = 0, sets = 0, gets = 0;
uint8_t levels = 0;       // the outputs as the adapter sees them (bits of the line map)
uint64_t last = 0;        // the stamp of the run's last call
uint64_t closest = ~0ULL; // the shortest time between two of its calls

// The adapter line on the chip's line OFFSET, or -1.
int adapterLine(unsigned offset)
{
	for (int i = 0; i < LINECOUNT; i++)
		if (wired[i] == static_cast<int>(offset))
			return i;
	return -1;
}

void account()
{
	fprintf(stderr, "run %u: %lu accesses, %lu violations\n", runs, accesses,
		static_cast<unsigned long>(SIMFINISH()));
	SIMREPORT();
	fprintf(stderr, "gpio: %lu requests, %lu sets, %lu gets, calls at least %llu ns apart\n", requests, sets, gets,
		static_cast<unsigned long long>(closest == ~0ULL ? 0 : closest));
}

void reply(int value)
{
	if (write(device, &value, sizeof value) != static_cast<ssize_t>(sizeof value)) {
		perror("gpiomodel: answer");
		exit(1);
	}
}

// A call on one of the seven lines, in a run: was the level before it held a pause?
void paced(const relaycall &call)
{
	if (last != 0) {
		uint64_t apart = call.stamp - last;
		if (apart < closest)
			closest = apart;
		if (apart >= static_cast<uint64_t>(pauseNs))
			SIMPAUSE();
	}
	last = call.stamp;
	accesses++;
}

void handle(const relaycall &call)
{
	int line = adapterLine(call.offset);
	switch (call.kind) {
	case RELAYREQUEST:
		if (line >= 0 && taken++ == 0) {
			runs++;
			SIMRESET(true);
			accesses = requests = sets = gets = 0;
			levels = 0;
			last = 0;
			closest = ~0ULL;
		}
		requests += line >= 0;
		reply(0);
		break;
	case RELAYFREE:
		if (line >= 0 && --taken == 0)
			account();
		reply(0);
		break;
	case RELAYOUTPUT:
	case RELAYSET:
		if (line >= 0 && line < LINECOUNT - 1) {
			sets += call.kind == RELAYSET;
			uint8_t now = static_cast<uint8_t>(call.value ? levels | 1U << line : levels & ~(1U << line));
			if (now != levels) {
				paced(call);
				levels = now;
				SIMWRITE(PORT, levels);
			}
		}
		break;
	case RELAYINPUT:
		break;
	case RELAYGET:
		if (line != LINECOUNT - 1) {
			reply(0);
			break;
		}
		gets++;
		if (gets == vanishAt) {
			account();
			fprintf(stderr, "gpio: gone at get %lu\n", gets);
			exit(0); // the device closes, and the chip goes away with the call unanswered
		}
		paced(call);
		{
			int level = (SIMREAD(static_cast<uint16_t>(PORT + 1)) & DATAIN) != 0;
			reply(gets == failAt ? -EIO : level);
		}
		break;
	default:
		fprintf(stderr, "gpiomodel: a call of kind %d\n", call.kind);
		exit(1);
	}
}

} // namespace

int main(int argc, char **argv)
{
	if (argc < 4) {
		fprintf(stderr, "usage: gpiomodel CARTRIDGE PAUSE LINE,...,LINE [fail=N] [vanish=N]\n");
		return 2;
	}
	size_t got;
	bool longer;
	if (SIMPLUG(argv[1], &got, &longer) != 0) {
		perror(argv[1]);
		return 1;
	}
	pauseNs = atol(argv[2]);
	const char *at = argv[3];
	for (int i = 0; i < LINECOUNT; i++) {
		char *end;
		wired[i] = static_cast<int>(strtol(at, &end, 10));
		at = *end == ',' ? end + 1 : end;
	}
	for (int i = 4; i < argc; i++) {
		if (strncmp(argv[i], "fail=", 5) == 0)
			failAt = strtoul(argv[i] + 5, nullptr, 10);
		else if (strncmp(argv[i], "vanish=", 7) == 0)
			vanishAt = strtoul(argv[i] + 7, nullptr, 10);
		else {
			fprintf(stderr, "gpiomodel: what is %s?\n", argv[i]);
			return 2;
		}
	}
	// Ended between the rows without a word, as a board is unplugged.
	signal(SIGTERM, [](int) { _exit(0); });
	device = open("/dev/gpiorelay", O_RDWR);
	if (device < 0) {
		perror("/dev/gpiorelay");
		return 1;
	}
	static relaycall calls[1024];
	for (;;) {
		ssize_t n = read(device, calls, sizeof calls);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0) {
			perror("gpiomodel: read");
			return 1;
		}
		for (size_t k = 0; k < static_cast<size_t>(n) / sizeof calls[0]; k++)
			handle(calls[k]);
	}
}
