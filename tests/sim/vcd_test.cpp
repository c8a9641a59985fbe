// SPDX-License-Identifier: GPL-2.0-or-later
// The simulator's signal trace, end to end: a valid VCD whose lines, decoded from the line map,
// give back the cartridge.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <sys/stat.h>

#include "port.h"
#include "testutil.h"

namespace
{

TEST(Trace, DecodesBackToTheCartridge)
{
	TempDir dir;
	std::vector<uint8_t> cart = randomImage(51);
	writeBytes("cart.bin", cart);
	Result r = run(SIM_PATH, {"--vcd", "trace.vcd", "cart.bin"}, dir.path());
	ASSERT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(r.out, dumpOutput(false));

	VcdTrace t = parseTrace(readText("trace.vcd"));
	EXPECT_EQ(t.timescale, "1 ns");
	std::vector<std::string> names;
	for (const auto &[id, name] : t.names)
		names.push_back(name);
	EXPECT_EQ(names, std::vector<std::string>(LINENAMES, LINENAMES + LINECOUNT));
	EXPECT_EQ(t.initial.size(), size_t{LINECOUNT});

	std::vector<std::pair<unsigned, int>> reads = decodeLines(traceStates(t), 0).reads;
	ASSERT_EQ(reads.size(), 1024u);
	for (unsigned k = 0; k < 1024; k++) {
		ASSERT_EQ(reads[k].first, 0x0400 + k);
		ASSERT_EQ(reads[k].second, cart[k]) << std::hex << "address " << 0x0400 + k;
	}
}

// A verified dump with a dirty contact: the trace holds both reads, each byte as it was read, the
// misread ones among them (data bit 1 on the 11th load and every 300th after it).
TEST(Trace, ShowsBothReadsOfAVerifiedDumpAsTheyHappened)
{
	TempDir dir;
	std::vector<uint8_t> cart = randomImage(52);
	writeBytes("cart.bin", cart);
	Result r = run(SIM_PATH, {"--verify", "--dirty-contact", "1,10,300", "--vcd", "trace.vcd", "cart.bin"},
		       dir.path());
	ASSERT_EQ(r.status, 4) << r.err;
	std::vector<std::pair<unsigned, int>> reads =
		decodeLines(traceStates(parseTrace(readText("trace.vcd"))), 0).reads;
	ASSERT_EQ(reads.size(), 2048u);
	for (unsigned load = 0; load < 2048; load++) {
		unsigned k = load % 1024;
		int misread = load >= 10 && (load - 10) % 300 == 0 ? 0x02 : 0;
		ASSERT_EQ(reads[load].first, 0x0400 + k) << "load " << load;
		ASSERT_EQ(reads[load].second, cart[k] ^ misread) << std::hex << "load " << load;
	}
}

TEST(Trace, AnUnwritableTraceStopsTheRunBeforeItStarts)
{
	TempDir dir;
	mkdir("trace.vcd", 0755);
	Result r = run(SIM_PATH, {"--vcd=trace.vcd"}, dir.path());
	EXPECT_EQ(r.status, 2);
	EXPECT_NE(r.err.find("cannot create the trace file trace.vcd: Is a directory"), std::string::npos) << r.err;
	EXPECT_EQ(r.out, "");
	EXPECT_FALSE(exists("ROM.BIN"));
}

} // namespace
