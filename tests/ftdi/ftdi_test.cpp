// SPDX-License-Identifier: GPL-2.0-or-later
// studio2dump-ftdi's back end and run over a faked libftdi (fakeftdi.h): the board found or
// refused, the dump on the pins with the simulated adapter behind them, the bytes and round trips it
// costs, and a board pulled out in the middle.
#include <gtest/gtest.h>

#include <ftdi.h>

#include "backend.h"
#include "boards.h"
#include "dump.h"
#include "fakeftdi.h"
#include "ftdiport.h"
#include "image.h"
#include "portio.h"
#include "readcost.h"
#include "report.h"
#include "testutil.h"
#include "vcd.h"

namespace
{

const std::vector<uint8_t> cartridge = randomImage(211);

void plugCartridge()
{
	std::copy(cartridge.begin(), cartridge.end(), CARTRIDGE);
}

// A whole run as studio2dump-ftdi's main makes it, in the current directory: its status, with
// stdout and stderr.
struct Outcome {
	int status;
	std::string out, err;
};

// BOARDOPEN on the --board value CHOSEN as the option reads it (nullptr: none given).
int openChosen(const char *chosen)
{
	BOARDCHOICE choice;
	if (chosen != nullptr && !PARSEBOARD(chosen, &choice))
		return EXITUSAGE;
	return BOARDOPEN(chosen != nullptr ? &choice : nullptr);
}

Outcome dumpRun(const char *chosen = nullptr)
{
	testing::internal::CaptureStdout();
	testing::internal::CaptureStderr();
	int status = openChosen(chosen);
	if (status == 0) {
		status = PREPAREIMAGE() != 0 ? EXITFAILED : DUMP(false);
		BOARDCLOSE();
	}
	fflush(stdout);
	std::string out = testing::internal::GetCapturedStdout();
	return {status, out, testing::internal::GetCapturedStderr()};
}

// The settings lines this build prints for a board of CHIP.
std::string settings(const std::string &board, const char *chip = "FT232R")
{
	return ftdiSettings(board, chip);
}

// The bytes of a read on the wire: its writes and its pauses' idle bytes.
size_t perRead()
{
	return READWRITES + READPAUSES * static_cast<size_t>(IDLEBYTES());
}

// The round trips the windows of the cartridge a run reads make, in order, on a board whose packets
// are PACKET bytes. The first window, whose progress lines the run prints, goes in blocks that end
// where a line is due (127 reads, seven of 128, then the last address), with the three start-up
// writes; a window read after it is one block of 1,024. Each block goes in round trips of as many
// whole packets of answers as one 16384-byte read transfer takes and a quarter of a second on the
// wire allows, the last filled to its last packet, so that no read waits for the latency timer.
std::vector<size_t> expectedTrips(int windows, int packet)
{
	const size_t data = static_cast<size_t>(packet - 2);
	const size_t inTime = static_cast<size_t>(250000000000L / CHIPTICKPS(*CHIPDRIVEN(), WIRETIME)) / data * data;
	const size_t most = std::min(16384 / static_cast<size_t>(packet) * data, inTime);
	std::vector<size_t> trips;
	for (int window = 0; window < windows; window++) {
		std::vector<size_t> blocks = {127, 128, 128, 128, 128, 128, 128, 128, 1};
		if (window > 0)
			blocks = {ROMSIZE};
		for (size_t reads : blocks) {
			size_t bytes = reads * perRead() + (trips.empty() ? 3 : 0);
			for (; bytes > most; bytes -= most)
				trips.push_back(most);
			trips.push_back((bytes + data - 1) / data * data);
		}
	}
	return trips;
}

size_t sum(const std::vector<size_t> &sizes)
{
	size_t total = 0;
	for (size_t size : sizes)
		total += size;
	return total;
}

// What the bytes a dump needs (its reads and the start-up writes, no filling) cost at the least on
// the bus of the board opened, WINDOWS windows of it.
long long dumpFloor(int windows)
{
	return busFloor(static_cast<long>((ROMSIZE * perRead() + 3) * static_cast<size_t>(windows)));
}

TEST(FtdiDump, TheCartridgeWholeInFullRoundTrips)
{
	TempDir dir;
	writeBytes("TENNIS.BIN", std::vector<uint8_t>(cartridge.begin(), cartridge.begin() + REFERENCESIZE));
	fakeBoards({{.serial = "FT0001", .device = 5}}, WIRETIME);
	plugCartridge();
	Outcome run = dumpRun();
	expectWholeDump({run.status, run.out, run.err, SIMFINISH(), readBytes("ROM.BIN"), listDir(".")}, cartridge,
			true, settings("FT232R, serial FT0001 at bus 001 device 005"), {"ROM.BIN", "TENNIS.BIN"},
			"FT232R");
	// Set up as the wiring needs: D0-D5 driven, synchronous bit-bang, answers without delay. The
	// clock is the one the baud rate set makes on the chip: the adapter judged each pause by it.
	EXPECT_EQ(usb.mask, 0x3F);
	EXPECT_EQ(usb.mode, BITMODE_SYNCBB);
	EXPECT_EQ(usb.latency, 1);
	// The bytes are the writes and the pauses' idle bytes, many reads to a round trip, each read
	// transfer as long as its answers: none waits for the latency timer, and no write for a read.
	EXPECT_EQ(ROUNDTRIPS(), usb.batches.size());
	EXPECT_EQ(BYTESSENT(), usb.pins.clocked);
	EXPECT_EQ(usb.batches, expectedTrips(1, 64));
	EXPECT_EQ(usb.latencyWaits, 0u);
	EXPECT_EQ(usb.stalls, 0u);
	EXPECT_LE(usb.now, dumpFloor(1) * 3 / 2) << "the dump took more than 1.5 times what the bus allows";
}

// --help lists, with their pins, the chips the program drives, and no chip it refuses.
TEST(FtdiDump, TheHelpListsTheChipsDrivenAlone)
{
	testing::internal::CaptureStdout();
	THEBACKEND.HELP();
	std::string help = testing::internal::GetCapturedStdout();
	for (const FTDICHIP &chip : CHIPS) {
		bool listed = help.find(std::string("\n  ") + chip.NAME + " ") != std::string::npos;
		EXPECT_EQ(listed, chip.WHYNOT == nullptr) << chip.NAME << "\n" << help;
	}
}

// A machine that sleeps in the middle of a round trip (suspended, or its VM paused) wakes to a clock
// far on: the wait costs the round trip's deadline no more than the slice it asked for, and the
// board, which answers, is kept.
TEST(FtdiDump, AMachineThatSleepsDuringARoundTripKeepsTheBoard)
{
	TempDir dir;
	fakeBoards({{.serial = "FT0001", .device = 5}}, WIRETIME);
	usb.jumpAt = 3;
	usb.jumpNs = 30LL * 1000000000LL;
	plugCartridge();
	Outcome run = dumpRun();
	EXPECT_EQ(run.status, 0) << run.err;
	EXPECT_EQ(usb.jumpAt, -1) << "the machine never slept";
	EXPECT_EQ(readBytes("ROM.BIN"), cartridge);
}

// libftdi starts every context with 4096-byte reads: a board opened again in the same program sizes
// its reads again, and waits for the latency timer no more than the first.
TEST(FtdiDump, ABoardOpenedAgainSizesItsReadsAgain)
{
	TempDir dir;
	for (int open = 1; open <= 2; open++) {
		fakeBoards({{.serial = "FT0001", .device = 5}}, WIRETIME);
		plugCartridge();
		Outcome run = dumpRun();
		ASSERT_EQ(run.status, EXITOK) << "open " << open << ": " << run.err;
		EXPECT_EQ(usb.latencyWaits, 0u) << "open " << open;
	}
}

// Every chip the tool drives, each posing as its row of the chip table (IDs, product string,
// channels, buffers, packet size, the clock its divisor makes, the erratum only where it applies): a
// whole dump, byte-exact, no rule of the adapter broken and no level shorter than the pause at that
// chip's clock; the divisor the table gives; the channel chosen; each batch filling its last packet
// (64 bytes, or 512 for an H chip on a high-speed port), so that none waits for the latency timer.
TEST(FtdiDump, EveryChipTheToolDrives)
{
	struct Case {
		const char *chip;
		const char *chosen;
		int channel;
		bool highSpeed = true;
	} cases[] = {
		{"FT232R", nullptr, 0},         {"FT245R", nullptr, 0},  {"FT2232C/D", nullptr, 0},
		{"FT2232C/D", "CHIP0001:B", 1}, {"FT2232H", nullptr, 0}, {"FT2232H", "CHIP0001:B", 1},
		{"FT4232H", "CHIP0001:D", 3},   {"FT232H", nullptr, 0},  {"FT232H", nullptr, 0, false},
		{"FT231X", nullptr, 0},         {"FT240X", nullptr, 0},
	};
	for (const Case &c : cases) {
		std::string name = std::string(c.chip) + (c.chosen ? std::string(" ") + c.chosen : "") +
				   (c.highSpeed ? "" : " at full speed");
		TempDir dir;
		writeBytes("TENNIS.BIN", std::vector<uint8_t>(cartridge.begin(), cartridge.begin() + REFERENCESIZE));
		FakeBoard board = fakeChip(c.chip, "CHIP0001", 5);
		board.highSpeed = c.highSpeed;
		fakeBoards({board}, WIRETIME);
		plugCartridge();
		Outcome run = dumpRun(c.chosen);
		const FTDICHIP *chip = chipNamed(c.chip);
		std::string boardName = std::string(c.chip) + ", serial CHIP0001 at bus 001 device 005";
		if (chip->INTERFACES > 1)
			boardName += std::string(", channel ") + static_cast<char>('A' + c.channel);
		expectWholeDump({run.status, run.out, run.err, SIMFINISH(), readBytes("ROM.BIN"), listDir(".")},
				cartridge, true, settings(boardName, c.chip), {"ROM.BIN", "TENNIS.BIN"}, name);
		EXPECT_EQ(CHIPDRIVEN(), chip) << name;
		EXPECT_EQ(usb.channel, c.channel) << name;
		EXPECT_EQ(usb.divisorEighths, CHIPEIGHTHS(*chip, WIRETIME)) << name;
		EXPECT_EQ(usb.packet, chip->HIGHSPEED && c.highSpeed ? 512 : 64) << name;
		EXPECT_EQ(usb.stalls, 0u) << name;
		std::cout << name << ": " << usb.batches.size() << " round trips, " << sum(usb.batches) << " bytes, "
			  << usb.now / 1000 << " us on the bus, its floor " << dumpFloor(1) / 1000 << " us\n";
		EXPECT_EQ(usb.batches, expectedTrips(1, usb.packet)) << name;
		EXPECT_EQ(usb.latencyWaits, 0u) << name;
		// The bus, not the round trips, sets the time.
		EXPECT_LE(usb.now, dumpFloor(1) * 3 / 2) << name;
		// The same pauses judged a nanosecond longer than the build promises: short, so the model judges.
		fakeBoards({board}, CHIPPAUSE(*chip, WIRETIME) + 1);
		plugCartridge();
		EXPECT_EQ(dumpRun(c.chosen).status, EXITOK) << name;
		EXPECT_GT(SIMFINISH(), 0u) << name << ": the model did not judge the pause at this chip's clock";
	}
}

// Read twice on the board: every address through the same reads, the second time in one block, and
// the image saved when the two agree; within 1.5 times what the bus allows, and twice a dump read once.
TEST(FtdiDump, AVerifiedDumpReadsTheCartridgeTwice)
{
	TempDir dir;
	fakeBoards({{.serial = "FT0001", .device = 5}}, WIRETIME);
	plugCartridge();
	testing::internal::CaptureStdout();
	testing::internal::CaptureStderr();
	int status = BOARDOPEN(nullptr);
	if (status == 0) {
		status = PREPAREIMAGE() != 0 ? EXITFAILED : DUMP(false, true);
		BOARDCLOSE();
	}
	fflush(stdout);
	testing::internal::GetCapturedStdout();
	std::string err = testing::internal::GetCapturedStderr();
	EXPECT_EQ(status, EXITOK) << err;
	EXPECT_NE(err.find("read twice: all 1024 bytes agree"), std::string::npos) << err;
	EXPECT_EQ(readBytes("ROM.BIN"), cartridge);
	EXPECT_EQ(SIMFINISH(), 0u);
	EXPECT_EQ(usb.batches, expectedTrips(2, 64));
	EXPECT_LE(usb.now, dumpFloor(2) * 3 / 2);
	// And no more than twice a dump read once.
	long long verified = usb.now;
	fakeBoards({{.serial = "FT0001", .device = 5}}, WIRETIME);
	ASSERT_EQ(dumpRun().status, EXITOK);
	EXPECT_LE(verified, 2 * usb.now);
}

// The wire of a whole dump as a trace, the worst the FT232R's clock erratum allows: each level's
// first clock cut to nothing. Every level before an edge the adapter acts on still stands the
// build's pause. The adapter's netlist is simulated against this trace (docs/adapter/):
// STUDIO2_WIRETRACE names the file, and the cartridge goes beside it (FILE.bin).
TEST(FtdiDump, TheWireOfADumpAsATrace)
{
	const char *asked = getenv("STUDIO2_WIRETRACE");
	TempDir dir;
	std::string path = asked ? asked : "wire.vcd";
	ASSERT_EQ(VCDOPEN(path.c_str()), 0) << path;
	fakeBoards({{.serial = "FT0001", .device = 5}}, WIRETIME);
	plugCartridge();
	usb.pins.traceWire();
	Outcome run = dumpRun();
	ASSERT_EQ(VCDCLOSE(), 0);
	ASSERT_EQ(run.status, EXITOK) << run.err;
	writeBytes(path + ".bin", cartridge);

	// Each level's time, from the trace: the shortest before a rising ADDRCLOCK, HIGHLATCH or
	// DATACLOCK, or a falling DATALOAD; and the loads.
	VcdTrace trace = parseTrace(readText(path));
	std::vector<LineState> states = traceStates(trace);
	uint64_t since = 0;
	double shortest = 1e18;
	uint8_t lines = 0;
	int loads = 0;
	for (size_t i = 0; i < states.size(); i++) {
		uint8_t now = states[i].lines;
		uint64_t at = trace.steps[i].first;
		uint8_t rose = static_cast<uint8_t>(now & ~lines), fell = static_cast<uint8_t>(lines & ~now);
		if ((rose & (ADDRCLOCK | HIGHLATCH | DATACLOCK)) || (fell & DATALOAD)) {
			shortest = std::min(shortest, static_cast<double>(at - since));
			loads += (fell & DATALOAD) ? 1 : 0;
		}
		if (now != lines)
			since = at;
		lines = now;
	}
	EXPECT_EQ(loads, ROMSIZE);
	EXPECT_GE(shortest, static_cast<double>(WIRETIME)) << "a level the adapter acts on stood too short";
	EXPECT_LT(shortest, (IDLEBYTES() + 1) * static_cast<double>(CHIPTICKPS(*CHIPDRIVEN(), WIRETIME)) / 1000)
		<< "the first clock of each level is cut";
}

// A pause shorter on the wire than the build promises is a violation where the protocol has one:
// the same run, judged against a longer pause than the back end queues.
TEST(FtdiDump, APauseShortOnTheWireIsSeen)
{
	TempDir dir;
	fakeBoards({{.serial = "FT0001", .device = 5}}, WIRETIME + 1000);
	plugCartridge();
	Outcome run = dumpRun();
	EXPECT_EQ(run.status, EXITOK) << run.err;
	EXPECT_GT(SIMFINISH(), 0u);
}

TEST(FtdiDump, ABoardPulledOutStopsTheRunAndSavesNothing)
{
	TempDir dir;
	std::vector<uint8_t> earlier = randomImage(212);
	writeBytes("ROM.BIN", earlier);
	fakeBoards({{.serial = "FT0001", .device = 5}}, WIRETIME);
	usb.pullAt = 5;
	plugCartridge();
	Outcome run = dumpRun();
	EXPECT_EQ(run.status, EXITFAILED);
	EXPECT_NE(run.err.find("the board FT232R, serial FT0001 at bus 001 device 005 stopped answering in the "
			       "middle of the dump; nothing was saved"),
		  std::string::npos)
		<< run.err;
	EXPECT_NE(run.err.find("Plug it back in"), std::string::npos) << run.err;
	// Asked nothing more of the board, said nothing more, and left the earlier image alone.
	EXPECT_EQ(usb.batches.size(), 5u);
	EXPECT_EQ(run.err.find("CRC32"), std::string::npos) << run.err;
	EXPECT_EQ(run.out.find("Complete."), std::string::npos) << run.out;
	EXPECT_EQ(readBytes("ROM.BIN"), earlier);
	EXPECT_EQ(listDir("."), std::vector<std::string>{"ROM.BIN"});
}

// A board that fails in the middle of the dump, as libftdi 1.5 shows it: the run ends within its
// deadline (the fake's clock), with the cause and what to do, the transfers under way cancelled,
// the earlier image kept and no temporary file left. A back end that waited as libftdi's own
// ftdi_transfer_data_done does, with no deadline, would wait for ever (unbounded).
TEST(FtdiDump, ABoardThatFailsMidDumpEndsTheRunWithinItsDeadline)
{
	struct Case {
		const char *name;
		long FakeUsb::*fault;
		std::vector<std::string> words;
		unsigned long cancels;
		bool cancelsHang = false; // the cancelled transfers never come back either
	} cases[] = {
		{"stops answering, its status packets still coming",
		 &FakeUsb::silentAt,
		 {"the board FT232R, serial FT0001 at bus 001 device 005 stopped answering (it took 0 of the ",
		  "in the middle of the dump; nothing was saved", "Unplug it and plug it back in"},
		 2},
		{"loses a packet of samples",
		 &FakeUsb::loseAt,
		 {"the board FT232R, serial FT0001 at bus 001 device 005 answered ",
		  "bytes it was sent: a packet of samples was lost", "USB 2 port"},
		 1},
		{"pulled out", &FakeUsb::pullAt, {"stopped answering in the middle of the dump", "Plug it back in"}, 0},
		{"stops answering, and its transfers never come back when cancelled",
		 &FakeUsb::silentAt,
		 {"stopped answering (it took 0 of the "},
		 2,
		 true},
	};
	for (const Case &c : cases) {
		TempDir dir;
		std::vector<uint8_t> earlier = randomImage(213);
		writeBytes("ROM.BIN", earlier);
		fakeBoards({{.serial = "FT0001", .device = 5}}, WIRETIME);
		usb.*c.fault = 5; // of 17 round trips
		usb.cancelsHang = c.cancelsHang;
		plugCartridge();
		Outcome run = dumpRun();
		EXPECT_EQ(run.status, EXITFAILED) << c.name;
		for (const std::string &words : c.words)
			EXPECT_NE(run.err.find(words), std::string::npos) << c.name << ": no '" << words << "' in\n"
									  << run.err;
		EXPECT_EQ(usb.unbounded, 0u) << c.name << ": a wait with no deadline";
		EXPECT_EQ(usb.cancels, c.cancels) << c.name;
		// Given up within a second of the fake's clock after the chip last did anything (and a
		// second for each cancel that does not come back, and twice a full round trip's time on the
		// wire, which a long pause makes long), after a bounded number of waits: one a latency
		// period (1 ms) of the deadline and of each such cancel, a few a round trip.
		long long wire = 2LL * expectedTrips(1, 64).front() * CHIPTICKPS(*CHIPDRIVEN(), WIRETIME) / 1000;
		EXPECT_LT(usb.now - usb.clockedAt, 1000000000LL * (c.cancelsHang ? 3 : 1) + wire) << c.name;
		EXPECT_LT(usb.waits, (c.cancelsHang ? 3000u : 1000u) + static_cast<unsigned long>(wire / 1000000) +
					     4u * usb.batches.size())
			<< c.name;
		EXPECT_EQ(run.out.find("Complete."), std::string::npos) << c.name;
		EXPECT_EQ(readBytes("ROM.BIN"), earlier) << c.name;
		EXPECT_EQ(listDir("."), std::vector<std::string>{"ROM.BIN"}) << c.name;
	}
}

// The whole cartridge (--st2): the second window read through the same reads, one block of them,
// so it costs the first window's bytes on the wire, less the start-up writes, in fewer round trips.
TEST(FtdiDump, TheSecondWindowCostsAsMuchAsTheFirst)
{
	TempDir dir;
	fakeBoards({{.serial = "FT0001", .device = 5}}, WIRETIME);
	plugCartridge();
	ASSERT_EQ(dumpRun().status, EXITOK);
	size_t plain = usb.batches.size(), bytes = sum(usb.batches);
	long long plainTime = usb.now;
	fakeBoards({{.serial = "FT0001", .device = 5}}, WIRETIME);
	testing::internal::CaptureStdout();
	testing::internal::CaptureStderr();
	ASSERT_EQ(BOARDOPEN(nullptr), 0);
	int status = PREPAREIMAGE() != 0 ? EXITFAILED : DUMP(false, false, "whole.st2");
	BOARDCLOSE();
	testing::internal::GetCapturedStdout();
	std::string err = testing::internal::GetCapturedStderr();
	EXPECT_EQ(status, EXITOK) << err;
	EXPECT_EQ(usb.batches, expectedTrips(2, 64));
	EXPECT_LE(usb.now, 2 * plainTime);
	std::cout << "a dump: " << plain << " round trips, " << bytes
		  << " bytes; with the second window: " << usb.batches.size() << " round trips, " << sum(usb.batches)
		  << " bytes\n";
	std::vector<uint8_t> image = readBytes("whole.st2");
	ASSERT_EQ(image.size(), 5u * 256) << "nothing in the second window: the first alone";
	EXPECT_EQ(std::vector<uint8_t>(image.begin() + 256, image.end()), cartridge);
}

// The board gone between two packets of the dump's last round trip: libftdi 1.5 marks the read
// completed with what came, a packet short, and no error. Those answers are not samples: nothing is
// saved. (On an earlier round trip the next one's submit would fail anyway.)
TEST(FtdiDump, AReadCompletedShortOnTheLastRoundTripSavesNothing)
{
	TempDir dir;
	std::vector<uint8_t> earlier = randomImage(214);
	writeBytes("ROM.BIN", earlier);
	fakeBoards({{.serial = "FT0001", .device = 5}}, WIRETIME);
	plugCartridge();
	ASSERT_EQ(dumpRun().status, EXITOK);
	long trips = static_cast<long>(usb.batches.size());
	writeBytes("ROM.BIN", earlier);
	fakeBoards({{.serial = "FT0001", .device = 5}}, WIRETIME);
	usb.shortAt = trips - 1;
	Outcome run = dumpRun();
	EXPECT_EQ(static_cast<long>(usb.batches.size()), trips);
	EXPECT_TRUE(usb.gone);
	EXPECT_EQ(run.status, EXITFAILED) << run.err;
	EXPECT_NE(run.err.find("stopped answering in the middle of the dump; nothing was saved"), std::string::npos)
		<< run.err;
	EXPECT_EQ(run.out.find("Complete."), std::string::npos) << run.out;
	EXPECT_EQ(readBytes("ROM.BIN"), earlier);
	EXPECT_EQ(listDir("."), std::vector<std::string>{"ROM.BIN"});
}

// A board that answers no request at all from the moment it is opened, or none that reads from
// it (the pins): the set-up's control transfers time out within a second each, not libftdi's five,
// and the run says so and drives nothing.
TEST(FtdiDump, ABoardThatAnswersNothingFromTheStart)
{
	for (bool readsOnly : {false, true}) {
		TempDir dir;
		std::vector<uint8_t> earlier = randomImage(215);
		writeBytes("ROM.BIN", earlier);
		fakeBoards({{.serial = "FT0001", .device = 5}}, WIRETIME);
		usb.deaf = !readsOnly;
		usb.deafToReads = readsOnly;
		plugCartridge();
		Outcome run = dumpRun();
		EXPECT_EQ(run.status, EXITFAILED);
		EXPECT_NE(run.err.find(
				  "cannot set up the board FT232R, serial FT0001 at bus 001 device 005 for bit-bang: "),
			  std::string::npos)
			<< run.err;
		EXPECT_TRUE(usb.batches.empty());
		EXPECT_EQ(usb.unbounded, 0u);
		EXPECT_GT(usb.controlWaitMs, 0) << readsOnly;
		EXPECT_LE(usb.controlWaitMs, 1000) << readsOnly << ": a control transfer waited past its second";
		EXPECT_EQ(usb.opened, -1) << "the board is let go";
		EXPECT_EQ(readBytes("ROM.BIN"), earlier);
		EXPECT_EQ(listDir("."), std::vector<std::string>{"ROM.BIN"});
	}
}

// A status read of its own, with nothing queued before it, is one more clock with the lines as
// they stand: it shows them, and DATAIN.
TEST(FtdiDump, AStatusReadWithNothingQueuedIsAClockOfItsOwn)
{
	fakeBoards({{.serial = "FT0001", .device = 5}}, WIRETIME);
	testing::internal::CaptureStderr();
	ASSERT_EQ(BOARDOPEN(nullptr), 0) << testing::internal::GetCapturedStderr();
	testing::internal::GetCapturedStderr();
	PORTWRITE(PORT, RESTLINES);
	PORTFLUSH();
	size_t sent = usb.batches.size();
	uint8_t status = PORTREAD(static_cast<uint16_t>(PORT + 1));
	EXPECT_EQ(status & 0x3F, RESTLINES);
	EXPECT_EQ(usb.batches.size(), sent + 1);
	BOARDCLOSE();
}

// The board driven: the one FT232R plugged in, whatever else FTDI is there, or the one --board
// names by serial number, lsusb's numbers or USB port path; named on the settings line as it is,
// in printable ASCII.
TEST(FtdiDump, TheBoardChosen)
{
	const std::vector<FakeBoard> three = {{.serial = "FT0001", .device = 5},
					      {.serial = "FT0002", .device = 6},
					      {.serial = "FT0003", .device = 7}};
	const std::vector<FakeBoard> twins = {{.serial = "A50285BI", .device = 5, .ports = {1, 4}},
					      {.serial = "A50285BI", .device = 6, .ports = {2}}};
	struct Case {
		const char *name;
		std::vector<FakeBoard> boards;
		const char *chosen;
		int opened;
		std::string board; // as the settings line names it
	} cases[] = {
		{"by serial number", three, "FT0002", 1, "FT232R, serial FT0002 at bus 001 device 006"},
		{"by lsusb's numbers", three, "d:1/7", 2, "FT232R, serial FT0003 at bus 001 device 007"},
		{"by port path", three, "1-6", 1, "FT232R, serial FT0002 at bus 001 device 006"},
		{"twins, by port path", twins, "1-1.4", 0, "FT232R, serial A50285BI at bus 001 device 005"},
		{"the one FT232R beside an FT232BM and an FT230X",
		 {{.serial = "OLD001", .device = 4, .release = 0x0400},
		  {.serial = "FT0001", .device = 5},
		  fakeChip("FT230X", "UART01", 6)},
		 nullptr,
		 1,
		 "FT232R, serial FT0001 at bus 001 device 005"},
		{"channel B of an FT2232H whose A another program holds",
		 {[] {
			 FakeBoard b = fakeChip("FT2232H", "JTAG01", 4);
			 b.held = 1;
			 return b;
		 }()},
		 "JTAG01:B",
		 0,
		 "FT2232H, serial JTAG01 at bus 001 device 004, channel B"},
		{"the one channel of an FT2232H that another program leaves free, none named",
		 {[] {
			 FakeBoard b = fakeChip("FT2232H", "JTAG01", 4);
			 b.held = 1;
			 return b;
		 }()},
		 nullptr,
		 0,
		 "FT2232H, serial JTAG01 at bus 001 device 004, channel B"},
		{"a clone whose product ID was erased",
		 {{.serial = "A50285BI", .device = 5, .product = 0x0000}},
		 nullptr,
		 0,
		 "FT232R whose product ID was erased to 0000, serial A50285BI at bus 001 device 005"},
		{"a serial number with control characters",
		 {{.serial = "FT\x1b[2J\x07", .device = 5}},
		 nullptr,
		 0,
		 "FT232R, serial FT?[2J? at bus 001 device 005"},
	};
	for (const Case &c : cases) {
		TempDir dir;
		fakeBoards(c.boards, WIRETIME);
		testing::internal::CaptureStderr();
		testing::internal::CaptureStdout();
		int status = openChosen(c.chosen);
		int opened = usb.opened;
		if (status == 0)
			THEBACKEND.SETTINGS(stdout);
		BOARDCLOSE();
		fflush(stdout);
		std::string out = testing::internal::GetCapturedStdout();
		std::string err = testing::internal::GetCapturedStderr();
		EXPECT_EQ(status, 0) << c.name << ": " << err;
		EXPECT_EQ(opened, c.opened) << c.name;
		EXPECT_NE(out.find("Board = " + c.board + "\n"), std::string::npos) << c.name << ": " << out;
	}
}

// Each way the board can fail to be had: status 1, the board named with the cause and advice,
// nothing driven on it and no file made.
TEST(FtdiDump, BoardsThatCannotBeHad)
{
	struct Case {
		const char *name;
		std::vector<FakeBoard> boards;
		const char *chosen;
		int accessError;
		std::vector<std::string> words;
	} cases[] = {
		{"none", {}, nullptr, 0, {"no FTDI board is plugged in", "Plug the board in (FT245R, FT232R, "}},
		{"two, none chosen",
		 {{.serial = "FT0001", .device = 5}, {.serial = "FT0002", .device = 6}},
		 nullptr,
		 0,
		 {"2 boards the tool can drive are plugged in: choose one with --board", "--board FT0001",
		  "FT232R, serial FT0001 at bus 001 device 005, port 1-5", "--board FT0002"}},
		// Clones that share one serial number: the port path tells them apart.
		{"two with one serial number, none chosen",
		 {{.serial = "A50285BI", .device = 5, .ports = {1, 4}},
		  {.serial = "A50285BI", .device = 6, .ports = {2}}},
		 nullptr,
		 0,
		 {"2 boards the tool can drive are plugged in", "--board 1-1.4", "--board 1-2",
		  "its serial number is not its own"}},
		{"two with one serial number, chosen by it",
		 {{.serial = "A50285BI", .device = 5, .ports = {1, 4}},
		  {.serial = "A50285BI", .device = 6, .ports = {2}}},
		 "A50285BI",
		 0,
		 {"more than one board has the serial number A50285BI: choose one by its USB port path",
		  "--board 1-1.4", "stays the board's while it stays in that port"}},
		{"none the tool drives among other FTDI devices",
		 {fakeChip("FT230X", "UART01", 5), {.serial = "OLD001", .device = 6, .release = 0x0400}},
		 nullptr,
		 0,
		 {"none of the 2 FTDI boards plugged in can be used",
		  "FT230X, serial UART01 at bus 001 device 005, port 1-5: cannot be used: it has four bit-bang lines",
		  "FT232BM, serial OLD001 at bus 001 device 006, port 1-6: cannot be used: its bit-bang mode is "
		  "asynchronous only"}},
		{"the one chosen cannot be driven",
		 {{.serial = "FT0001", .device = 5}, {.serial = "OLD001", .device = 6, .release = 0x0400}},
		 "OLD001",
		 0,
		 {"the board FT232BM, serial OLD001 at bus 001 device 006 cannot be used", "nothing was driven"}},
		{"the one chosen is not there",
		 {{.serial = "FT0001", .device = 5}},
		 "FT0009",
		 0,
		 {"no FTDI board FT0009 is plugged in", "--board FT0001"}},
		{"no serial number to choose by",
		 {{.serial = "", .device = 5}, {.serial = "", .device = 6}},
		 nullptr,
		 0,
		 {"--board 1-5", "--board 1-6", "its serial number cannot be read"}},
		{"an FT230X: four lines",
		 {fakeChip("FT230X", "FT0001", 5)},
		 nullptr,
		 0,
		 {"the board FT230X, serial FT0001 at bus 001 device 005 cannot be used: it has four bit-bang lines",
		  "nothing was driven"}},
		{"an FT-X chip whose product string does not say which",
		 {{.serial = "FT0001", .device = 5, .product = 0x6015, .release = 0x1000, .productString = "My cable"}},
		 nullptr,
		 0,
		 {"the board FT-X series chip, serial FT0001 at bus 001 device 005 cannot be used: its product "
		  "string"}},
		// The older chips share the FT232R's product ID; only bcdDevice tells them apart.
		{"an FT232BM, with the FT232R's product ID",
		 {{.serial = "FT0001", .device = 5, .product = 0x6001, .release = 0x0400}},
		 nullptr,
		 0,
		 {"the board FT232BM, serial FT0001 at bus 001 device 005 cannot be used", "nothing was driven"}},
		{"an FT232AM, with the FT232R's product ID",
		 {{.serial = "FT0001", .device = 5, .product = 0x6001, .release = 0x0200}},
		 nullptr,
		 0,
		 {"the board FT232AM, serial FT0001 at bus 001 device 005 cannot be used"}},
		{"an FT232H whose product ID reads 0000: only FT232R clones are met so",
		 {{.serial = "FT0001", .device = 5, .product = 0x0000, .release = 0x0900}},
		 nullptr,
		 0,
		 {"the board FTDI chip of a kind unknown here, serial FT0001 at bus 001 device 005 cannot be used"}},
		// An FT2232H whose channel A a JTAG program holds, A chosen: A is left alone, B offered.
		{"channel A held by another program, and chosen",
		 {[] {
			 FakeBoard b = fakeChip("FT2232H", "JTAG01", 5);
			 b.held = 1;
			 return b;
		 }()},
		 "JTAG01:A",
		 0,
		 {"channel A of the board FT2232H, serial JTAG01 at bus 001 device 005 is held by another program",
		  "nothing was driven on it", "--board JTAG01:B", "channel A, port 1-5: held by another program"}},
		// A held and B, C and D free, none named: which one the adapter is on cannot be told.
		{"channel A held by another program, several left, none named",
		 {[] {
			 FakeBoard b = fakeChip("FT4232H", "QUAD01", 5);
			 b.held = 1;
			 return b;
		 }()},
		 nullptr,
		 0,
		 {"channel A of the board FT4232H, serial QUAD01 at bus 001 device 005 is held by another program",
		  "--board QUAD01:B", "--board QUAD01:C", "--board QUAD01:D"}},
		{"a channel the chip does not have",
		 {fakeChip("FT232H", "UART01", 5)},
		 "UART01:B",
		 0,
		 {"the board FT232H, serial UART01 at bus 001 device 005 has no channel B", "--board UART01 "}},
		{"no permission",
		 {{.serial = "FT0001", .device = 5}},
		 nullptr,
		 EACCES,
		 {"cannot open the board FT232R, serial FT0001 at bus 001 device 005 (/dev/bus/usb/001/005): "
		  "Permission denied",
		  "60-studio2dump-ftdi.rules", "ENV{ID_STUDIO2DUMP_FTDI}==\"1\", TAG+=\"uaccess\"",
		  "ATTR{idProduct}==\"6014\", ATTR{bcdDevice}==\"09??\", ENV{ID_STUDIO2DUMP_FTDI}=\"1\"",
		  "GROUP=\"plugdev\", MODE=\"0660\"", "usermod -aG plugdev"}},
		// Whether a terminal program has the channel cannot be told: the driver is not let go of.
		{"its serial port not to be looked up",
		 {{.serial = "FT0001", .device = 5, .ttyError = EIO}},
		 nullptr,
		 0,
		 {"the board FT232R, serial FT0001 at bus 001 device 005 may be in use, and nothing was driven on "
		  "it: its serial port cannot be looked up in sysfs: Input/output error"}},
		{"held by another program",
		 {{.serial = "FT0001", .device = 5, .openResult = -5}},
		 nullptr,
		 0,
		 {"the board FT232R, serial FT0001 at bus 001 device 005 is held by another program",
		  "Close that program"}},
	};
	for (const Case &c : cases) {
		TempDir dir;
		fakeBoards(c.boards, WIRETIME);
		usb.accessError = c.accessError;
		Outcome run = dumpRun(c.chosen);
		EXPECT_EQ(run.status, EXITFAILED) << c.name;
		for (const std::string &words : c.words)
			EXPECT_NE(run.err.find(words), std::string::npos) << c.name << ": no '" << words << "' in\n"
									  << run.err;
		EXPECT_EQ(usb.mode, 0) << c.name << ": the board was driven";
		EXPECT_EQ(run.out, "") << c.name;
		EXPECT_TRUE(listDir(".").empty()) << c.name;
	}
}

} // namespace
