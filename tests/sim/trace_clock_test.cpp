// SPDX-License-Identifier: GPL-2.0-or-later
// The trace's time stamps, with the monotonic clock mocked (wrap.h): nanoseconds since the trace was
// opened, and strictly rising even when the clock stands still; and its close, which may fail.
#include <gtest/gtest.h>

#include <ctime>
#include <deque>
#include <sstream>

#include "port.h"
#include "testutil.h"
#include "vcd.h"
#include "wrap.h"

namespace
{

// The times the clock answers with, one per call; the last one stays.
std::deque<timespec> ticks;

int tick(clockid_t, timespec *at)
{
	*at = ticks.front();
	if (ticks.size() > 1)
		ticks.pop_front();
	return 0;
}

// The stamps after the initial values, in file order.
std::vector<uint64_t> stamps(const std::string &path)
{
	std::istringstream in(readText(path));
	std::vector<uint64_t> found;
	for (std::string word; in >> word;)
		if (word[0] == '#' && word != "#0")
			found.push_back(std::stoull(word.substr(1)));
	return found;
}

// Opens a trace at the first tick and records three line changes at the following ones.
std::vector<uint64_t> traceAt(std::deque<timespec> clock)
{
	TempDir dir;
	ticks = clock;
	mock.clock_gettime = tick;
	EXPECT_EQ(VCDOPEN("trace.vcd"), 0);
	VCDLINES(ADDRPHASE, 0);
	VCDLINES(ADDRPHASE | ADDRDATA, 0);
	VCDLINES(ADDRPHASE | ADDRDATA | ADDRCLOCK, 1);
	EXPECT_EQ(VCDCLOSE(), 0);
	mockReset();
	return stamps("trace.vcd");
}

TEST(TraceClock, StampsAreNanosecondsSinceTheTraceOpened)
{
	std::vector<uint64_t> s = traceAt({{0, 900000000}, {1, 100000000}, {1, 100000500}, {3, 0}});
	ASSERT_GE(s.size(), 3u);
	EXPECT_EQ(s[0], 200000000u);
	EXPECT_EQ(s[1], 200000500u);
	EXPECT_EQ(s[2], 2100000000u);
}

TEST(TraceClock, StampsRiseEvenWhenTheClockStandsStill)
{
	std::vector<uint64_t> s = traceAt({{7, 0}});
	ASSERT_GE(s.size(), 3u);
	EXPECT_EQ(s[0], 1u);
	EXPECT_EQ(s[1], 2u);
	EXPECT_EQ(s[2], 3u);
}

// A close that fails (a network filesystem, or a full disk whose error comes late) still releases
// the descriptor on Linux.
int failingClose(int fd)
{
	if (fd <= 2)
		return __real_close(fd);
	__real_close(fd);
	errno = EIO;
	return -1;
}

// The error of a close that fails is the trace's: the run says the trace is incomplete, with the
// status it gives a trace that could not be written (the row "trace cannot be written to the end"
// of the end-to-end tests).
TEST(TraceClose, AFailedCloseIsTheTracesError)
{
	TempDir dir;
	ASSERT_EQ(VCDOPEN("trace.vcd"), 0);
	VCDLINES(ADDRPHASE, 0);
	mock.close = failingClose;
	int error = VCDCLOSE();
	mockReset();
	EXPECT_EQ(error, EIO);
	EXPECT_EQ(VCDCLOSE(), 0) << "closed once only";
}

} // namespace
