// SPDX-License-Identifier: GPL-2.0-or-later
// What a dump costs on each FTDI chip's bus, by the faked libftdi's model of it (tests/ftdi/fakeftdi.h):
// the time a dump takes there, beside the floor its bytes set on the bus and the chip's clock, and
// what --verify adds. The time is the model's, not this machine's: the same on any machine.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "dump.h"
#include "fakeftdi.h"
#include "ftdiport.h"
#include "image.h"
#include "readcost.h"
#include "report.h"
#include "simadapter.h"

namespace
{

struct Chip {
	const char *name;
	bool highSpeed;
};
const Chip chips[] = {{"FT232R", false}, {"FT245R", false}, {"FT2232C/D", false}, {"FT231X", false}, {"FT240X", false},
		      {"FT2232H", true}, {"FT4232H", true}, {"FT232H", true},     {"FT232H", false}};

// One whole dump on a board of CHIP, in a fresh bus and a directory of its own, which it leaves
// empty; its status. The run's lines go nowhere: the benchmark's own report is what it prints.
int dumpOn(const Chip &chip, bool verify)
{
	FakeBoard board = fakeChip(chip.name, "BENCH001", 5);
	board.highSpeed = chip.highSpeed;
	fakeBoards({board}, WIRETIME);
	SIMDEMO();
	char dir[] = "/tmp/ftdi_bench.XXXXXX";
	int here = open(".", O_RDONLY | O_DIRECTORY);
	if (here < 0 || mkdtemp(dir) == nullptr || chdir(dir) != 0)
		return EXITFAILED;
	fflush(stdout);
	fflush(stderr);
	int out = dup(STDOUT_FILENO), err = dup(STDERR_FILENO), null = open("/dev/null", O_WRONLY);
	dup2(null, STDOUT_FILENO);
	dup2(null, STDERR_FILENO);
	int status = BOARDOPEN(nullptr);
	if (status == 0) {
		status = PREPAREIMAGE() != 0 ? EXITFAILED : DUMP(false, verify);
		BOARDCLOSE();
	}
	fflush(stdout);
	fflush(stderr);
	dup2(out, STDOUT_FILENO);
	dup2(err, STDERR_FILENO);
	for (int fd : {out, err, null})
		close(fd);
	unlink("ROM.BIN");
	if (fchdir(here) != 0 || rmdir(dir) != 0)
		status = EXITFAILED;
	close(here);
	return status;
}

void Dump(benchmark::State &state, const Chip &chip)
{
	double plain = 0, verified = 0, floor = 0, trips = 0, bytes = 0;
	for (auto _ : state) {
		if (dumpOn(chip, true) != EXITOK) {
			state.SkipWithError("the verified dump failed");
			return;
		}
		verified = static_cast<double>(usb.now);
		if (dumpOn(chip, false) != EXITOK) {
			state.SkipWithError("the dump failed");
			return;
		}
		plain = static_cast<double>(usb.now);
		state.SetIterationTime(plain / 1e9);
		trips = static_cast<double>(usb.batches.size());
		bytes = 0;
		for (size_t batch : usb.batches)
			bytes += static_cast<double>(batch);
		size_t needed = ROMSIZE * (READWRITES + READPAUSES * static_cast<size_t>(IDLEBYTES())) + 3;
		floor = static_cast<double>(busFloor(static_cast<long>(needed)));
	}
	state.counters["bus_ms"] = plain / 1e6;
	state.counters["floor_ms"] = floor / 1e6;
	state.counters["to_floor"] = plain / floor;
	state.counters["verify_ratio"] = verified / plain;
	state.counters["round_trips"] = trips;
	state.counters["bytes"] = bytes;
}

} // namespace

int main(int argc, char **argv)
{
	for (const Chip &chip : chips) {
		std::string name = std::string("Dump/") + chip.name + (chip.highSpeed ? "/high-speed" : "/full-speed");
		std::replace(name.begin(), name.end(), '/', '_');
		benchmark::RegisterBenchmark(name.c_str(), Dump, chip)
			->UseManualTime()
			->Iterations(1)
			->Unit(benchmark::kMillisecond);
	}
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
