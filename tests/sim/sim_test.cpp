// SPDX-License-Identifier: GPL-2.0-or-later
// The simulated adapter: driven by the real run, random cartridges come back byte for byte; fed
// the sequence the tool really sends with one change put in, it names exactly that one fault.
#include <gtest/gtest.h>

#include <cstdio>

#include "dump.h"
#include "dumpreport.h"
#include "image.h"
#include "port.h"
#include "readcost.h"
#include "simadapter.h"
#include "tapport.h"
#include "testutil.h"

namespace
{

std::string report()
{
	testing::internal::CaptureStderr();
	SIMREPORT();
	return testing::internal::GetCapturedStderr();
}

// Plugs the image into a fresh adapter; paced: the pauses are reported to it, and judged.
void plug(const std::vector<uint8_t> &image, bool paced = true)
{
	std::copy(image.begin(), image.end(), CARTRIDGE);
	SIMRESET(paced);
}

TEST(Simulator, RandomCartridgesComeBackThroughTheWholeRun)
{
	TempDir dir;
	for (unsigned seed : {1u, 2u, 3u, 4u}) {
		std::vector<uint8_t> image = randomImage(seed);
		plug(image);
		testing::internal::CaptureStdout();
		testing::internal::CaptureStderr();
		RUNFACTS facts = {};
		int status = DUMP(false, false, nullptr, &facts);
		std::string out = testing::internal::GetCapturedStdout();
		std::string err = testing::internal::GetCapturedStderr();
		uint32_t violations = SIMFINISH();
		expectWholeDump({status, out, err, violations, readBytes("ROM.BIN"), listDir(".")}, image, false, "",
				{"ROM.BIN"}, "seed " + std::to_string(seed) + "\n" + report());
		ASSERT_NE(facts.DUMP, nullptr);
		EXPECT_EQ(std::vector<uint8_t>(facts.DUMP->ROM, facts.DUMP->ROM + 1024), image) << "seed " << seed;
	}
}

TEST(Simulator, TheDemoCartridgeVariesAndComesBackWhole)
{
	TempDir dir;
	SIMDEMO();
	std::vector<uint8_t> demo(CARTRIDGE, CARTRIDGE + 1024);
	SIMRESET(true);
	testing::internal::CaptureStdout();
	testing::internal::CaptureStderr();
	RUNFACTS facts = {};
	DUMP(false, false, nullptr, &facts);
	testing::internal::GetCapturedStdout();
	testing::internal::GetCapturedStderr();
	ASSERT_NE(facts.DUMP, nullptr);
	EXPECT_EQ(std::vector<uint8_t>(facts.DUMP->ROM, facts.DUMP->ROM + 1024), demo);
	std::sort(demo.begin(), demo.end());
	EXPECT_GT(std::unique(demo.begin(), demo.end()) - demo.begin(), 100);
}

TEST(Simulator, AddressesOutsideTheCartridgeReadAsAnEmptyBus)
{
	plug(randomImage(9));
	LINESATREST();
	EXPECT_EQ(READ(0x0000), 0xFF);
	EXPECT_EQ(READ(0x03FF), 0xFF);
	EXPECT_EQ(READ(0x0400), CARTRIDGE[0]);
	EXPECT_EQ(READ(0x07FF), CARTRIDGE[1023]);
	EXPECT_EQ(READ(0x0800), 0xFF);
	EXPECT_EQ(READ(0xC455), 0xFF);
	EXPECT_EQ(SIMFINISH(), 0u) << report();
}

// A .st2 cartridge fills each page it gives, in either window; a raw one has nothing in the
// second; one that decodes no A11 answers there with its first window.
TEST(Simulator, TheSecondWindow)
{
	TempDir dir;
	const std::vector<uint8_t> low = randomImage(31), high = randomImage(32, 512);
	auto page = [](const std::vector<uint8_t> &from, size_t at) {
		return std::vector<uint8_t>(from.begin() + static_cast<long>(at),
					    from.begin() + static_cast<long>(at + 256));
	};
	writeBytes("cart.st2", st2Image({{0x04, page(low, 0)},
					 {0x0C, page(high, 0)},
					 {0x05, page(low, 256)},
					 {0x06, page(low, 512)},
					 {0x07, page(low, 768)},
					 {0x0D, page(high, 256)}}));
	int error = -1;
	ASSERT_EQ(SIMPLUGST2("cart.st2", &error), nullptr);
	ASSERT_EQ(error, 0);
	SIMRESET(true);
	LINESATREST();
	for (unsigned k : {0u, 255u, 256u, 700u, 1023u})
		EXPECT_EQ(READ(static_cast<uint16_t>(0x0400 + k)), low[k]) << k;
	for (unsigned k : {0u, 300u, 511u})
		EXPECT_EQ(READ(static_cast<uint16_t>(0x0C00 + k)), high[k]) << k;
	EXPECT_EQ(READ(0x0E00), 0xFF) << "a page no block fills";
	EXPECT_EQ(READ(0x0800), 0xFF);
	SIMMIRROR(true);
	EXPECT_EQ(READ(0x0C00), low[0]);
	EXPECT_EQ(READ(0x0FFF), low[1023]);
	SIMMIRROR(false);
	writeBytes("cart.bin", low);
	size_t got;
	bool longer;
	ASSERT_EQ(SIMPLUG("cart.bin", &got, &longer), 0);
	EXPECT_EQ(READ(0x0400), low[0]);
	EXPECT_EQ(READ(0x0C00), 0xFF) << "a raw image has no second window";
	EXPECT_EQ(SIMFINISH(), 0u) << report();
}

// The accesses of READ(0x0455) from the rest state, as the tool makes them (pauses are no
// accesses): 0 raises ADDRPHASE; 1 + 3b, 2 + 3b, 3 + 3b set ADDRDATA and pulse ADDRCLOCK for high
// bit b; 25, 26 pulse HIGHLATCH; 27 + 3b... the low bits; 51 lowers ADDRPHASE; 52, 53 pulse DATALOAD;
// 54 + 3i samples DATAIN and 55 + 3i, 56 + 3i pulse DATACLOCK for bit i; 78 raises ADDRPHASE.
using Sequence = std::vector<Access>;

const Sequence &readOf0455()
{
	static const Sequence sequence = [] {
		plug(randomImage(5));
		LINESATREST();
		tapped.clear();
		tapping = true;
		READ(0x0455);
		tapping = false;
		return tapped;
	}();
	return sequence;
}

Access write(uint8_t value)
{
	return {true, PORT, value};
}

Access sample()
{
	return {false, static_cast<uint16_t>(PORT + 1), 0};
}

// Index of the first access of each part of the read.
constexpr size_t highBit(int b)
{
	return 1 + 3 * static_cast<size_t>(b);
}
constexpr size_t lowBit(int b)
{
	return 27 + 3 * static_cast<size_t>(b);
}
constexpr size_t latch = 25, phaseLow = 51, loadLow = 52, loadHigh = 53, phaseHigh = 78;
constexpr size_t dataBit(int i)
{
	return 54 + 3 * static_cast<size_t>(i);
}

TEST(Simulator, TheRecordedReadHasTheShapeTheRulesExpect)
{
	const Sequence &s = readOf0455();
	ASSERT_EQ(s.size(), size_t{READWRITES + READSAMPLES});
	EXPECT_EQ(s[highBit(5)].value, 0x19); // the only 1 of the high byte 0x04
	EXPECT_EQ(s[latch].value, 0x38);
	EXPECT_EQ(s[phaseLow].value, 0x09);
	EXPECT_EQ(s[loadLow].value, 0x01);
	EXPECT_FALSE(s[dataBit(0)].write);
	EXPECT_EQ(s[dataBit(0) + 1].value, 0x0D);
	EXPECT_EQ(s[phaseHigh].value, 0x19);
	// What was sampled: DATAIN carries the cartridge byte at 0x0455, top bit first.
	int byte = 0;
	for (int i = 0; i < 8; i++)
		byte = byte << 1 | ((s[dataBit(i)].value & DATAIN) ? 1 : 0);
	EXPECT_EQ(byte, randomImage(5)[0x0455 - ROMBASE]);
}

// Replays a sequence from the rest state; returns the violations reported, one per line. The
// pauses are judged only when paced (and then the sequence must hold them).
std::string replay(const Sequence &sequence, bool paced = false)
{
	plug(randomImage(5), paced);
	LINESATREST();
	for (const Access &a : sequence) {
		if (a.pause)
			SIMPAUSE();
		else if (a.write)
			SIMWRITE(a.address, a.value);
		else
			SIMREAD(a.address);
	}
	SIMFINISH();
	return report();
}

Sequence erase(Sequence s, size_t at, size_t count = 1)
{
	s.erase(s.begin() + static_cast<long>(at), s.begin() + static_cast<long>(at + count));
	return s;
}

Sequence insert(Sequence s, size_t at, const Sequence &more)
{
	s.insert(s.begin() + static_cast<long>(at), more.begin(), more.end());
	return s;
}

Sequence lowerPhase(Sequence s, size_t from, size_t to) // ADDRPHASE low on writes from..to-1
{
	for (size_t i = from; i < to; i++)
		s[i].value = static_cast<uint8_t>(s[i].value & ~ADDRPHASE);
	return s;
}

struct RuleCase {
	const char *change;
	std::function<Sequence(const Sequence &)> make;
	const char *violation; // the one violation it must give, or "" for none
};

TEST(Simulator, EachSingleChangeToARealReadBreaksExactlyItsOwnRule)
{
	const RuleCase cases[] = {
		{"none", [](const Sequence &s) { return s; }, ""},
		// Writes.
		{"a write to the control register",
		 [](const Sequence &s) {
			 return insert(s, 40, {{true, static_cast<uint16_t>(PORT + 2), 0}});
		 },
		 "write to a register other than the data register"},
		{"bit 7 set and cleared",
		 [](const Sequence &s) {
			 return insert(s, latch, {write(0x98), write(0x18)});
		 },
		 "data bit 6 or 7 set"},
		{"ADDRDATA set in the write that raises ADDRCLOCK",
		 [](const Sequence &s) { return erase(s, highBit(5)); },
		 "ADDRCLOCK edge in the same write as a change of ADDRDATA"},
		{"ADDRPHASE and DATALOAD lowered in one write", [](const Sequence &s) { return erase(s, phaseLow); },
		 "more than one line changed in one write"},
		// Address phase.
		{"an address clock while ADDRPHASE is low",
		 [](const Sequence &s) { return lowerPhase(s, highBit(0), highBit(1)); },
		 "ADDRCLOCK pulsed while ADDRPHASE is low"},
		{"HIGHLATCH pulsed while ADDRPHASE is low",
		 [](const Sequence &s) { return insert(lowerPhase(s, latch, latch + 2), latch, {write(0x08)}); },
		 "HIGHLATCH pulsed while ADDRPHASE is low"},
		{"7 high-byte clocks", [](const Sequence &s) { return erase(s, highBit(0) + 1, 2); },
		 "HIGHLATCH pulse not after exactly 8 address clocks"},
		{"9 high-byte clocks",
		 [](const Sequence &s) {
			 return insert(s, latch, {write(0x1A), write(0x18)});
		 },
		 "HIGHLATCH pulse not after exactly 8 address clocks"},
		{"two latch pulses",
		 [](const Sequence &s) {
			 return insert(s, latch + 2, {write(0x38), write(0x18)});
		 },
		 "HIGHLATCH pulse not after exactly 8 address clocks"},
		{"no latch pulse", [](const Sequence &s) { return erase(s, latch, 2); },
		 "byte loaded before a latched high byte and 8 low address clocks"},
		{"7 low-byte clocks", [](const Sequence &s) { return erase(s, lowBit(0) + 1, 2); },
		 "byte loaded before a latched high byte and 8 low address clocks"},
		// Load and data phase.
		{"DATALOAD lowered before ADDRPHASE",
		 [](const Sequence &s) {
			 Sequence t = s;
			 t[phaseLow].value = 0x11;
			 return t;
		 },
		 "DATALOAD lowered while ADDRPHASE is high"},
		{"a data clock before the read began",
		 [](const Sequence &s) {
			 return insert(s, highBit(0), {write(0x1C), write(0x18)});
		 },
		 "DATACLOCK pulsed outside the data phase"},
		{"a data clock while DATALOAD is low, in place of the last bit",
		 [](const Sequence &s) {
			 return insert(erase(s, dataBit(7), 3), loadHigh, {write(0x05), write(0x01)});
		 },
		 "DATACLOCK pulsed while DATALOAD holds the load"},
		{"a data clock without a sample", [](const Sequence &s) { return erase(s, dataBit(0)); },
		 "DATACLOCK pulsed before DATAIN was read: a bit is lost"},
		{"7 data clocks", [](const Sequence &s) { return erase(s, dataBit(7) + 1, 2); },
		 "not exactly 8 DATACLOCK pulses for one loaded byte"},
		// Samples.
		{"a read of the data register",
		 [](const Sequence &s) {
			 return insert(s, dataBit(3), {{false, PORT, 0}});
		 },
		 "read of a register other than the status register"},
		{"a sample before the load", [](const Sequence &s) { return insert(s, latch, {sample()}); },
		 "DATAIN read outside the data phase"},
		{"the first sample while DATALOAD is low",
		 [](const Sequence &s) { return insert(erase(s, dataBit(0)), loadHigh, {sample()}); },
		 "DATAIN read outside the data phase"},
		{"a sample taken twice", [](const Sequence &s) { return insert(s, dataBit(2), {sample()}); },
		 "DATAIN read twice without a DATACLOCK pulse between"},
		{"a ninth sample", [](const Sequence &s) { return insert(s, phaseHigh, {sample()}); },
		 "DATAIN read after all 8 bits were shifted out"},
		// The end of the run.
		{"cut short in the data phase", [](const Sequence &s) { return erase(s, phaseHigh); },
		 "the run ended in the middle of a read"},
		{"cut short in the address",
		 [](const Sequence &s) { return erase(s, highBit(4), s.size() - highBit(4)); },
		 "the run ended in the middle of a read"},
	};
	for (const RuleCase &c : cases) {
		std::string said = replay(c.make(readOf0455()));
		if (*c.violation == '\0') {
			EXPECT_EQ(said, "") << c.change;
			continue;
		}
		EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << c.change << ":\n" << said;
		EXPECT_NE(said.find(std::string("): ") + c.violation), std::string::npos) << c.change << ":\n" << said;
	}
}

// The accesses of READ(0x0455) with its pauses, as the tool makes them.
const Sequence &pacedReadOf0455()
{
	static const Sequence sequence = [] {
		plug(randomImage(5));
		LINESATREST();
		tapped.clear();
		tapping = tappingPauses = true;
		READ(0x0455);
		tapping = tappingPauses = false;
		return tapped;
	}();
	return sequence;
}

// The index of the pause that follows access number n of a paced sequence (accesses counted
// without the pauses).
size_t pauseAfter(const Sequence &s, size_t n)
{
	size_t accesses = 0;
	for (size_t i = 0; i < s.size(); i++)
		if (!s[i].pause && accesses++ == n)
			return s.at(i + 1).pause ? i + 1 : s.size();
	return s.size();
}

TEST(Simulator, APauseLeftOutIsSeenWhereTheProtocolHasOne)
{
	const Sequence &s = pacedReadOf0455();
	ASSERT_EQ(static_cast<size_t>(std::count_if(s.begin(), s.end(), [](const Access &a) { return a.pause; })),
		  size_t{READPAUSES});
	EXPECT_EQ(replay(s, true), "");
	const struct {
		const char *pause;
		size_t after; // the access it follows
		const char *violation;
	} cases[] = {
		{"after an address clock's rise", highBit(2) + 1,
		 "a line changed with no pause after the change before it"},
		{"after the latch's rise", latch, "a line changed with no pause after the change before it"},
		{"after DATALOAD's rise, before the first sample", loadHigh,
		 "DATAIN read with no pause after a line change"},
		{"after a data clock's fall, before the next sample", dataBit(3) + 2,
		 "DATAIN read with no pause after a line change"},
	};
	for (const auto &c : cases) {
		size_t at = pauseAfter(s, c.after);
		ASSERT_LT(at, s.size()) << c.pause;
		std::string said = replay(erase(s, at), true);
		EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << c.pause << ":\n" << said;
		EXPECT_NE(said.find(std::string("): ") + c.violation), std::string::npos) << c.pause << ":\n" << said;
	}
	// The second of the two pauses before the latch is the adapter's margin: one alone is no fault.
	EXPECT_EQ(replay(erase(s, pauseAfter(s, latch - 1)), true), "");
}

TEST(Simulator, ReportListsTheFirstViolationsAndCountsTheRest)
{
	plug(randomImage(5));
	// Each access breaks one rule only: a write to the control register.
	for (int i = 0; i < 40; i++)
		SIMWRITE(static_cast<uint16_t>(PORT + 2), 0);
	std::string text = report();
	EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 17) << text;
	EXPECT_NE(text.find("studio2dump: protocol violation at port access 16 (data 0x00): write to a register "
			    "other than the data register\n"),
		  std::string::npos)
		<< text;
	EXPECT_NE(text.find("studio2dump: ... and 24 more protocol violations\n"), std::string::npos) << text;
}

} // namespace
