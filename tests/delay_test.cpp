// SPDX-License-Identifier: GPL-2.0-or-later
// The busy loop behind every pause: START + 1 counter steps, a single step at 0, and each step
// really taken, so that a pause lasts in proportion to its count on the optimised build too.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

#include "port.h"

namespace
{

TEST(Delay, CountsStartPlusOneSteps)
{
	for (uint32_t start : {0u, 1u, 2u, 5000u, 1000000u})
		EXPECT_EQ(COUNTDOWN(start), start + 1) << start;
}

// The processor time this thread spent in one COUNTDOWN(start), in nanoseconds. The thread's own
// clock runs only while the thread does: the other processes of a busy machine do not add to it.
double cpuTime(uint32_t start)
{
	timespec before, after;
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
	COUNTDOWN(start);
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
	return static_cast<double>(after.tv_sec - before.tv_sec) * 1e9 +
	       static_cast<double>(after.tv_nsec - before.tv_nsec);
}

// A loop that an optimising compiler reduced to its result, or one that returns early, costs about
// the same for any count; a real one costs 16 times as much for 16 times the count. Only the ratio
// of two processor times is judged, the shortest of several each, taken in turns so that both
// meet the same conditions (a sibling thread on the core, the clock speed of the moment); a
// quarter of the expected ratio is far from both.
TEST(Delay, APauseCostsInProportionToItsCount)
{
	const uint32_t shortCount = 250000, longCount = 16 * shortCount;
	double shortTime = 1e18, longTime = 1e18;
	for (int turn = 0; turn < 9; turn++) {
		shortTime = std::min(shortTime, cpuTime(shortCount));
		longTime = std::min(longTime, cpuTime(longCount));
	}
	EXPECT_GT(longTime, 4 * shortTime) << "COUNTDOWN(" << shortCount << ") took " << shortTime
					   << " ns of processor time, COUNTDOWN(" << longCount << ") " << longTime;
}

} // namespace
