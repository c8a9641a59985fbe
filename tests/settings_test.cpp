// The run built for other settings (see tests/CMakeLists.txt): the settings lines as printed,
// and every access on the registers of the built port.
#include <gtest/gtest.h>

#include "../src/port/port.h"
#include "../src/run/dump.h"
#include "fakeport.h"
#include "testutil.h"

TEST(Settings, PrintedAndUsedAsBuilt)
{
	TempDir dir;
	fakeReset();
	testing::internal::CaptureStdout();
	DUMP();
	std::string out = testing::internal::GetCapturedStdout();

	EXPECT_NE(out.find("\nDelay factor = " EXPECTED_DELAY_TEXT "\n"), std::string::npos) << out;
	EXPECT_NE(out.find("\nPort Address = " EXPECTED_PORT_TEXT "\n"), std::string::npos) << out;
	size_t accesses = 0;
	for (const Event &e : events) {
		if (e.kind == 'P')
			continue;
		accesses++;
		EXPECT_EQ(e.address, e.kind == 'W' ? EXPECTED_PORT : EXPECTED_PORT + 1) << e.kind;
	}
	EXPECT_EQ(accesses, 3u + 1024u * 79u);
}
