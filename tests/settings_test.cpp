// SPDX-License-Identifier: GPL-2.0-or-later
// The run built for other settings (see tests/CMakeLists.txt): the settings lines as printed,
// every access on the registers of the built port, and every pause as long as the built factor.
#include <gtest/gtest.h>

#include <string>

#include "dump.h"
#include "fakeport.h"
#include "image.h"
#include "options.h"
#include "port.h"
#include "readcost.h"
#include "testutil.h"

extern const uint16_t expectedPort;
extern const char expectedPortText[];
extern const char expectedDelayText[];

namespace
{

TEST(Settings, PrintedAndUsedAsBuilt)
{
	TempDir dir;
	fakeReset();
	testing::internal::CaptureStdout();
	DUMP(false);
	std::string out = testing::internal::GetCapturedStdout();

	EXPECT_NE(out.find("\nDelay factor = " + std::string(expectedDelayText) + "\n"), std::string::npos) << out;
	EXPECT_NE(out.find("\nPort Address = " + std::string(expectedPortText) + "\n"), std::string::npos) << out;
	size_t accesses = 0, pauses = 0;
	for (const Event &e : events) {
		if (e.kind == 'P') {
			pauses++;
			ASSERT_EQ(std::to_string(e.start), expectedDelayText) << "pause " << pauses;
			continue;
		}
		accesses++;
		ASSERT_EQ(e.address, e.kind == 'W' ? expectedPort : expectedPort + 1) << e.kind;
	}
	EXPECT_EQ(accesses, 3u + 1024u * (READWRITES + READSAMPLES));
	EXPECT_EQ(pauses, 1024u * READPAUSES);
}

// --version and --help give the address as the banner does, at least three digits (0x078).
TEST(Settings, TheSummaryGivesTheAddressAsTheBannerDoes)
{
	testing::internal::CaptureStdout();
	PRINTVERSION();
	std::string out = testing::internal::GetCapturedStdout();
	EXPECT_NE(out.find("(port address 0x" + std::string(expectedPortText) + ", delay factor " +
			   std::string(expectedDelayText) + ")\n"),
		  std::string::npos)
		<< out;
}

TEST(Settings, APauseIsTheBuiltFactorPlusOneCounterSteps)
{
	fakeReset();
	countUpTo = 5000; // count the small factors out for real; for 2^31 - 1 only the hand-over is seen
	SYSDELAY();
	ASSERT_EQ(events.size(), 1u);
	EXPECT_EQ(std::to_string(events[0].start), expectedDelayText);
	if (events[0].start <= countUpTo) {
		EXPECT_EQ(steps, events[0].start + 1);
	}
}

} // namespace
