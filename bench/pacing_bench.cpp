// SPDX-License-Identifier: GPL-2.0-or-later
// How long a pause is on this machine at the built delay factor, per counter step, and how a
// whole byte read through the simulated adapter compares with its pauses.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>

#include "port.h"
#include "readcost.h"
#include "simadapter.h"
#include "vcd.h"

static void Pause(benchmark::State &state)
{
	for (auto _ : state)
		SYSDELAY();
}
BENCHMARK(Pause);

static void CounterStep(benchmark::State &state)
{
	const uint32_t steps = 100000;
	for (auto _ : state)
		benchmark::DoNotOptimize(COUNTDOWN(steps - 1));
	state.SetItemsProcessed(state.iterations() * steps);
}
BENCHMARK(CounterStep);

static void ReadThroughSimulator(benchmark::State &state)
{
	bool traced = state.range(0) != 0;
	if (traced && VCDOPEN("/dev/null") != 0)
		state.SkipWithError("cannot open /dev/null for the trace");
	SIMDEMO();
	SIMRESET(true);
	LINESATREST();
	uint16_t address = 0x0400;
	for (auto _ : state) {
		benchmark::DoNotOptimize(READ(address));
		address = static_cast<uint16_t>(0x0400 + ((address + 1) & 0x3FF));
	}
	if (traced)
		VCDCLOSE();
}
// Argument 1: with the signal trace written as the run goes.
BENCHMARK(ReadThroughSimulator)->Arg(0)->Arg(1);

// Keeps each benchmark's time per iteration for the summary line.
class Keeper : public benchmark::ConsoleReporter
{
public:
	// Colours on a terminal only: a pipe or a file gets plain text.
	Keeper() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
	std::map<std::string, double> nanoseconds;
	void ReportRuns(const std::vector<Run> &runs) override
	{
		for (const Run &run : runs)
			if (run.run_type == Run::RT_Iteration)
				nanoseconds[run.benchmark_name()] = run.GetAdjustedRealTime() * 1e9 /
								    benchmark::GetTimeUnitMultiplier(run.time_unit);
		ConsoleReporter::ReportRuns(runs);
	}
};

int main(int argc, char **argv)
{
	benchmark::Initialize(&argc, argv);
	Keeper keeper;
	benchmark::RunSpecifiedBenchmarks(&keeper);
	double pause = keeper.nanoseconds["Pause"];
	double step = keeper.nanoseconds["CounterStep"] / 100000.0;
	double read = keeper.nanoseconds["ReadThroughSimulator/0"];
	double traced = keeper.nanoseconds["ReadThroughSimulator/1"];
	if (pause > 0 && step > 0)
		std::printf("\nOne pause is %.0f ns on this machine at DELAYTIME %ld (%.2f ns per counter step).\n",
			    pause, static_cast<long>(DELAYTIME), step);
	if (pause > 0 && read > 0)
		std::printf(
			"One READ takes %.3f times its %d pauses (%.1f us a byte, %.2f s for the 1024-byte dump).\n",
			read / (READPAUSES * pause), READPAUSES, read / 1000.0, read * 1024.0 / 1e9);
	if (read > 0 && traced > 0)
		std::printf("Tracing the lines (--vcd) makes a READ %.3f times as long.\n", traced / read);
	benchmark::Shutdown();
	return 0;
}
