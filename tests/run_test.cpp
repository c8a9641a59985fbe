// SPDX-License-Identifier: GPL-2.0-or-later
// The whole run against the recording port: the start-up writes, 1024 reads in address order,
// each progress line just before its read, and the completion line after the last.
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dump.h"
#include "dumpreport.h"
#include "fakeport.h"
#include "image.h"
#include "options.h"
#include "port.h"
#include "process.h"
#include "readcost.h"
#include "report.h"
#include "testutil.h"

namespace
{

// The banner and the two settings lines.
const std::string head = dumpOutput(false).substr(0, dumpOutput(false).find("ROM Reading"));

// The events of one byte read: its writes, pauses and status reads.
constexpr size_t readEvents = READWRITES + READPAUSES + READSAMPLES;

class Run : public ::testing::Test
{
protected:
	TempDir dir;
	std::vector<uint8_t> samples; // the bits the status reads answer with, in order
	std::string out;
	int status = -1;
	RUNFACTS facts = {}; // and what was read

	void SetUp() override
	{
		fakeReset();
		PORTBYTE = 0x5A; // whatever a previous run left: the run must start from 0
		std::vector<uint8_t> cartridge = randomImage(7);
		for (uint8_t byte : cartridge)
			for (int bit = 7; bit >= 0; bit--)
				samples.push_back((byte >> bit) & 1 ? 0x40 : 0x00);
		auto at = std::make_shared<size_t>(0);
		::status = [this, at] { return *at < samples.size() ? samples[(*at)++] : uint8_t{0xFF}; };

		// stdout to a file, so each recorded event knows how much was printed before it.
		std::fflush(stdout);
		int saved = dup(STDOUT_FILENO);
		int file = open("stdout", O_RDWR | O_CREAT | O_TRUNC, 0600);
		dup2(file, STDOUT_FILENO);
		close(file);
		status = DUMP(false, false, nullptr, &facts);
		std::fflush(stdout);
		dup2(saved, STDOUT_FILENO);
		close(saved);
		out = readText("stdout");
	}
};

TEST_F(Run, PrintsBannerSettingsProgressAndCompletion)
{
	EXPECT_EQ(out, dumpOutput(false));
	EXPECT_EQ(status, 0);
}

TEST_F(Run, StartUpWritesComeAfterTheFourLinesAndBeforeTheFirstRead)
{
	ASSERT_GE(events.size(), 4u);
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(events[i].kind, 'W');
		EXPECT_EQ(events[i].address, PORT);
		EXPECT_EQ(events[i].printed, static_cast<long>(head.size()));
	}
	EXPECT_EQ(events[0].value, 0x00);
	EXPECT_EQ(events[1].value, 0x10);
	EXPECT_EQ(events[2].value, 0x18);
	// No pause between the rest state and the first read: it opens with its ADDRPHASE write.
	EXPECT_EQ(events[3].kind, 'W');
	EXPECT_EQ(events[3].value, 0x18);
}

TEST_F(Run, Reads0400To07FFOnceEachInOrderWithNothingBetween)
{
	ASSERT_EQ(events.size(), 3 + 1024 * readEvents);
	// Whatever the port held before, the adapter sees the addresses the run sends.
	Decoded seen = decodeLines(lineStates(0xFF), 0xFF);
	ASSERT_EQ(seen.reads.size(), 1024u);
	std::vector<uint8_t> cartridge = randomImage(7);
	for (size_t k = 0; k < 1024; k++) {
		ASSERT_EQ(seen.reads[k].first, 0x0400 + k) << "read " << k;
		ASSERT_EQ(seen.reads[k].second, cartridge[k]) << "read " << k;
		// Each read opens and closes with a write: no pause joins two reads.
		EXPECT_EQ(events[3 + k * readEvents].kind, 'W');
		EXPECT_EQ(events[3 + (k + 1) * readEvents - 1].kind, 'W');
	}
}

TEST_F(Run, EachProgressLineComesJustBeforeItsRead)
{
	const long progressLength = static_cast<long>(std::string("ROM Reading reached $0480.\n").size());
	long printed = static_cast<long>(head.size());
	for (size_t k = 0; k < 1024; k++) {
		unsigned address = 0x0400 + static_cast<unsigned>(k);
		if ((address & 0x7F) == 0x7F)
			printed += progressLength;
		// Nothing is printed while a byte is being read.
		EXPECT_EQ(events[3 + k * readEvents].printed, printed) << std::hex << address;
		EXPECT_EQ(events[3 + (k + 1) * readEvents - 1].printed, printed) << std::hex << address;
	}
	// "Complete." follows the last read and is the last line.
	EXPECT_EQ(static_cast<size_t>(events.back().printed) + std::string("Complete.\n").size(), out.size());
}

TEST_F(Run, TheImageHoldsTheSampledBitsMostSignificantFirst)
{
	std::vector<uint8_t> expected = randomImage(7);
	ASSERT_NE(facts.DUMP, nullptr);
	EXPECT_EQ(std::vector<uint8_t>(facts.DUMP->ROM, facts.DUMP->ROM + 1024), expected);
	EXPECT_EQ(readBytes("ROM.BIN"), expected);
}

} // namespace

namespace
{

bool isDevNull(int fd)
{
	struct stat st, null;
	return fstat(fd, &st) == 0 && stat("/dev/null", &null) == 0 && st.st_rdev == null.st_rdev &&
	       S_ISCHR(st.st_mode);
}

// The command line takes every option the back end has, as many as it has, with the shared ones
// among them: none is dropped for want of room.
TEST(Command, EveryOptionOfTheBackEndsReachesIt)
{
	knobsTaken.clear();
	std::vector<std::string> words = {"studio2dump", "--verify"};
	std::vector<std::string> expected;
	for (int n = 1; n <= 12; n++) {
		words.push_back("--knob" + std::to_string(n) + "=v" + std::to_string(n));
		expected.push_back(std::to_string(n) + "=v" + std::to_string(n));
	}
	std::vector<char *> argv;
	for (std::string &w : words)
		argv.push_back(w.data());
	argv.push_back(nullptr);
	COMMAND command;
	optind = 0;
	testing::internal::CaptureStderr();
	int status = READCOMMAND(static_cast<int>(words.size()), argv.data(), &command);
	std::string err = testing::internal::GetCapturedStderr();
	EXPECT_EQ(status, EXITOK) << err;
	EXPECT_EQ(command.ASKED, 0) << "the dump runs";
	EXPECT_TRUE(command.VERIFY);
	EXPECT_EQ(knobsTaken, expected) << err;
}

// A back end with more options or files of its own than the run can take is refused whole, saying
// so, where the rest would be dropped without a word.
TEST(Command, MoreThanTheRunCanTakeIsRefusedWhole)
{
	struct {
		int knobs, files;
		const char *said;
	} cases[] = {
		{40, 0, "has more than 32 options of its own"},
		{12, 9, "names more than 8 files of its own"},
	};
	for (const auto &c : cases) {
		offerKnobs(c.knobs);
		filesNamed = c.files;
		std::string word = "studio2dump";
		char *argv[] = {word.data(), nullptr};
		COMMAND command;
		optind = 0;
		testing::internal::CaptureStderr();
		int status = READCOMMAND(1, argv, &command);
		std::string err = testing::internal::GetCapturedStderr();
		EXPECT_EQ(status, EXITUSAGE) << c.said;
		EXPECT_NE(err.find(c.said), std::string::npos) << err;
	}
	offerKnobs(12);
	filesNamed = 0;
}

TEST(Startup, ClosedStandardStreamsGetDevNullAndTheNextFileItsOwnNumber)
{
	EXPECT_EQ(inChild([] {
			  close(STDIN_FILENO);
			  close(STDOUT_FILENO);
			  close(STDERR_FILENO);
			  STARTUP("tester");
			  if (!isDevNull(0) || !isDevNull(1) || !isDevNull(2))
				  return 1;
			  int next = open(".", O_RDONLY);
			  return next > 2 ? 0 : 2;
		  }),
		  0);
}

TEST(Startup, StdoutGoesOutLineByLineAndMessagesNameTheProgram)
{
	TempDir dir;
	EXPECT_EQ(inChild([] {
			  int out = open("out", O_WRONLY | O_CREAT | O_TRUNC, 0600);
			  int err = open("err", O_WRONLY | O_CREAT | O_TRUNC, 0600);
			  dup2(out, STDOUT_FILENO);
			  dup2(err, STDERR_FILENO);
			  STARTUP("tester");
			  std::printf("one line\n");
			  REPORT(0, "a notice");
			  // Both are in their files before anything is flushed by hand.
			  struct stat st;
			  fstat(out, &st);
			  return st.st_size == 9 ? 0 : 1;
		  }),
		  0);
	EXPECT_EQ(readText("out"), "one line\n");
	EXPECT_EQ(readText("err"), "tester: a notice\n");
}

} // namespace
