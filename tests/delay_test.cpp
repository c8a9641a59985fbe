// SPDX-License-Identifier: GPL-2.0-or-later
// The busy loop behind every pause: START + 1 counter steps, a single step at 0.
#include <gtest/gtest.h>

#include "../src/port/port.h"

TEST(Delay, CountsStartPlusOneSteps)
{
	for (uint32_t start : {0u, 1u, 2u, 5000u, 1000000u})
		EXPECT_EQ(COUNTDOWN(start), start + 1) << start;
}
