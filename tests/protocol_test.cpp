// SPDX-License-Identifier: GPL-2.0-or-later
// The line operations and the byte read, against the recording port: every write, pause and
// status read of a byte, in order.
#include <gtest/gtest.h>

#include "fakeport.h"
#include "port.h"
#include "portio.h"
#include "readcost.h"

namespace
{

// Returns text repeated count times; a count of zero gives an empty string. The sequences repeated
// here end in a space, so the copies join into the same spaced form as eventText gives.
std::string times(const std::string &text, int count)
{
	std::string out;
	for (int i = 0; i < count; i++)
		out += text;
	return out;
}

// Status reads answer these values one after another.
void answer(std::vector<uint8_t> samples)
{
	// The count sits behind a shared pointer so that the lambda can advance it without being
	// mutable, and copies of the lambda go on from the same place. The index wraps: with {0x40,
	// 0x00} the third read gets 0x40 again. samples must hold at least one value, as its size is
	// the divisor.
	auto at = std::make_shared<size_t>(0);
	status = [samples, at] { return samples.at((*at)++ % samples.size()); };
}

class Protocol : public ::testing::Test
{
protected:
	void SetUp() override
	{
		fakeReset();
		// fakeReset leaves PORTBYTE as it was (ReadStartsFromTheRestStateItFinds counts on that),
		// so the lines an earlier test left must be overwritten here.
		PORTBYTE = RESTLINES;
	}
};

struct LineCase {
	uint8_t before;
	bool raise;
	uint8_t mask;
	uint8_t written;
};

TEST_F(Protocol, EachLineChangeIsOneWholeWriteWithoutPause)
{
	const LineCase cases[] = {
		{0x18, true, ADDRPHASE, 0x18},  // already high: written again, unchanged
		{0x1C, false, DATACLOCK, 0x18}, // other bits untouched
		{0x18, false, ADDRDATA, 0x18},  // already low: written again
		{0x18, true, HIGHLATCH, 0x38},  {0x00, true, ADDRPHASE, 0x10}, {0x3F, false, 0x3F, 0x00},
	};
	for (const LineCase &c : cases) {
		fakeReset();
		PORTBYTE = c.before;
		if (c.raise)
			RAISELINE(c.mask);
		else
			LOWERLINE(c.mask);
		// This one ends the test when it fails, since the checks below index events[0], which an
		// empty record does not have.
		ASSERT_EQ(events.size(), 1u) << "from " << int(c.before);
		EXPECT_EQ(events[0].kind, 'W');
		EXPECT_EQ(events[0].address, PORT);
		EXPECT_EQ(events[0].value, c.written) << "from " << int(c.before);
		EXPECT_EQ(PORTBYTE, c.written);
	}
}

TEST_F(Protocol, ReadOf0455IsTheWholeKnownSequence)
{
	answer({0x40, 0x00});
	int byte = READ(0x0455);

	// One address bit is three writes, each followed by a pause: ADDRDATA set, ADDRCLOCK (0x02)
	// raised, ADDRCLOCK lowered. The high byte 0x04 is 00000100, so five zeros, a one and two
	// zeros; the low byte 0x55 is 01010101, so four times a zero and a one.
	const std::string zero = "W18 P W1a P W18 P ";
	const std::string one = "W19 P W1b P W19 P ";
	const std::string expected = "W18 " + times(zero, 5) + one + times(zero, 2) + "P " // high byte 0x04
				     + "W38 P W18 P "                                      // high latch
				     + times(zero + one, 4)                                // low byte 0x55
				     + "W09 P W01 P W09 P "                                // phase low, load pulse
				     + times("R W0d P W09 P ", 8) + "W19";
	EXPECT_EQ(eventText(events), expected);
	EXPECT_EQ(byte, 0xAA);
	for (const Event &e : events)
		EXPECT_EQ(e.address, e.kind == 'R' ? PORT + 1 : e.kind == 'W' ? PORT : 0);
	EXPECT_EQ(PORTBYTE, 0x19);
}

TEST_F(Protocol, EveryReadMakesItsWritesPausesAndStatusReads)
{
	for (int a : {0x0000, 0x0400, 0x0455, 0x07FF, 0xFFFF, 0x8001}) {
		uint16_t address = static_cast<uint16_t>(a);
		fakeReset();
		PORTBYTE = 0x18;
		READ(address);
		size_t w = 0, p = 0, r = 0;
		for (const Event &e : events)
			(e.kind == 'W' ? w : e.kind == 'P' ? p : r)++;
		// The sequence adds up to the same cost whatever the address bits: 1 write to raise
		// ADDRPHASE, 16 bits of 3, 2 for the latch, 3 for phase and load, 8 data clocks of 2 and 1
		// at the end, 1 + 48 + 2 + 3 + 16 + 1 = 71.
		EXPECT_EQ(w, size_t{READWRITES}) << address;
		EXPECT_EQ(p, size_t{READPAUSES}) << address;
		EXPECT_EQ(r, size_t{READSAMPLES}) << address;
		EXPECT_EQ(events.front().kind, 'W');
		EXPECT_EQ(events.back().kind, 'W');
		EXPECT_EQ(PORTBYTE, 0x18 | (address & 1)) << "rest state keeps the last address bit";
	}
}

// A block of reads is each read's sequence, one after another, and their bytes; a port lost in
// the middle ends the block at the end of the read under way, and hands back nothing.
TEST_F(Protocol, ABlockOfReadsIsEachReadInTurn)
{
	answer({0x40, 0x00, 0x00, 0x40});
	std::vector<int> one;
	// The range crosses from 0x07FF to 0x0800, so the high address byte changes inside the block
	// too.
	for (uint16_t a = 0x07FE; a <= 0x0801; a++)
		one.push_back(READ(a));
	std::string apart = eventText(events);
	fakeReset();
	PORTBYTE = RESTLINES;
	answer({0x40, 0x00, 0x00, 0x40});
	uint8_t block[4] = {};
	ASSERT_EQ(READMANY(0x07FE, 4, block), 4);
	EXPECT_EQ(eventText(events), apart);
	EXPECT_EQ(std::vector<int>(block, block + 4), one);

	fakeReset();
	PORTBYTE = RESTLINES;
	auto samples = std::make_shared<int>(0);
	status = [samples] {
		if (++*samples == 12) // the fourth sample of the second read
			LOSEPORT(0, "the port went away");
		return uint8_t{0x40};
	};
	testing::internal::CaptureStderr();
	// Known, distinct values, so that the last comparison shows whether a failed block wrote into
	// the caller's buffer.
	uint8_t lost[3] = {1, 2, 3};
	EXPECT_EQ(READMANY(0x0400, 3, lost), 0);
	testing::internal::GetCapturedStderr();
	EXPECT_TRUE(PORTLOST());
	PORTFOUND();
	size_t sampled = 0;
	for (const Event &e : events)
		sampled += e.kind == 'R' ? 1 : 0;
	// Sample 12 falls in the second read, which still takes all of its eight: 2 * 8 = 16, where a
	// third read would make it 24.
	EXPECT_EQ(sampled, 16u) << "the read under way ends, and no other starts";
	EXPECT_EQ(std::vector<uint8_t>(lost, lost + 3), (std::vector<uint8_t>{1, 2, 3}));
}

// The address bits as the adapter sees them: ADDRDATA at each rising ADDRCLOCK.
std::vector<int> clockedBits()
{
	return decodeLines(lineStates(RESTLINES), RESTLINES).bits;
}

TEST_F(Protocol, AddressGoesOutHighByteFirstMostSignificantBitFirst)
{
	READ(0x0400);
	EXPECT_EQ(clockedBits(), (std::vector<int>{0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
	fakeReset();
	READ(0x07FF);
	EXPECT_EQ(clockedBits(), (std::vector<int>{0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
	std::vector<uint8_t> w = writes();
	// The last 20 writes without the final one: 3 for the phase change and the load pulse, then 8
	// data clock pulses of 2. Bit 0 stays high throughout because the last address bit of 0x07FF
	// is 1.
	std::vector<uint8_t> dataPhase(w.end() - 20, w.end() - 1);
	EXPECT_EQ(dataPhase, (std::vector<uint8_t>{0x09, 0x01, 0x09, 0x0D, 0x09, 0x0D, 0x09, 0x0D, 0x09, 0x0D, 0x09,
						   0x0D, 0x09, 0x0D, 0x09, 0x0D, 0x09, 0x0D, 0x09}));
}

TEST_F(Protocol, HighLatchPulsesAfterTwoPausesWithAddrDataHoldingTheLastHighBit)
{
	READ(0x0400);
	std::string text = eventText(events);
	// The eighth high-byte clock falls, two pauses, then the latch pulse with ADDRDATA low.
	EXPECT_NE(text.find("W1a P W18 P P W38 P W18 P W18"), std::string::npos) << text;
}

TEST_F(Protocol, SendAddressSendsOnlyTheLowEightBits)
{
	// Bit 8 of 0x1A5 must be dropped, which leaves 0xA5, or 10100101; at three writes a bit that
	// makes the 24 writes counted below.
	SENDADDRESS(0x1A5);
	std::string wide = eventText(events);
	std::vector<int> wideBits = clockedBits();
	fakeReset();
	PORTBYTE = 0x18;
	SENDADDRESS(0xA5);
	EXPECT_EQ(eventText(events), wide);
	EXPECT_EQ(wideBits, (std::vector<int>{1, 0, 1, 0, 0, 1, 0, 1}));
	EXPECT_EQ(writes().size(), 24u);
}

TEST_F(Protocol, ReadStartsFromTheRestStateItFinds)
{
	READ(0x0401);
	EXPECT_EQ(PORTBYTE, 0x19);
	fakeReset();
	// PORTBYTE is deliberately not set again: this read must begin at the 0x19 that the odd
	// address before it left.
	READ(0x0402);
	ASSERT_GE(events.size(), 2u);
	EXPECT_EQ(events[0].value, 0x19) << "ADDRPHASE raised with ADDRDATA still high";
	EXPECT_EQ(events[1].value, 0x18) << "then ADDRDATA set to the first address bit";
}

struct SampleCase {
	const char *name;
	std::vector<uint8_t> samples;
	int expected;
};

TEST_F(Protocol, SamplesBuildTheByteMostSignificantBitFirstFromStatusBit6Only)
{
	const SampleCase cases[] = {
		{"bit 6 set", {0x40}, 0xFF},
		{"all but bit 6 set", {0xBF}, 0x00},
		{"alternating", {0x40, 0x00}, 0xAA},
		{"alternating, other bits noisy", {0xFF, 0xBF}, 0xAA},
		{"first sample only", {0x40, 0, 0, 0, 0, 0, 0, 0}, 0x80},
		{"last sample only", {0, 0, 0, 0, 0, 0, 0, 0x40}, 0x01},
		{"0x4b", {0, 0x40, 0, 0, 0x40, 0, 0x40, 0x40}, 0x4B},
	};
	// The two rest states differ in ADDRDATA, which a read leaves at its last address bit; the
	// byte must not depend on it.
	for (uint8_t start : {uint8_t{0x18}, uint8_t{0x19}}) {
		for (const SampleCase &c : cases) {
			fakeReset();
			PORTBYTE = start;
			answer(c.samples);
			EXPECT_EQ(READ(0x0455), c.expected) << c.name << " from rest state " << int(start);
		}
	}
}

TEST_F(Protocol, EachSampleComesBeforeItsDataClockPulse)
{
	READ(0x0455);
	std::string text = eventText(events);
	size_t load = text.find("W09 P W01 P W09 P ");
	ASSERT_NE(load, std::string::npos);
	EXPECT_EQ(text.substr(load + 18), times("R W0d P W09 P ", 8) + "W19");
}

} // namespace
