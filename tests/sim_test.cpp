// The simulated adapter driven by the real run: random cartridges come back byte for byte,
// and a broken line sequence is caught and named.
#include <gtest/gtest.h>

#include <cstdio>

#include "../src/image/image.h"
#include "../src/platform/simadapter.h"
#include "../src/port/port.h"
#include "../src/run/dump.h"
#include "testutil.h"

namespace
{

// Fills the simulated cartridge, drives the adapter through the port calls, then compares the
// bytes read and the violations counted. Some tests use the real DUMP and READ; others send a
// hand-written read with one step altered and look for the matching words in the captured report.
// The cartridge and the adapter's state are global, so every test that reads plugs an image first
// and calls SIMFINISH before it judges the violations.
std::string report()
{
	testing::internal::CaptureStderr();
	SIMREPORT();
	return testing::internal::GetCapturedStderr();
}

void plug(const std::vector<uint8_t> &image)
{
	// The copy checks no length: the image must fit in CARTRIDGE.
	std::copy(image.begin(), image.end(), CARTRIDGE);
	SIMRESET();
}

TEST(Simulator, RandomCartridgesComeBackThroughTheWholeRun)
{
	TempDir dir;
	for (unsigned seed : {1u, 2u, 3u, 4u}) {
		std::vector<uint8_t> image = randomImage(seed);
		plug(image);
		testing::internal::CaptureStdout();
		int status = DUMP();
		testing::internal::GetCapturedStdout();
		EXPECT_EQ(status, 0);
		EXPECT_EQ(SIMFINISH(), 0u) << report();
		EXPECT_EQ(std::vector<uint8_t>(ROM, ROM + 1024), image) << "seed " << seed;
		EXPECT_EQ(readBytes("ROM.BIN"), image) << "seed " << seed;
	}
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
	// The low 12 bits of 0xC455 are 0x455, inside the cartridge, so 0xFF here shows that the top
	// address bits count too.
	EXPECT_EQ(READ(0xC455), 0xFF);
	EXPECT_EQ(SIMFINISH(), 0u) << report();
}

TEST(Simulator, DemoCartridgeIsNeitherBlankNorConstant)
{
	SIMDEMO();
	std::vector<uint8_t> demo(CARTRIDGE, CARTRIDGE + 1024);
	// std::unique drops only equal neighbours, so the bytes are sorted first to count distinct
	// values.
	std::sort(demo.begin(), demo.end());
	EXPECT_GT(std::unique(demo.begin(), demo.end()) - demo.begin(), 100);
}

// A byte read like READ, with one fault put in.
enum Fault {
	None,
	LoadBeforePhaseEnds, // two writes swapped
	ClockBeforeSample,   // two steps swapped
	DataWithClock,       // address bit and clock in one write
	SevenHighClocks,
	NineDataClocks,
	NoLatch,
	Bit7Set,
	WrongStatusRegister,
	StopsInTheDataPhase,
};

// Sends the top bit first. The byte is never cut back to 8 bits, as only bit 7 is looked at: 0x04
// shows its single 1 at the sixth clock.
void sendAddress(int byte, Fault fault, int clocks = 8)
{
	for (int n = 0; n < clocks; n++) {
		if (fault == DataWithClock) {
			PORTBYTE = static_cast<uint8_t>((PORTBYTE & ~ADDRDATA) | ((byte >> 7) & 1) | ADDRCLOCK);
			PORTWRITE(PORT, PORTBYTE);
		} else {
			(byte & 0x80) ? RAISELINE(ADDRDATA) : LOWERLINE(ADDRDATA);
			RAISELINE(ADDRCLOCK);
		}
		LOWERLINE(ADDRCLOCK);
		byte <<= 1;
	}
}

int faultyRead(uint16_t address, Fault fault)
{
	RAISELINE(ADDRPHASE);
	// Only the high byte is sent short; the low byte keeps its 8 clocks.
	sendAddress(address >> 8, fault, fault == SevenHighClocks ? 7 : 8);
	if (fault != NoLatch) {
		RAISELINE(HIGHLATCH);
		LOWERLINE(HIGHLATCH);
	}
	sendAddress(address & 0xFF, fault);
	if (fault == Bit7Set)
		RAISELINE(0x80);
	if (fault == LoadBeforePhaseEnds) {
		LOWERLINE(DATALOAD);
		LOWERLINE(ADDRPHASE);
	} else {
		LOWERLINE(ADDRPHASE);
		LOWERLINE(DATALOAD);
	}
	RAISELINE(DATALOAD);
	int byte = 0;
	for (int i = 0; i < (fault == NineDataClocks ? 9 : 8); i++) {
		uint16_t reg = fault == WrongStatusRegister ? PORT : static_cast<uint16_t>(PORT + 1);
		if (fault == ClockBeforeSample)
			RAISELINE(DATACLOCK);
		// The mask keeps the last 8 samples, so a ninth pushes the first one out.
		byte = (byte << 1 | ((PORTREAD(reg) & DATAIN) ? 1 : 0)) & 0xFF;
		if (fault != ClockBeforeSample)
			RAISELINE(DATACLOCK);
		LOWERLINE(DATACLOCK);
	}
	// Without this rise the read stays open, which is reported only once SIMFINISH ends the run.
	if (fault != StopsInTheDataPhase)
		RAISELINE(ADDRPHASE);
	return byte;
}

struct FaultCase {
	Fault fault;
	const char *named; // words of the first violation reported
};

TEST(Simulator, StrictModelNamesEachBrokenSequence)
{
	const FaultCase cases[] = {
		{None, ""},
		{LoadBeforePhaseEnds, "DATALOAD lowered while ADDRPHASE is high"},
		{ClockBeforeSample, "DATACLOCK pulsed before DATAIN was read"},
		{DataWithClock, "ADDRCLOCK edge in the same write as a change of ADDRDATA"},
		{SevenHighClocks, "HIGHLATCH pulse not after exactly 8 address clocks"},
		{NineDataClocks, "DATAIN read after all 8 bits were shifted out"},
		{NoLatch, "byte loaded before a latched high byte"},
		{Bit7Set, "data bit 6 or 7 set"},
		{WrongStatusRegister, "read of a register other than the status register"},
		{StopsInTheDataPhase, "the run ended in the middle of a read"},
	};
	for (const FaultCase &c : cases) {
		plug(randomImage(5));
		LINESATREST();
		// The low byte 0x55 alternates 0 and 1, so DataWithClock changes ADDRDATA together with a
		// clock edge.
		int byte = faultyRead(0x0455, c.fault);
		uint32_t violations = SIMFINISH();
		std::string text = report();
		if (c.fault == None) {
			EXPECT_EQ(violations, 0u) << text;
			// 0x0455 lies 0x55 bytes past the cartridge's start at 0x0400.
			EXPECT_EQ(byte, CARTRIDGE[0x55]);
			continue;
		}
		EXPECT_GT(violations, 0u) << "fault " << c.fault << " went unseen";
		// The words may stand anywhere in the report, so a fault that breaks further rules as well
		// still passes.
		EXPECT_NE(text.find(c.named), std::string::npos) << "fault " << c.fault << ":\n" << text;
	}
}

TEST(Simulator, ReportListsTheFirstViolationsAndCountsTheRest)
{
	plug(randomImage(5));
	for (int i = 0; i < 40; i++)
		PORTWRITE(PORT, 0xC0 | (i & 1));
	std::string text = report();
	// 16 violations listed, plus one line that counts the rest.
	EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 17) << text;
	EXPECT_NE(text.find("... and "), std::string::npos) << text;
}

} // namespace
