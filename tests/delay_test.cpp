// SPDX-License-Identifier: GPL-2.0-or-later
// The busy loop behind every pause: START + 1 counter steps, a single step at 0, and each step
// really taken, so that a pause lasts in proportion to its count on the optimised build too.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "port.h"

namespace
{

TEST(Delay, CountsStartPlusOneSteps)
{
	for (uint32_t start : {0u, 1u, 2u, 5000u, 1000000u})
		EXPECT_EQ(COUNTDOWN(start), start + 1) << start;
}

// The shortest of several runs of COUNTDOWN(start), in nanoseconds: the run least disturbed by
// the rest of a busy machine.
double fastest(uint32_t start)
{
	double best = 1e18;
	for (int attempt = 0; attempt < 7; attempt++) {
		auto before = std::chrono::steady_clock::now();
		COUNTDOWN(start);
		auto after = std::chrono::steady_clock::now();
		best = std::min(best, std::chrono::duration<double, std::nano>(after - before).count());
	}
	return best;
}

// A loop that an optimising compiler reduced to its result, or one that returns early, takes
// about the same time for any count; a real one takes 16 times as long for 16 times the count.
// Only the ratio of two times taken in one run is judged, never a time itself.
TEST(Delay, APauseLastsInProportionToItsCount)
{
	const uint32_t shortCount = 250000, longCount = 16 * shortCount;
	double shortTime = fastest(shortCount), longTime = fastest(longCount);
	EXPECT_GT(longTime, 8 * shortTime) << "COUNTDOWN(" << shortCount << ") took " << shortTime << " ns, COUNTDOWN("
					   << longCount << ") " << longTime << " ns";
}

} // namespace
