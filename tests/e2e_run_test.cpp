// SPDX-License-Identifier: GPL-2.0-or-later
// The run end to end: the simulator dumps a cartridge and says so, its report and output, the
// adapter's rules kept, and the environments a run may find itself in, none of which costs a file or
// hangs.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <linux/capability.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "e2e.h"
#include "port.h"
#include "testutil.h"

namespace
{

TEST(SimRun, RandomCartridgeDumpsExactlyAndPrintsTheRun)
{
	TempDir dir;
	std::vector<uint8_t> cart = randomImage(11);
	writeBytes("cart.bin", cart);
	Result r = run(sim, {"cart.bin"}, dir.path());
	// The simulator ends with status 3 where the run broke a rule of the adapter.
	expectWholeDump({r.status, r.out, r.err, r.status == 3 ? 1u : 0u, readBytes("ROM.BIN"), listDir(".")}, cart,
			false, "", {"ROM.BIN", "cart.bin"}, "studio2dump-sim");
}

TEST(SimRun, DemoCartridgeWithNoArgument)
{
	// The demo's bytes come back whole in the simulator's own test; here, the program plugs it
	// with no argument, dumps it clean, and the image is the same varied one every time.
	TempDir dir;
	Result r = run(sim, {}, dir.path());
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(r.out, dumpOutput(false));
	EXPECT_EQ(r.err.find("protocol violation"), std::string::npos) << r.err;
	// It is said to be the demo, which no advice to dump again can help.
	EXPECT_NE(r.err.find("studio2dump-sim: cartridge: the simulator's built-in demo cartridge"), std::string::npos)
		<< r.err;
	EXPECT_EQ(r.err.find("dump it again"), std::string::npos) << r.err;
	std::vector<uint8_t> image = readBytes("ROM.BIN");
	ASSERT_EQ(image.size(), 1024u);
	EXPECT_EQ(run(sim, {}, dir.path()).status, 0);
	EXPECT_EQ(readBytes("ROM.BIN"), image);
	std::sort(image.begin(), image.end());
	EXPECT_GT(std::unique(image.begin(), image.end()) - image.begin(), 100);
}

TEST(SimRun, ShortCartridgeReadsFFBeyondItsEndAndLongOneIsCut)
{
	TempDir dir;
	std::vector<uint8_t> shortCart = randomImage(12, 100), longCart = randomImage(13, 2000);
	writeBytes("short.bin", shortCart);
	writeBytes("long.bin", longCart);

	ASSERT_EQ(run(sim, {"short.bin"}, dir.path()).status, 0);
	std::vector<uint8_t> expected = shortCart;
	expected.resize(1024, 0xFF);
	EXPECT_EQ(readBytes("ROM.BIN"), expected);

	ASSERT_EQ(run(sim, {"long.bin"}, dir.path()).status, 0);
	EXPECT_EQ(readBytes("ROM.BIN"), std::vector<uint8_t>(longCart.begin(), longCart.begin() + 1024));
}

TEST(SimRun, ReportsTheHashesOfRomBinAndThatNoKnownCartridgeMatches)
{
	TempDir dir;
	writeBytes("cart.bin", randomImage(73));
	Result r = run(sim, {"cart.bin"}, dir.path());
	ASSERT_EQ(r.status, 0) << r.err;
	// The standard tools' word on the saved file: sha1sum, and gzip, whose trailer ends in the CRC32.
	Result tools = run("/bin/sh",
			   {"-c", "sha1sum ROM.BIN | cut -c1-40; head -c 512 ROM.BIN | sha1sum | cut -c1-40; "
				  "for n in 1024 512; do head -c $n ROM.BIN | gzip -c | tail -c 8 | od -An -tx4 -N4 "
				  "| tr -d ' '; done"},
			   dir.path());
	ASSERT_EQ(tools.status, 0) << tools.err;
	std::istringstream lines(tools.out);
	std::string wholeSha, halfSha, wholeCrc, halfCrc;
	lines >> wholeSha >> halfSha >> wholeCrc >> halfCrc;
	EXPECT_NE(r.err.find("studio2dump-sim: CRC32 of all 1024 bytes:      " + wholeCrc +
			     "\nstudio2dump-sim: SHA-1 of all 1024 bytes:      " + wholeSha +
			     "\nstudio2dump-sim: CRC32 of the first 512 bytes: " + halfCrc +
			     "\nstudio2dump-sim: SHA-1 of the first 512 bytes: " + halfSha + "\n"),
		  std::string::npos)
		<< r.err << tools.out;
	EXPECT_NE(r.err.find("studio2dump-sim: cartridge: the image matches no known cartridge ROM"), std::string::npos)
		<< r.err;
	EXPECT_EQ(r.out, dumpOutput(false)) << "stdout stays the run alone";
}

TEST(SimRun, StdoutIsWrittenLineByLineInOrderWithStderr)
{
	// stdout and stderr into one file, as with 2>&1 into a log: a buffered stdout would put
	// the notice about the missing reference ahead of the whole run.
	TempDir dir;
	Result r = run(sim, {}, dir.path(), [] { dup2(STDOUT_FILENO, STDERR_FILENO); });
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(notices(r.out), dumpOutput(false) +
					  "studio2dump-sim: the image was not compared with the reference: cannot read "
					  "TENNIS.BIN: No such file or directory\n");
}

TEST(SimRun, ProtocolViolationsAreListedAfterTheRunWithStatus3)
{
	TempDir dir;
	Result r = run(STRAY_SIM_PATH, {}, dir.path());
	EXPECT_EQ(r.status, 3);
	EXPECT_EQ(r.out, dumpOutput(false)) << "the run itself goes to its end";
	EXPECT_NE(r.err.find("studio2dump-sim: protocol violation at port access 4 (data 0x58): data bit 6 or 7 set"),
		  std::string::npos)
		<< r.err;
	EXPECT_NE(r.err.find("more protocol violations"), std::string::npos) << r.err;
}

TEST(SimRun, PausesThatDoNotWaitAreViolations)
{
	// The simulator's pauses never reach the adapter: every line change meets the one before it
	// unsettled, and the run ends with status 3.
	TempDir dir;
	Result r = run(PAUSELESS_SIM_PATH, {}, dir.path());
	EXPECT_EQ(r.status, 3);
	EXPECT_NE(r.err.find("a line changed with no pause after the change before it"), std::string::npos) << r.err;
}

// A writer of game.bin into the FIFO at PATH, in a process of its own: once the run has written its
// notice that it waits for one into ERR (with ERR -1, at once). Never outlives a run that fails to
// come, nor holds the test's output open. Returns its exit status.
int writeFifo(const char *path, int err)
{
	alarm(60);
	close(STDOUT_FILENO);
	close(STDERR_FILENO);
	for (std::string said; err >= 0 && said.find("waiting for one") == std::string::npos; usleep(1000)) {
		char text[4096];
		ssize_t n = pread(err, text, sizeof text, 0);
		said.assign(text, n > 0 ? static_cast<size_t>(n) : 0);
	}
	int fd = open(path, O_WRONLY);
	ssize_t put = write(fd, game.data(), game.size());
	return put == static_cast<ssize_t>(game.size()) ? 0 : 1;
}

// Returns once PID sleeps: a writer just forked sleeps first in its open of a FIFO, until a reader
// comes (it is running, or waiting for a core, until then).
void waitUntilAsleep(pid_t pid)
{
	std::string stat = "/proc/" + std::to_string(pid) + "/stat";
	for (int i = 0; i < 60000; i++, usleep(1000)) {
		std::string text = readText(stat);
		size_t end = text.rfind(')');
		if (end != std::string::npos && text.compare(end, 3, ") S") == 0)
			return;
	}
	ADD_FAILURE() << "process " << pid << " never slept";
}

// Where a run may find itself: odd references, closed or full streams, pipes whose reader leaves
// early. None costs a file or hangs.
TEST(Environments, NoneCostsAFileOrHangs)
{
	const InputCase cases[] = {
		{.name = "reference is a FIFO",
		 .program = sim,
		 .args = {"game.bin"},
		 .arrange =
			 [] {
				 unlink("TENNIS.BIN");
				 mkfifo("TENNIS.BIN", 0644);
			 },
		 .status = 0,
		 .out = Out::Run,
		 .err = {"not compared with the reference: TENNIS.BIN is not a regular file"},
		 .image = Saved},
		// A FIFO for each file a run opens: none waits for ever for a partner that never comes (it
		// is given three seconds, said), and one whose partner comes first or late is used.
		{.name = "trace is a FIFO that no process reads",
		 .program = sim,
		 .args = {"--vcd", "trace.fifo", "game.bin"},
		 .arrange = [] { mkfifo("trace.fifo", 0644); },
		 .status = 2,
		 .err = {"the trace file trace.fifo is a FIFO that no process reads yet; waiting for one\n",
			 "the trace file trace.fifo is a FIFO that no process reads; nothing was done"},
		 .files = {"ROM.BIN", "TENNIS.BIN", "game.bin", "trace.fifo"}},
		{.name = "cartridge image is a FIFO that no process writes to",
		 .program = sim,
		 .args = {"cart.fifo"},
		 .arrange = [] { mkfifo("cart.fifo", 0644); },
		 .status = 2,
		 .err = {"the cartridge image cart.fifo is a FIFO that no process writes to yet; waiting for one\n",
			 "the cartridge image cart.fifo is a FIFO that no process writes to; nothing was done"},
		 .files = {"ROM.BIN", "TENNIS.BIN", "cart.fifo", "game.bin"}},
		{.name = "cartridge image through a FIFO whose writer waits for the run",
		 .program = sim,
		 .args = {"cart.fifo"},
		 .arrange =
			 [] {
				 mkfifo("cart.fifo", 0644);
				 // As a shell's writer started first: it waits in open before the run begins.
				 pid_t writer = fork();
				 if (writer == 0)
					 _exit(writeFifo("cart.fifo", -1));
				 waitUntilAsleep(writer);
			 },
		 .status = 0,
		 .out = Out::RunMatch,
		 .files = {"ROM.BIN", "TENNIS.BIN", "cart.fifo", "game.bin"},
		 .image = Saved},
		{.name = "cartridge image through a FIFO whose writer comes late",
		 .program = sim,
		 .args = {"cart.fifo"},
		 .arrange = [] { mkfifo("cart.fifo", 0644); },
		 // Started with the run, it comes only once the run has said it waits for one.
		 .child =
			 [] {
				 int err = open("/proc/self/fd/2", O_RDONLY);
				 if (fork() == 0)
					 _exit(writeFifo("cart.fifo", err));
				 close(err);
			 },
		 .status = 0,
		 .out = Out::RunMatch,
		 .err = {"the cartridge image cart.fifo is a FIFO that no process writes to yet; waiting for one\n"},
		 .files = {"ROM.BIN", "TENNIS.BIN", "cart.fifo", "game.bin"},
		 .image = Saved},
		// A save puts a new file in the name's place: a FIFO or a socket there would be lost (and
		// a reader waiting on the FIFO left waiting), so the run is refused before it starts.
		{.name = "ROM.BIN is a FIFO",
		 .program = sim,
		 .args = {"game.bin"},
		 .arrange =
			 [] {
				 unlink("ROM.BIN");
				 mkfifo("ROM.BIN", 0644);
			 },
		 .status = 1,
		 .err = {"ROM.BIN cannot be saved in ", "(ROM.BIN is a FIFO, not a file, and saving would replace it "
							"with one; name a file), so no dump is made\n"},
		 .image = Unchecked,
		 .after = [] { EXPECT_EQ(fileType("ROM.BIN"), S_IFIFO) << "ROM.BIN is a FIFO"; }},
		{.name = "the .st2 image is a FIFO",
		 .program = sim,
		 .args = {"--st2", "whole.st2", "game.bin"},
		 .arrange = [] { mkfifo("whole.st2", 0644); },
		 .status = 1,
		 .err = {"the .st2 image whole.st2 cannot be saved in ",
			 "(whole.st2 is a FIFO, not a file, and saving would replace it with one; name a file)"},
		 .files = {"ROM.BIN", "TENNIS.BIN", "game.bin", "whole.st2"},
		 .after = [] { EXPECT_EQ(fileType("whole.st2"), S_IFIFO) << "the .st2 image is a FIFO"; }},
		{.name = "the .st2 image is a socket",
		 .program = sim,
		 .args = {"--st2", "whole.st2", "game.bin"},
		 .arrange = [] { EXPECT_TRUE(makeSocket("whole.st2")); },
		 .status = 1,
		 .err = {"(whole.st2 is a socket, not a file, and saving would replace it with one; name a file)"},
		 .files = {"ROM.BIN", "TENNIS.BIN", "game.bin", "whole.st2"},
		 .after = [] { EXPECT_EQ(fileType("whole.st2"), S_IFSOCK) << "the .st2 image is a socket"; }},
		// What a failed "head -c 512 ROM.BIN > TENNIS.BIN" leaves: no bytes, so no proof.
		{.name = "reference is empty",
		 .program = sim,
		 .args = {"game.bin"},
		 .arrange = [] { writeBytes("TENNIS.BIN", {}); },
		 .status = 0,
		 .out = Out::Run,
		 .err = {"not compared with the reference: TENNIS.BIN is empty"},
		 .image = Saved},
		{.name = "reference is short",
		 .program = sim,
		 .args = {"game.bin"},
		 .arrange = [] { writeBytes("TENNIS.BIN", std::vector<uint8_t>(game.begin(), game.begin() + 100)); },
		 .status = 0,
		 .out = Out::Run,
		 .err = {"TENNIS.BIN holds only 100 of the 512 bytes compared; the rest counts as zero"},
		 .image = Saved},
		{.name = "stdout closed, with a trace",
		 .program = sim,
		 .args = {"--vcd", "trace.vcd", "game.bin"},
		 .child = [] { close(STDOUT_FILENO); },
		 .status = 0,
		 .files = {"ROM.BIN", "TENNIS.BIN", "game.bin", "trace.vcd"},
		 .image = Saved},
		{.name = "stderr closed, with a trace and no reference",
		 .program = sim,
		 .args = {"--vcd", "trace.vcd", "game.bin"},
		 .arrange = [] { unlink("TENNIS.BIN"); },
		 .child = [] { close(STDERR_FILENO); },
		 .status = 0,
		 .out = Out::Run,
		 .files = {"ROM.BIN", "game.bin", "trace.vcd"},
		 .image = Saved},
		{.name = "trace cannot be written to the end",
		 .program = sim,
		 .args = {"--vcd", "/dev/full", "game.bin"},
		 .status = 2,
		 .out = Out::RunMatch,
		 .err = {"the trace file /dev/full is incomplete (the image was saved as ROM.BIN): No space"},
		 .image = Saved},
		{.name = "the reader of the progress leaves early",
		 .program = "/bin/sh",
		 .args = {"-c", "{ " + sim + " game.bin; echo \"studio2dump-sim ended with $?\" >&2; } | head -n 3"},
		 .status = 0,
		 .out = Out::Words,
		 .outWords = "RCA Studio II",
		 .err = {"studio2dump-sim ended with 0\n"},
		 .image = Saved},
		{.name = "stdout on a full device",
		 .program = sim,
		 .args = {"game.bin"},
		 .child = [] { dup2(open("/dev/full", O_WRONLY), STDOUT_FILENO); },
		 .status = 0,
		 .err = {"the progress lines could not all be written to standard output; the dump went on"},
		 .image = Saved},
		{.name = "progress and messages into a reader that leaves at Complete.",
		 .program = "/bin/sh",
		 .args = {"-c", "set -e; " + sim + " game.bin 2>&1 | grep -q Complete; echo found"},
		 .status = 0,
		 .out = Out::Words,
		 .outWords = "found",
		 .image = Saved},
	};
	// Side by side: the two FIFOs with no partner each wait their three seconds at once.
	checkSideBySide(cases);
}

} // namespace
