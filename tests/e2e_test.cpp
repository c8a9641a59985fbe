// SPDX-License-Identifier: GPL-2.0-or-later
// The built executables run as a user would, in scratch directories: what they print,
// their exit status and the files they leave.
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

#include "port.h"
#include "testutil.h"

namespace
{

const std::string sim = SIM_PATH;

// The files a run leaves, for checking that nothing else (a temporary file) is left behind.
using Names = std::vector<std::string>;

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

// How TENNIS.BIN is set up in the scratch directory before the run.
enum Reference { Copy, Missing, Directory };

struct ReferenceCase {
	const char *name;
	std::function<void(std::vector<uint8_t> &cart)> shapeCart = [](auto &) {}; // may change the cartridge
	Reference kind = Copy;
	std::function<std::vector<uint8_t>(const std::vector<uint8_t> &cart)> reference = nullptr; // with Copy
	bool match = false;
	std::vector<std::string> err = {}; // words on stderr
};

std::vector<uint8_t> first(const std::vector<uint8_t> &cart, size_t n)
{
	return {cart.begin(), cart.begin() + static_cast<long>(n)};
}

const char notKnown[] = "studio2dump-sim: reference: TENNIS.BIN is not the known good dump of TV Arcade III: "
			"Tennis/Squash (CRC32 a21590c8); it is compared all the same\n";
const char suspect[] = "the image was not compared with the reference: a dump that looks blank or faulty is "
		       "no match for anything\n";

// The match line is the run's word of success: it comes only for a dump that equals a reference
// able to prove something, and a miss says where.
TEST(ReferenceCheck, MatchLineOnlyWhenTheFirst512BytesAreEqual)
{
	auto zeroFrom = [](size_t n) {
		return [n](std::vector<uint8_t> &c) {
			std::fill(c.begin() + static_cast<long>(n), c.begin() + 512, 0);
		};
	};
	const ReferenceCase cases[] = {
		{.name = "equal", .reference = [](auto &c) { return first(c, 512); }, .match = true, .err = {notKnown}},
		{.name = "byte 0 differs",
		 .reference =
			 [](auto &c) {
				 auto r = first(c, 512);
				 r[0] ^= 1;
				 return r;
			 },
		 .err = {notKnown,
			 "studio2dump-sim: reference: the image differs from TENNIS.BIN at 1 of the 512 bytes "
			 "compared, the first at $0400 (0x"}},
		{.name = "byte 511 differs",
		 .reference =
			 [](auto &c) {
				 auto r = first(c, 512);
				 r[511] ^= 0x80;
				 return r;
			 },
		 .err = {"differs from TENNIS.BIN at 1 of the 512 bytes compared, the first at $05ff"}},
		{.name = "three bytes differ",
		 .reference =
			 [](auto &c) {
				 auto r = first(c, 512);
				 r[300] ^= 1;
				 r[7] ^= 2;
				 r[400] ^= 4;
				 return r;
			 },
		 .err = {"differs from TENNIS.BIN at 3 of the 512 bytes compared, the first at $0407"}},
		{.name = "differs only at 0x0600 and up",
		 .reference =
			 [](auto &c) {
				 auto r = c;
				 for (size_t i = 512; i < 1024; i++)
					 r[i] ^= 0xFF;
				 return r;
			 },
		 .match = true},
		{.name = "longer file",
		 .reference =
			 [](auto &c) {
				 auto r = c;
				 r.resize(5000, 0x55);
				 return r;
			 },
		 .match = true},
		{.name = "100 bytes, dump zero from 100 to 511",
		 .shapeCart = zeroFrom(100),
		 .reference = [](auto &c) { return first(c, 100); },
		 .match = true,
		 .err = {"TENNIS.BIN holds only 100 of the 512 bytes", notKnown}},
		{.name = "100 bytes, dump not zero from 100 to 511",
		 .shapeCart =
			 [](auto &c) {
				 std::fill(c.begin() + 100, c.begin() + 511, 0);
				 c[511] = 1;
			 },
		 .reference = [](auto &c) { return first(c, 100); },
		 .err = {"TENNIS.BIN holds only 100 of the 512 bytes",
			 "at 1 of the 512 bytes compared, the first at $05ff"}},
		// The floor: 64 bytes are compared, 63 are too few to tell.
		{.name = "64 bytes, dump zero from 64 to 511",
		 .shapeCart = zeroFrom(64),
		 .reference = [](auto &c) { return first(c, 64); },
		 .match = true,
		 .err = {"TENNIS.BIN holds only 64 of the 512 bytes"}},
		{.name = "63 bytes, dump zero from 63 to 511",
		 .shapeCart = zeroFrom(63),
		 .reference = [](auto &c) { return first(c, 63); },
		 .err = {"the image was not compared with the reference: TENNIS.BIN holds only 63 bytes, too few to "
			 "tell a match (64 at least)\n"}},
		{.name = "one byte, dump zero from 1 to 511",
		 .shapeCart = zeroFrom(1),
		 .reference = [](auto &c) { return first(c, 1); },
		 .err = {"TENNIS.BIN holds only 1 bytes, too few to tell a match"}},
		// What the recipe for TENNIS.BIN made of an empty slot, and every later empty slot.
		{.name = "blank dump, reference made from a blank dump",
		 .shapeCart = [](auto &c) { std::fill(c.begin(), c.end(), 0xFF); },
		 .reference = [](auto &c) { return first(c, 512); },
		 .err = {"looks blank", suspect}},
		{.name = "all-zero dump, a reference of one byte 0x00",
		 .shapeCart = [](auto &c) { std::fill(c.begin(), c.end(), 0); },
		 .reference = [](auto &) { return std::vector<uint8_t>(1, 0); },
		 .err = {"looks blank", suspect}},
		{.name = "blank reference",
		 .reference = [](auto &) { return std::vector<uint8_t>(512, 0xFF); },
		 .err = {"the image was not compared with the reference: TENNIS.BIN is blank: each of the 512 bytes "
			 "compared is 0xff"}},
		{.name = "blank reference of 100 bytes 0x00, dump zero from 100 to 511",
		 .shapeCart = [](auto &c) { std::fill(c.begin(), c.begin() + 512, 0); },
		 .reference = [](auto &) { return std::vector<uint8_t>(100, 0); },
		 .err = {"TENNIS.BIN is blank: each of the 512 bytes compared is 0x00"}},
		// A data line stuck low in both the dump and the reference made from it.
		{.name = "faulty dump, reference made from it",
		 .shapeCart =
			 [](auto &c) {
				 for (uint8_t &b : c)
					 b &= 0xEF;
			 },
		 .reference = [](auto &c) { return first(c, 512); },
		 .err = {"data bit D4 reads 0 at every address", suspect}},
		{.name = "missing", .kind = Missing, .err = {"TENNIS.BIN: No such file or directory"}},
		{.name = "a directory", .kind = Directory, .err = {"TENNIS.BIN: Is a directory"}},
		{.name = "missing, with an all-zero dump",
		 .shapeCart = [](auto &c) { std::fill(c.begin(), c.end(), 0); },
		 .kind = Missing,
		 .err = {"looks blank", suspect}},
		{.name = "a directory, with an all-zero dump",
		 .shapeCart = [](auto &c) { std::fill(c.begin(), c.end(), 0); },
		 .kind = Directory,
		 .err = {"looks blank", suspect}},
	};
	for (const ReferenceCase &c : cases) {
		TempDir dir;
		std::vector<uint8_t> cart = randomImage(21);
		c.shapeCart(cart);
		writeBytes("cart.bin", cart);
		if (c.kind == Copy)
			writeBytes("TENNIS.BIN", c.reference(cart));
		else if (c.kind == Directory)
			mkdir("TENNIS.BIN", 0755);

		Result r = run(sim, {"cart.bin"}, dir.path());
		EXPECT_EQ(r.status, 0) << c.name;
		EXPECT_EQ(r.out, dumpOutput(c.match)) << c.name;
		for (const std::string &words : c.err)
			EXPECT_NE(r.err.find(words), std::string::npos) << c.name << ": " << r.err;
		if (c.match || c.err.empty()) {
			EXPECT_EQ(r.err.find("the image differs from"), std::string::npos) << c.name << ": " << r.err;
		}
		if (c.err.empty()) {
			EXPECT_EQ(notices(r.err), "") << c.name;
		}
		// Whatever the reference, the image is saved.
		EXPECT_EQ(readBytes("ROM.BIN"), cart) << c.name;
	}
}

TEST(ImageFile, AnOlderLongerImageIsReplacedByExactly1024Bytes)
{
	TempDir dir;
	writeBytes("ROM.BIN", std::vector<uint8_t>(3000, 0x42));
	std::vector<uint8_t> cart = randomImage(31);
	writeBytes("cart.bin", cart);
	Result r = run(sim, {"cart.bin"}, dir.path());
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(readBytes("ROM.BIN"), cart);
	EXPECT_EQ(listDir(dir.path()), (Names{"ROM.BIN", "cart.bin"}));
}

TEST(ImageFile, ALinkNamedRomBinIsReplacedAndItsTargetLeftAlone)
{
	TempDir dir;
	writeBytes("precious", {1, 2, 3});
	ASSERT_EQ(symlink("precious", "ROM.BIN"), 0);
	writeBytes("cart.bin", randomImage(32));
	Result r = run(sim, {"cart.bin"}, dir.path());
	EXPECT_EQ(r.status, 0) << r.err;
	struct stat st;
	ASSERT_EQ(lstat("ROM.BIN", &st), 0);
	EXPECT_TRUE(S_ISREG(st.st_mode));
	EXPECT_EQ(readBytes("ROM.BIN"), randomImage(32));
	EXPECT_EQ(readBytes("precious"), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(ImageFile, GetsTheModeOfANewFileUnderTheUmask)
{
	TempDir dir;
	Result r = run(sim, {}, dir.path(), [] { umask(027); });
	EXPECT_EQ(r.status, 0) << r.err;
	struct stat st;
	ASSERT_EQ(stat("ROM.BIN", &st), 0);
	EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// A directory that cannot take ROM.BIN is known before the dump starts: no line is driven, the
// run stops with status 1, and everything is left as it was.
struct PlaceCase {
	const char *name;
	std::function<void(const TempDir &)> arrange; // in the scratch directory, before the run
	std::function<void()> child;                  // in the child, just before the program starts
	std::string said;
};

TEST(ImageFile, ADirectoryThatCannotTakeTheImageStopsTheRunBeforeItStarts)
{
	std::vector<uint8_t> earlier = randomImage(33);
	const PlaceCase cases[] = {
		{"ROM.BIN is a directory",
		 [](const TempDir &d) {
			 unlink("ROM.BIN");
			 mkdir("ROM.BIN", 0755);
			 writeBytes(d.file("ROM.BIN/inside"), {7});
		 },
		 [] {}, "(ROM.BIN is a directory), so no dump is made: Is a directory"},
		{"no room for the image: a file size limit below 1024 bytes", [](const TempDir &) {},
		 [] {
			 signal(SIGXFSZ, SIG_IGN);
			 struct rlimit limit = {700, 700};
			 setrlimit(RLIMIT_FSIZE, &limit);
		 },
		 "(no room for the image there), so no dump is made: File too large"},
		{"the directory was removed", [](const TempDir &) {},
		 [] {
			 // The run stands in a directory no longer there.
			 if (mkdir("gone", 0700) == 0 && chdir("gone") == 0)
				 rmdir("../gone");
		 },
		 "(the directory has been removed), so no dump is made: No such file or directory"},
	};
	for (const PlaceCase &c : cases) {
		TempDir dir;
		writeBytes("ROM.BIN", earlier);
		c.arrange(dir);
		Names before = listDir(dir.path());
		Result r = run(sim, {"--vcd", "/dev/null"}, dir.path(), c.child);
		EXPECT_EQ(r.status, 1) << c.name;
		EXPECT_NE(r.err.find("studio2dump-sim: ROM.BIN cannot be saved in "), std::string::npos)
			<< c.name << r.err;
		EXPECT_NE(r.err.find(c.said), std::string::npos) << c.name << ": " << r.err;
		EXPECT_EQ(r.out, "") << c.name << ": the dump started";
		EXPECT_EQ(listDir(dir.path()), before) << c.name;
		struct stat st;
		if (stat("ROM.BIN", &st) == 0 && S_ISREG(st.st_mode)) {
			EXPECT_EQ(readBytes("ROM.BIN"), earlier) << c.name;
		}
	}
}

// In a sticky directory (the system's /tmp) another user's ROM.BIN cannot be replaced: that is
// known before the dump, not after it, when the bytes read would be lost.
TEST(ImageFile, AnotherUsersImageInAStickyDirectoryStopsTheRunBeforeItStarts)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "needs root, to give ROM.BIN to another user";
	TempDir dir;
	std::vector<uint8_t> earlier = randomImage(35);
	writeBytes("ROM.BIN", earlier);
	writeBytes("cart.bin", randomImage(36));
	ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
	ASSERT_EQ(chown("ROM.BIN", 4321, 4321), 0);
	// The program beside it, where the other user can reach it (the build directory may be root's
	// alone); the directory itself must be within reach.
	ASSERT_EQ(run("/bin/cp", {sim, "sim"}, dir.path()).status, 0);
	auto asNobody = [] {
		if (setgid(65534) != 0 || setuid(65534) != 0)
			_exit(126);
	};
	if (run("./sim", {"--version"}, dir.path(), asNobody).status != 0)
		GTEST_SKIP() << dir.path() << " is out of another user's reach";
	// The run as a user who owns neither ROM.BIN nor the directory.
	Result r = run("./sim", {"cart.bin"}, dir.path(), asNobody);
	EXPECT_EQ(r.status, 1) << r.err;
	EXPECT_NE(r.err.find("studio2dump-sim: ROM.BIN cannot be saved in " + dir.path() +
			     " (the directory is sticky and ROM.BIN belongs to another user"),
		  std::string::npos)
		<< r.err;
	EXPECT_EQ(r.out, "") << "the dump started";
	EXPECT_EQ(listDir(dir.path()), (Names{"ROM.BIN", "cart.bin", "sim"}));
	EXPECT_EQ(readBytes("ROM.BIN"), earlier);
	// Its owner may replace it there.
	ASSERT_EQ(chown("ROM.BIN", 65534, 65534), 0);
	r = run("./sim", {"cart.bin"}, dir.path(), asNobody);
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(readBytes("ROM.BIN"), randomImage(36));
}

TEST(ImageFile, ABlankDumpIsSavedWithAWarning)
{
	for (uint8_t fill : {uint8_t{0x00}, uint8_t{0xFF}}) {
		TempDir dir;
		writeBytes("cart.bin", std::vector<uint8_t>(1024, fill));
		writeBytes("TENNIS.BIN", randomImage(34, 512));
		Result r = run(sim, {"cart.bin"}, dir.path());
		EXPECT_EQ(r.status, 0);
		EXPECT_EQ(r.out, dumpOutput(false));
		EXPECT_NE(r.err.find("looks blank"), std::string::npos) << r.err;
		EXPECT_NE(r.err.find("check the adapter, its cable and the cartridge"), std::string::npos) << r.err;
		EXPECT_EQ(r.err.find("dump it again"), std::string::npos) << "two blank dumps compare equal:\n"
									  << r.err;
		EXPECT_EQ(readBytes("ROM.BIN"), std::vector<uint8_t>(1024, fill));
	}
	// One byte apart is not blank; its seven lines that never change are named instead.
	TempDir dir;
	std::vector<uint8_t> almost(1024, 0xFF);
	almost[1023] = 0xFE;
	writeBytes("cart.bin", almost);
	writeBytes("TENNIS.BIN", randomImage(34, 512));
	Result r = run(sim, {"cart.bin"}, dir.path());
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err.find("so the dump looks blank"), std::string::npos) << r.err;
	EXPECT_NE(r.err.find("data bit D7 reads 1 at every address"), std::string::npos) << r.err;
	EXPECT_EQ(r.err.find("data bit D0"), std::string::npos) << r.err;
	EXPECT_EQ(readBytes("ROM.BIN"), almost);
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

// A stop signal in the middle of a traced run: the program ends by that signal, no temporary
// image is left and ROM.BIN is as it was, and the trace ends on a whole record with a comment that
// it is incomplete, which stderr says too.
// Runs the simulator on game.bin in the current directory with its trace going into a FIFO, and
// sends it a signal in the middle of the dump: the run cannot end before the reader here takes the
// whole trace, and the reader sends the signal STOP once it has the first 64 KiB. Returns the wait
// status; the trace read comes back in trace, stdout and stderr in the files out and err.
int stopMidRun(int stop, std::string &trace, bool ignored = false)
{
	if (mkfifo("t.fifo", 0600) != 0)
		return -1;
	pid_t pid = fork();
	if (pid == 0) {
		int out = open("out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
		int err = open("err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
		dup2(out, STDOUT_FILENO);
		dup2(err, STDERR_FILENO);
		struct rlimit none = {0, 0};
		setrlimit(RLIMIT_CORE, &none); // SIGQUIT and SIGXCPU leave no core file
		// A bound for a run that was never stopped; SIGALRM is one of the signals tried, too.
		alarm(60);
		// Ignored as nohup ignores SIGHUP: the program inherits it so.
		if (ignored)
			signal(stop, SIG_IGN);
		execl(sim.c_str(), sim.c_str(), "--vcd", "t.fifo", "game.bin", static_cast<char *>(nullptr));
		_exit(127);
	}
	if (pid < 0)
		return -1;
	trace.clear();
	int fd = open("t.fifo", O_RDONLY);
	char chunk[4096];
	for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) {
		bool first = trace.size() < 65536;
		trace.append(chunk, static_cast<size_t>(n));
		if (first && trace.size() >= 65536)
			kill(pid, stop);
	}
	close(fd);
	int status = 0;
	waitpid(pid, &status, 0);
	return status;
}

// The signals the program cannot catch, or does not: it ends at once, and the image it was making
// has no name yet, so nothing is left behind, and ROM.BIN is as it was.
TEST(Signals, AnUncaughtSignalMidRunLeavesNothingBehind)
{
	const std::vector<uint8_t> game = randomImage(43), earlier = randomImage(44);
	for (int signal : {SIGKILL, SIGALRM, SIGUSR1, SIGXCPU}) {
		TempDir dir;
		writeBytes("game.bin", game);
		writeBytes("ROM.BIN", earlier);
		std::string trace;
		int status = stopMidRun(signal, trace);
		std::string name = "signal " + std::to_string(signal);
		EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << name << ": status " << status;
		EXPECT_EQ(listDir(dir.path()), (Names{"ROM.BIN", "err", "game.bin", "out", "t.fifo"})) << name;
		EXPECT_EQ(readBytes("ROM.BIN"), earlier) << name;
	}
}

// Under nohup a hangup mid-run changes nothing: the stop signal the caller ignores stays ignored,
// and the run goes on and saves.
TEST(Signals, AnIgnoredHangupMidRunChangesNothing)
{
	TempDir dir;
	writeBytes("game.bin", randomImage(45));
	writeBytes("ROM.BIN", randomImage(46));
	std::string trace;
	int status = stopMidRun(SIGHUP, trace, true);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << readText("err");
	EXPECT_EQ(readText("out"), dumpOutput(false));
	EXPECT_EQ(readBytes("ROM.BIN"), randomImage(45));
	EXPECT_EQ(listDir(dir.path()), (Names{"ROM.BIN", "err", "game.bin", "out", "t.fifo"}));
}

TEST(Signals, AStopMidRunLeavesNoTemporaryFileAndAWholeTrace)
{
	const std::vector<uint8_t> game = randomImage(41), earlier = randomImage(42);
	for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
		TempDir dir;
		writeBytes("game.bin", game);
		writeBytes("ROM.BIN", earlier);
		std::string trace;
		int status = stopMidRun(signal, trace);
		std::string name = "signal " + std::to_string(signal);
		EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << name << ": status " << status;
		EXPECT_EQ(listDir(dir.path()), (Names{"ROM.BIN", "err", "game.bin", "out", "t.fifo"})) << name;
		EXPECT_EQ(readBytes("ROM.BIN"), earlier) << name;
		EXPECT_EQ(readText("out").find("Complete."), std::string::npos) << name;
		ASSERT_GE(trace.size(), 65536u) << name;
		const std::string comment =
			"$comment the run was stopped by a signal here: this trace is incomplete $end\n";
		ASSERT_GE(trace.size(), comment.size()) << name;
		EXPECT_EQ(trace.substr(trace.size() - comment.size()), comment) << name;
		// Every record whole: a stamp, a value change, or the header's lines.
		std::istringstream lines(trace.substr(trace.find("$enddefinitions")));
		for (std::string line; std::getline(lines, line);) {
			bool stamp = line.size() > 1 && line[0] == '#' &&
				     line.find_first_not_of("0123456789", 1) == std::string::npos;
			bool change = line.size() == 2 && (line[0] == '0' || line[0] == '1') && line[1] >= 'a' &&
				      line[1] < 'a' + LINECOUNT;
			bool keyword = line[0] == '$';
			ASSERT_TRUE(stamp || change || keyword) << name << ": a record cut short: '" << line << "'";
		}
		EXPECT_NE(readText("err").find("studio2dump-sim: the trace file t.fifo is incomplete: the run was "
					       "stopped by a signal"),
			  std::string::npos)
			<< name << readText("err");
	}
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

} // namespace

namespace
{

enum Image { Saved, Kept, Unchecked };
// What stdout holds: nothing, the whole run (with the match line), or some words.
enum class Out { Nothing, Run, RunMatch, Words };

const Names all = {"ROM.BIN", "TENNIS.BIN", "game.bin"};

// The slips and odd set-ups a user may come with: what each program prints, its status, and
// every file it leaves. The scratch directory holds game.bin (a cartridge image) and, unless a
// case says otherwise, an earlier ROM.BIN and a matching TENNIS.BIN.
struct InputCase {
	const char *name;
	std::string program;
	std::vector<std::string> args;
	std::function<void()> arrange = [] {}; // in the scratch directory, before the run
	std::function<void()> child = [] {};   // in the child, just before the program starts
	int status;
	Out out = Out::Nothing;
	std::string outWords = "";         // with Words
	std::vector<std::string> err = {}; // words on stderr; none means stderr stays empty
	Names files = all;
	Image image = Kept; // what ROM.BIN holds afterwards
};

const std::vector<uint8_t> game = randomImage(71);
const std::vector<uint8_t> older = randomImage(72);

// This build's settings as --help and --version give them.
std::string builtSettings()
{
	char text[80];
	std::snprintf(text, sizeof text, "port address 0x%03x, delay factor %ld", static_cast<unsigned>(PORT),
		      static_cast<long>(DELAYTIME));
	return text;
}

// Runs one case in a fresh scratch directory holding game.bin (a cartridge image), an earlier
// ROM.BIN and a matching TENNIS.BIN, and checks what it printed, its status and every file left.
void check(const InputCase &c)
{
	TempDir dir;
	writeBytes("game.bin", game);
	writeBytes("ROM.BIN", older);
	writeBytes("TENNIS.BIN", std::vector<uint8_t>(game.begin(), game.begin() + 512));
	c.arrange();
	Result r = run(c.program, c.args, dir.path(), [&c] {
		alarm(60); // a run that hangs ends here, and fails
		c.child();
	});
	EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.err;
	if (c.out == Out::Run || c.out == Out::RunMatch) {
		EXPECT_EQ(r.out, dumpOutput(c.out == Out::RunMatch)) << c.name;
	} else if (c.out == Out::Nothing) {
		EXPECT_EQ(r.out, "") << c.name;
	} else {
		EXPECT_NE(r.out.find(c.outWords), std::string::npos) << c.name << ": " << r.out;
	}
	for (const std::string &words : c.err)
		EXPECT_NE(r.err.find(words), std::string::npos) << c.name << ": " << r.err;
	if (c.err.empty()) {
		EXPECT_EQ(notices(r.err), "") << c.name;
	}
	EXPECT_EQ(listDir(dir.path()), c.files) << c.name;
	if (c.image != Unchecked) {
		EXPECT_EQ(readBytes("ROM.BIN"), c.image == Saved ? game : older) << c.name;
	}
	EXPECT_EQ(readBytes("game.bin"), game) << c.name;
	// A trace holds the trace alone: no progress line or notice strayed into it.
	if (exists("trace.vcd")) {
		std::string trace = readText("trace.vcd");
		EXPECT_EQ(trace.rfind("$version", 0), 0u) << c.name;
		EXPECT_EQ(trace.find("studio2dump"), trace.find("studio2dump-sim $end")) << c.name;
		EXPECT_EQ(trace.find("ROM Reading"), std::string::npos) << c.name;
	}
}

// The arguments studio2dump alone takes or refuses; those of every program are in SharedByAll.
TEST(Arguments, OfStudio2dump)
{
	const std::string real = REAL_PATH;
	const InputCase cases[] = {
		{.name = "studio2dump --help",
		 .program = real,
		 .args = {"--help"},
		 .status = 0,
		 .out = Out::Words,
		 .outWords = "This build: " + builtSettings() + "."},
		{.name = "studio2dump -h",
		 .program = real,
		 .args = {"-h"},
		 .status = 0,
		 .out = Out::Words,
		 .outWords = "usage: studio2dump"},
		{.name = "studio2dump --version",
		 .program = real,
		 .args = {"--version"},
		 .status = 0,
		 .out = Out::Words,
		 .outWords = "(" + builtSettings() + ")"},
		{.name = "studio2dump with a file name",
		 .program = real,
		 .args = {"game.bin"},
		 .status = 2,
		 .err = {"studio2dump: takes no arguments, and 'game.bin' is no option"}},
		{.name = "studio2dump with an empty argument",
		 .program = real,
		 .args = {""},
		 .status = 2,
		 .err = {"studio2dump: takes no arguments, and '' is no option"}},
		{.name = "studio2dump --help on a full device",
		 .program = real,
		 .args = {"--help"},
		 .child = [] { dup2(open("/dev/full", O_WRONLY), STDOUT_FILENO); },
		 .status = 1,
		 .err = {"studio2dump: the answer could not be written to standard output: No space left on device"}},
	};
	for (const InputCase &c : cases)
		check(c);
}

// What every program makes of the options they all take, read the same way by each: the whole
// command line is read first, and a refused word is refused whatever comes with it; then the
// first question asked is answered; else the program dumps (here: gets as far as its back end).
enum class Takes { Help, Version, Dump, Refused, NoAnswer };

struct SharedCase {
	std::vector<std::string> args;
	Takes takes;
	std::string err = ""; // words on stderr
	std::function<void()> child = [] {};
};

TEST(Arguments, SharedByAll)
{
	std::vector<std::string> programs = {REAL_PATH, sim};
#ifdef FTDI_PATH
	programs.push_back(FTDI_PATH);
#endif
	const SharedCase cases[] = {
		{{"--help"}, Takes::Help},
		{{"-h"}, Takes::Help},
		{{"--version"}, Takes::Version},
		{{"--vers"}, Takes::Version},
		{{"--help", "--version"}, Takes::Help},
		{{"--version", "--help"}, Takes::Version},
		{{"--verify", "--help"}, Takes::Help},
		{{"--verify", "--version"}, Takes::Version},
		{{"-hh"}, Takes::Help},
		{{"--verify", "--verify"}, Takes::Dump},
		{{"--"}, Takes::Dump},
		{{"--verify", "--"}, Takes::Dump},
		{{"-x"}, Takes::Refused, ": unknown option -x\n"},
		{{"--help", "-x"}, Takes::Refused, ": unknown option -x\n"},
		{{"--frobnicate", "--help"}, Takes::Refused, ": unknown option --frobnicate\n"},
		{{"--ver"}, Takes::Refused, ": --ver is not enough to tell which option is meant\n"},
		{{"--help=x"}, Takes::Refused, ": --help takes no argument, and --help=x gives it one\n"},
		{{"--version=1"}, Takes::Refused, ": --version takes no argument, and --version=1 gives it one\n"},
		{{"--verify=yes"}, Takes::Refused, ": --verify takes no argument, and --verify=yes gives it one\n"},
		{{"--version"},
		 Takes::NoAnswer,
		 ": the answer could not be written to standard output: No space left on device\n",
		 [] { dup2(open("/dev/full", O_WRONLY), STDOUT_FILENO); }},
		{{"--help"},
		 Takes::NoAnswer,
		 ": the answer could not be written: standard output is closed\n",
		 [] { close(STDOUT_FILENO); }},
	};
	for (const std::string &program : programs) {
		std::string name = program.substr(program.rfind('/') + 1);
		for (const SharedCase &c : cases) {
			std::string context = name;
			for (const std::string &arg : c.args)
				context += " " + arg;
			TempDir dir;
			writeBytes("ROM.BIN", older);
			Result r = run(program, c.args, dir.path(), [&] {
				alarm(60); // a run that hangs ends here, and fails
				// The real port's program never reaches a port: without CAP_SYS_RAWIO even root
				// has no direct I/O (and a test machine has no ppdev port to open).
				if (program == REAL_PATH)
					prctl(PR_CAPBSET_DROP, CAP_SYS_RAWIO, 0, 0, 0);
				c.child();
			});
			switch (c.takes) {
			case Takes::Help:
				EXPECT_EQ(r.status, 0) << context << "\n" << r.err;
				EXPECT_EQ(r.out.rfind("usage: " + name + " ", 0), 0u) << context << "\n" << r.out;
				EXPECT_EQ(r.err, "") << context;
				break;
			case Takes::Version:
				EXPECT_EQ(r.status, 0) << context << "\n" << r.err;
				EXPECT_EQ(r.out.rfind(name + " " VERSION " (", 0), 0u) << context << "\n" << r.out;
				EXPECT_EQ(r.err, "") << context;
				break;
			case Takes::Dump:
				// The simulator dumps; the others stop at a port or board this machine lacks.
				EXPECT_NE(r.status, 2) << context << "\n" << r.err;
				EXPECT_EQ(r.err.find("usage:"), std::string::npos) << context << "\n" << r.err;
				if (program == sim) {
					EXPECT_EQ(r.status, 0) << context << "\n" << r.err;
					EXPECT_EQ(r.out, dumpOutput(false)) << context;
				} else {
					EXPECT_EQ(readBytes("ROM.BIN"), older) << context;
				}
				break;
			case Takes::Refused:
			case Takes::NoAnswer:
				EXPECT_EQ(r.status, c.takes == Takes::Refused ? 2 : 1) << context << "\n" << r.err;
				EXPECT_NE(r.err.find(name + c.err), std::string::npos) << context << "\n" << r.err;
				EXPECT_EQ(r.err.find("usage: " + name) != std::string::npos, c.takes == Takes::Refused)
					<< context << "\n"
					<< r.err;
				EXPECT_EQ(readBytes("ROM.BIN"), older) << context;
				break;
			}
		}
	}
}

#ifdef FTDI_PATH
// Every argument studio2dump-ftdi takes or refuses. None of these reaches for a board: the
// boards themselves are the faked libftdi's (ftdi_test) and the kernel tests' USB machine's.
TEST(Arguments, OfStudio2dumpFtdi)
{
	const std::string ftdi = FTDI_PATH;
	// What the wire gets: the build's pause in whole clocks, as the build reckons it.
	const std::string pause = "pause " + std::to_string(WIREPAUSE) + " ns on the wire";
	const InputCase cases[] = {
		{.name = "studio2dump-ftdi --help",
		 .program = ftdi,
		 .args = {"--help"},
		 .status = 0,
		 .out = Out::Words,
		 .outWords = "This build: FTDI boards, " + pause + ". See studio2dump-ftdi(1)."},
		{.name = "studio2dump-ftdi --version",
		 .program = ftdi,
		 .args = {"--version"},
		 .status = 0,
		 .out = Out::Words,
		 .outWords = "studio2dump-ftdi " VERSION " (FTDI boards, " + pause + ")\n"},
		{.name = "studio2dump-ftdi with a file name",
		 .program = ftdi,
		 .args = {"game.bin"},
		 .status = 2,
		 .err = {"studio2dump-ftdi: takes no arguments, and 'game.bin' is no option"}},
		{.name = "studio2dump-ftdi --board with nothing after it",
		 .program = ftdi,
		 .args = {"--board"},
		 .status = 2,
		 .err = {"studio2dump-ftdi: --board needs an argument"}},
		{.name = "studio2dump-ftdi --board with an empty name",
		 .program = ftdi,
		 .args = {"--board="},
		 .status = 2,
		 .err = {"studio2dump-ftdi: --board '' is none of: a serial number, a USB port path such as 1-1.4"}},
		{.name = "studio2dump-ftdi --board with lsusb's numbers cut short",
		 .program = ftdi,
		 .args = {"--board", "d:1"},
		 .status = 2,
		 .err = {"studio2dump-ftdi: --board 'd:1' is none of", "usage: studio2dump-ftdi"}},
		{.name = "studio2dump-ftdi --board with a control character, shown as '?'",
		 .program = ftdi,
		 .args = {"--board", "FT\x1b[2J01"},
		 .status = 2,
		 .err = {"studio2dump-ftdi: --board 'FT?[2J01' is none of"}},
	};
	for (const InputCase &c : cases)
		check(c);
}
#endif

// A verified dump on the simulator: the cartridge read twice, stdout the run as ever, the verdict
// on stderr; a dirty contact (--dirty-contact BIT,FIRST,EVERY) makes the reads differ, and then
// nothing is saved and the status is 4. The reference is held against the dump only once the
// reads agree, so that a run that ends with 4 never says the image matches.
TEST(Verify, TheCartridgeReadTwice)
{
	const InputCase cases[] = {
		{.name = "a clean cartridge",
		 .program = sim,
		 .args = {"--verify", "game.bin"},
		 .status = 0,
		 .out = Out::RunMatch,
		 .err = {"studio2dump-sim: reading the cartridge again, to verify the dump\n",
			 "studio2dump-sim: read twice: all 1024 bytes agree\n",
			 "the image matches no known cartridge ROM\n"},
		 .image = Saved},
		{.name = "one bit misread once, in the first read",
		 .program = sim,
		 .args = {"--verify", "--dirty-contact", "2,100,0", "game.bin"},
		 .status = 4,
		 .out = Out::Run,
		 .err = {"the two reads differ at 1 of the 1024 addresses: the dump cannot be trusted, and was not "
			 "saved "
			 "(any earlier ROM.BIN is kept as it was)",
			 [] {
				 char line[60];
				 std::snprintf(line, sizeof line, "  $0464: 0x%02x, then 0x%02x (bit D2)\n",
					       game[0x64] ^ 0x04, game[0x64]);
				 return std::string(line);
			 }(),
			 "clean the cartridge's contacts"}},
		{.name = "one bit misread once, in the second read",
		 .program = sim,
		 .args = {"--verify", "--dirty-contact=7,1030,0", "game.bin"},
		 .status = 4,
		 .out = Out::Run,
		 .err = {"differ at 1 of the 1024 addresses", "  $0406: ", "(bit D7)"}},
		{.name = "a contact that misreads every 7th load",
		 .program = sim,
		 .args = {"--verify", "--dirty-contact", "6", "game.bin"},
		 .status = 4,
		 .out = Out::Run,
		 .err = {"  and ", "more\n", "Every difference is in data bit D6"}},
		{.name = "the same contact, read once: saved, and called unverified",
		 .program = sim,
		 .args = {"--dirty-contact", "6", "game.bin"},
		 .status = 0,
		 .out = Out::Run,
		 .err = {"read once, it is unverified: dump it again with --verify"},
		 .image = Unchecked},
		{.name = "a bit that is no data bit",
		 .program = sim,
		 .args = {"--verify", "--dirty-contact", "8", "game.bin"},
		 .status = 2,
		 .err = {"--dirty-contact takes a data bit 0 to 7", "usage: studio2dump-sim"}},
		{.name = "a dirty contact with something after its period",
		 .program = sim,
		 .args = {"--dirty-contact", "1,2,3x", "game.bin"},
		 .status = 2,
		 .err = {"not '1,2,3x'"}},
	};
	for (const InputCase &c : cases)
		check(c);
}

// Faults that repeat the same way on every read, planted in the simulated cartridge's lines: both
// reads of --verify agree, so only the dump's structure shows them. Each is named by its line, the
// match line never comes (TENNIS.BIN is the clean cartridge's first half), and the report gives no
// advice to read again.
TEST(Faults, ThatRepeatAreNamedByTheLine)
{
	const std::string once = "reading twice cannot catch such a fault";
	const InputCase cases[] = {
		{.name = "a data line stuck low, read twice",
		 .program = sim,
		 .args = {"--verify", "--stuck-line", "D5=0", "game.bin"},
		 .status = 0,
		 .out = Out::Run,
		 .err = {"studio2dump-sim: read twice: all 1024 bytes agree\n",
			 "studio2dump-sim: warning: the dump shows a fault that repeats the same way at every read",
			 "  data bit D5 reads 0 at every address: the cartridge's D5 line is stuck or open\n", once,
			 suspect, "the image matches no known cartridge ROM\n"},
		 .image = Unchecked},
		{.name = "a data line stuck high, read once",
		 .program = sim,
		 .args = {"--stuck-line=D0=1", "game.bin"},
		 .status = 0,
		 .out = Out::Run,
		 .err = {"  data bit D0 reads 1 at every address", "for the line named.\n",
			 "the image matches no known cartridge ROM\n"},
		 .image = Unchecked},
		{.name = "an address line stuck low",
		 .program = sim,
		 .args = {"--verify", "--stuck-line", "MA3=0", "game.bin"},
		 .status = 0,
		 .out = Out::Run,
		 .err = {"  address bit A3 (the cartridge's MA3) changes nothing", once, suspect},
		 .image = Unchecked},
		// MA0 carries A0 and, latched, A8: both are named.
		{.name = "an address line stuck high",
		 .program = sim,
		 .args = {"--stuck-line", "MA0=1", "game.bin"},
		 .status = 0,
		 .out = Out::Run,
		 .err = {"faults that repeat", "  address bit A0 (the cartridge's MA0) changes nothing",
			 "  address bit A8 (the cartridge's MA0, latched by TPA) changes nothing", suspect},
		 .image = Unchecked},
		{.name = "two address lines shorted",
		 .program = sim,
		 .args = {"--verify", "--stuck-line", "MA6=MA4", "game.bin"},
		 .status = 0,
		 .out = Out::Run,
		 .err = {"  address bits A4 (the cartridge's MA4) and A6 (the cartridge's MA6) act as one: the two "
			 "lines are shorted together\n",
			 once, suspect},
		 .image = Unchecked},
		// MA2 carries A10 when latched: held low, the window is never addressed.
		{.name = "an address line that leaves the window",
		 .program = sim,
		 .args = {"--stuck-line", "MA2=0", "game.bin"},
		 .status = 0,
		 .out = Out::Run,
		 .err = {"so the dump looks blank", suspect},
		 .image = Unchecked},
		{.name = "a cartridge that repeats every 128 bytes",
		 .program = sim,
		 .args = {"short.bin"},
		 .arrange =
			 [] {
				 std::vector<uint8_t> cart;
				 for (int i = 0; i < 8; i++)
					 cart.insert(cart.end(), game.begin(), game.begin() + 128);
				 writeBytes("short.bin", cart);
			 },
		 .status = 0,
		 .out = Out::Run,
		 .err = {"  the dump repeats every 128 bytes: address bits A7-A9 change nothing"},
		 .files = {"ROM.BIN", "TENNIS.BIN", "game.bin", "short.bin"},
		 .image = Unchecked},
		// A 512-byte ROM that does not decode A9 answers again in the upper half: no fault.
		{.name = "a 512-byte ROM mirrored into the upper half",
		 .program = sim,
		 .args = {"half.bin"},
		 .arrange =
			 [] {
				 std::vector<uint8_t> cart(game.begin(), game.begin() + 512);
				 cart.insert(cart.end(), game.begin(), game.begin() + 512);
				 writeBytes("half.bin", cart);
			 },
		 .status = 0,
		 .out = Out::RunMatch,
		 .files = {"ROM.BIN", "TENNIS.BIN", "game.bin", "half.bin"},
		 .image = Unchecked},
		{.name = "a data line that is no line of the cartridge",
		 .program = sim,
		 .args = {"--stuck-line", "D8=0", "game.bin"},
		 .status = 2,
		 .err = {"--stuck-line takes a line of the cartridge, D0-D7 or MA0-MA7", "not 'D8=0'",
			 "usage: studio2dump-sim"}},
		{.name = "a data line shorted to an address line",
		 .program = sim,
		 .args = {"--stuck-line", "D1=MA1", "game.bin"},
		 .status = 2,
		 .err = {"not 'D1=MA1'"}},
		{.name = "an address line shorted to itself",
		 .program = sim,
		 .args = {"--stuck-line", "MA1=MA1", "game.bin"},
		 .status = 2,
		 .err = {"not 'MA1=MA1'"}},
		{.name = "a level that is no level",
		 .program = sim,
		 .args = {"--stuck-line", "MA1=2", "game.bin"},
		 .status = 2,
		 .err = {"not 'MA1=2'"}},
	};
	for (const InputCase &c : cases)
		check(c);
}

// A .st2 cartridge, as emulators keep them, in the simulator's slot: each block at its page; the
// dump reads the first window as ever. One it cannot use is refused, naming the fault, before a
// line is driven.
std::vector<uint8_t> pageOf(const std::vector<uint8_t> &from, size_t page)
{
	return {from.begin() + static_cast<long>(page * 256), from.begin() + static_cast<long>(page * 256 + 256)};
}

TEST(Cartridges, St2ImagesAndTheirFaults)
{
	const std::vector<uint8_t> high = randomImage(74);
	const std::vector<std::pair<int, std::vector<uint8_t>>> whole = {
		{0x04, pageOf(game, 0)}, {0x05, pageOf(game, 1)}, {0x0C, pageOf(high, 0)},
		{0x06, pageOf(game, 2)}, {0x07, pageOf(game, 3)}, {0x0D, pageOf(high, 1)}};
	auto st2 = [](const char *name, std::vector<uint8_t> bytes) {
		return [name, bytes] { writeBytes(name, bytes); };
	};
	auto with = [&whole](const std::function<void(std::vector<uint8_t> &)> &change) {
		std::vector<uint8_t> bytes = st2Image(whole);
		change(bytes);
		return bytes;
	};
	const Names withCart = {"ROM.BIN", "TENNIS.BIN", "cart.st2", "game.bin"};
	const InputCase cases[] = {
		{.name = "both windows",
		 .program = sim,
		 .args = {"cart.st2"},
		 .arrange = st2("cart.st2", st2Image(whole)),
		 .status = 0,
		 .out = Out::RunMatch,
		 .files = withCart,
		 .image = Saved},
		{.name = "the first window's lower half only, by a name in capitals",
		 .program = sim,
		 .args = {"CART.ST2"},
		 .arrange = st2("CART.ST2", st2Image({{0x04, pageOf(game, 0)}, {0x05, pageOf(game, 1)}})),
		 .status = 0,
		 .out = Out::RunMatch,
		 .files = {"CART.ST2", "ROM.BIN", "TENNIS.BIN", "game.bin"},
		 .image = Unchecked},
		{.name = "a raw image that decodes no A11 dumps as ever",
		 .program = sim,
		 .args = {"--mirror", "game.bin"},
		 .status = 0,
		 .out = Out::RunMatch,
		 .image = Saved},
		{.name = "not RCA2",
		 .program = sim,
		 .args = {"cart.st2"},
		 .arrange = st2("cart.st2", with([](auto &b) { b[3] = '3'; })),
		 .status = 2,
		 .err = {"studio2dump-sim: the cartridge image cart.st2 is no .st2 image the simulator can use: it "
			 "does "
			 "not begin with RCA2, as a .st2 image does; nothing was done\n"},
		 .files = withCart},
		{.name = "a block count the file's length disagrees with",
		 .program = sim,
		 .args = {"cart.st2"},
		 .arrange = st2("cart.st2", with([](auto &b) { b.resize(b.size() - 256); })),
		 .status = 2,
		 .err = {"its header counts 7 blocks of 256 bytes (1792 bytes), but it holds 1536; nothing was done"},
		 .files = withCart},
		{.name = "a block count beyond the two windows",
		 .program = sim,
		 .args = {"cart.st2"},
		 .arrange = st2("cart.st2", with([](auto &b) { b[4] = 12; })),
		 .status = 2,
		 .err = {"its header counts 12 blocks with itself; a cartridge has 2 to 9"},
		 .files = withCart},
		{.name = "a page outside the cartridge's windows",
		 .program = sim,
		 .args = {"cart.st2"},
		 .arrange = st2("cart.st2", with([](auto &b) { b[64 + 2] = 0x08; })),
		 .status = 2,
		 .err = {"its block 3 goes to page 0x08, outside the cartridge's windows 0x0400-0x07ff and "
			 "0x0c00-0x0fff"},
		 .files = withCart},
		{.name = "two blocks for one page",
		 .program = sim,
		 .args = {"cart.st2"},
		 .arrange = st2("cart.st2", with([](auto &b) { b[64 + 1] = 0x04; })),
		 .status = 2,
		 .err = {"its blocks 1 and 2 both go to page 0x04"},
		 .files = withCart},
		{.name = "a short file",
		 .program = sim,
		 .args = {"cart.st2"},
		 .arrange = st2("cart.st2", with([](auto &b) { b.resize(100); })),
		 .status = 2,
		 .err = {"it holds 100 bytes, too few for a .st2 image (a 256-byte header and a block)"},
		 .files = withCart},
	};
	for (const InputCase &c : cases)
		check(c);
}

// The whole cartridge as a .st2 image (--st2 FILE): after the run as ever, the second window is
// read through the same READ, each page told for what it holds, and the file written with the
// first window and the pages of ROM of their own; refused up front where it would overwrite a file
// the run needs; with --verify both windows are read twice, and a difference in either saves
// neither file.
struct St2Blocks {
	std::vector<int> pages;
	std::vector<std::vector<uint8_t>> blocks;
};

St2Blocks st2Blocks(const std::vector<uint8_t> &image)
{
	St2Blocks b;
	if (image.size() < 256 || image[4] < 1)
		return b;
	for (int i = 0; i + 1 < image[4] && static_cast<size_t>(256 * (i + 2)) <= image.size(); i++) {
		b.pages.push_back(image[64 + i]);
		b.blocks.push_back(pageOf(image, static_cast<size_t>(i + 1)));
	}
	return b;
}

TEST(WholeCartridge, St2ImagesOfBothWindows)
{
	const std::vector<uint8_t> high = randomImage(75);
	const std::vector<uint8_t> grand = st2Image({{0x04, pageOf(game, 0)},
						     {0x05, pageOf(game, 1)},
						     {0x06, pageOf(game, 2)},
						     {0x07, pageOf(game, 3)},
						     {0x0C, pageOf(high, 0)},
						     {0x0D, pageOf(high, 1)},
						     {0x0E, pageOf(high, 2)},
						     {0x0F, pageOf(high, 3)}});
	const std::vector<uint8_t> homebrew = st2Image({{0x04, pageOf(game, 0)},
							{0x05, pageOf(game, 1)},
							{0x06, pageOf(game, 2)},
							{0x07, pageOf(game, 3)},
							{0x0C, pageOf(high, 0)},
							{0x0D, pageOf(high, 1)}});
	struct Case {
		const char *name;
		std::vector<std::string> args;
		std::vector<uint8_t> cartridge; // as cart.st2; none: game.bin is the cartridge
		int status;
		std::vector<std::string> err;
		std::vector<int> pages; // of the image written; none: no image
		std::function<void()> arrange = [] {};
	} cases[] = {
		{"ROM of its own in the whole second window",
		 {"--st2", "out.st2", "cart.st2"},
		 grand,
		 0,
		 {"studio2dump-sim: reading 0x0c00-0x0fff, the cartridge's second window, for out.st2\n",
		  "second window 0x0c00-0x0cff: ROM of its own\n", "second window 0x0f00-0x0fff: ROM of its own\n",
		  "saved out.st2: a .st2 image of 8 blocks after its header\n"},
		 {4, 5, 6, 7, 0x0C, 0x0D, 0x0E, 0x0F}},
		{"two pages of ROM, as homebrews have, read twice",
		 {"--verify", "--st2=out.st2", "cart.st2"},
		 homebrew,
		 0,
		 {"read twice: all 1024 bytes of 0x0c00-0x0fff agree\n",
		  "second window 0x0d00-0x0dff: ROM of its own\n",
		  "second window 0x0e00-0x0eff: nothing (it reads 0xFF)\n"},
		 {4, 5, 6, 7, 0x0C, 0x0D}},
		{"a mirror of the first window",
		 {"--mirror", "--st2", "out.st2", "game.bin"},
		 {},
		 0,
		 {"second window 0x0c00-0x0cff: a mirror of the first window\n"},
		 {4, 5, 6, 7}},
		{"nothing there", {"--st2", "out.st2", "game.bin"}, {}, 0, {"0x0f00-0x0fff: nothing"}, {4, 5, 6, 7}},
		{"a dirty contact in the second window's second read",
		 {"--verify", "--dirty-contact", "3,3100,0", "--st2", "out.st2", "cart.st2"},
		 grand,
		 4,
		 {"read twice: all 1024 bytes agree\n",
		  "the two reads of 0x0c00-0x0fff differ at 1 addresses, the first at "
		  "$0c1c",
		  "neither ROM.BIN nor the .st2 image was saved"},
		 {}},
		{"named as ROM.BIN",
		 {"--st2", "ROM.BIN", "game.bin"},
		 {},
		 2,
		 {"the .st2 image ROM.BIN is ROM.BIN"},
		 {}},
		{"named as TENNIS.BIN",
		 {"--st2", "./TENNIS.BIN", "game.bin"},
		 {},
		 2,
		 {"is TENNIS.BIN, the reference"},
		 {}},
		{"named as the cartridge",
		 {"--st2", "cart.st2", "cart.st2"},
		 grand,
		 2,
		 {"the .st2 image cart.st2 is the cartridge image; choose another name"},
		 {}},
		{"named as the trace",
		 {"--vcd", "t.vcd", "--st2", "t.vcd", "game.bin"},
		 {},
		 2,
		 {"the .st2 image t.vcd is the trace file"},
		 {}},
		{"with no name", {"--st2=", "game.bin"}, {}, 2, {"--st2 needs a file name"}, {}},
		{"a link to ROM.BIN",
		 {"--st2", "link.st2", "game.bin"},
		 {},
		 2,
		 {"the .st2 image link.st2 is ROM.BIN"},
		 {},
		 [] { symlink("ROM.BIN", "link.st2"); }},
		{"in a directory that is not there",
		 {"--st2", "nodir/out.st2", "game.bin"},
		 {},
		 1,
		 {"the .st2 image nodir/out.st2 cannot be saved there, so no dump is made: No such file or directory"},
		 {}},
	};
	for (const Case &c : cases) {
		TempDir dir;
		writeBytes("game.bin", game);
		writeBytes("ROM.BIN", older);
		writeBytes("TENNIS.BIN", std::vector<uint8_t>(game.begin(), game.begin() + 512));
		if (!c.cartridge.empty())
			writeBytes("cart.st2", c.cartridge);
		c.arrange();
		Result r = run(sim, c.args, dir.path(), [] { alarm(60); });
		EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.err;
		for (const std::string &words : c.err)
			EXPECT_NE(r.err.find(words), std::string::npos) << c.name << ": no '" << words << "' in\n"
									<< r.err;
		EXPECT_EQ(readBytes("ROM.BIN"), c.status == 0 ? game : older) << c.name;
		EXPECT_EQ(exists("out.st2"), !c.pages.empty()) << c.name;
		if (c.status == 0) {
			EXPECT_EQ(r.out, dumpOutput(true)) << c.name << ": stdout is the run as ever";
		}
		if (c.pages.empty())
			continue;
		std::vector<uint8_t> written = readBytes("out.st2");
		ASSERT_GE(written.size(), 256u) << c.name;
		EXPECT_EQ(std::string(written.begin(), written.begin() + 4), "RCA2") << c.name;
		EXPECT_EQ(written.size(), 256 * (c.pages.size() + 1)) << c.name;
		St2Blocks b = st2Blocks(written);
		EXPECT_EQ(b.pages, c.pages) << c.name;
		for (size_t i = 0; i < b.pages.size(); i++)
			EXPECT_EQ(b.blocks[i], b.pages[i] < 0x0C ? pageOf(game, static_cast<size_t>(b.pages[i] - 4))
								 : pageOf(high, static_cast<size_t>(b.pages[i] - 0x0C)))
				<< c.name << ", page " << b.pages[i];
		// Nothing else left: no temporary file beside it.
		Names left = listDir(dir.path());
		EXPECT_EQ(std::count_if(left.begin(), left.end(),
					[](const std::string &n) { return n.find("out.st2") != std::string::npos; }),
			  1)
			<< c.name;
	}
}

// Every argument studio2dump-sim takes or refuses, the trace's name among them: a refused one
// dumps nothing and leaves every file as it was.
TEST(Arguments, OfStudio2dumpSim)
{
	const InputCase cases[] = {
		{.name = "trace named as the cartridge",
		 .program = sim,
		 .args = {"--vcd", "game.bin", "game.bin"},
		 .status = 2,
		 .err = {"studio2dump-sim: the trace file game.bin is the cartridge image game.bin"}},
		{.name = "the two names swapped",
		 .program = sim,
		 .args = {"game.bin", "--vcd", "game.bin"},
		 .status = 2,
		 .err = {"is the cartridge image"}},
		{.name = "trace linked to the cartridge",
		 .program = sim,
		 .args = {"--vcd", "link", "game.bin"},
		 .arrange = [] { symlink("game.bin", "link"); },
		 .status = 2,
		 .err = {"the trace file link is the cartridge image"},
		 .files = {"ROM.BIN", "TENNIS.BIN", "game.bin", "link"}},
		{.name = "trace named ROM.BIN, none there yet",
		 .program = sim,
		 .args = {"--vcd", "./ROM.BIN", "game.bin"},
		 .arrange = [] { unlink("ROM.BIN"); },
		 .status = 2,
		 .err = {"the trace file ./ROM.BIN is ROM.BIN"},
		 .files = {"TENNIS.BIN", "game.bin"},
		 .image = Unchecked},
		{.name = "trace named TENNIS.BIN",
		 .program = sim,
		 .args = {"--vcd=TENNIS.BIN", "game.bin"},
		 .status = 2,
		 .err = {"is TENNIS.BIN, the reference image"}},
		{.name = "studio2dump-sim --version",
		 .program = sim,
		 .args = {"--version"},
		 .status = 0,
		 .out = Out::Words,
		 .outWords = std::string("studio2dump-sim ") + VERSION + " (" + builtSettings() + ")\n"},
		{.name = "trace through a link that leads to a ROM.BIN still to be written",
		 .program = sim,
		 .args = {"--vcd", "t.vcd", "game.bin"},
		 .arrange =
			 [] {
				 unlink("ROM.BIN");
				 symlink("ROM.BIN", "t.vcd");
			 },
		 .status = 2,
		 .err = {"the trace file t.vcd is ROM.BIN"},
		 .files = {"TENNIS.BIN", "game.bin", "t.vcd"},
		 .image = Unchecked},
		// Each hop followed: the last link leads to a ROM.BIN the run would create.
		{.name = "trace through two links to a ROM.BIN still to be written",
		 .program = sim,
		 .args = {"--vcd", "a.vcd", "game.bin"},
		 .arrange =
			 [] {
				 unlink("ROM.BIN");
				 symlink("ROM.BIN", "b.vcd");
				 symlink("b.vcd", "a.vcd");
			 },
		 .status = 2,
		 .err = {"the trace file a.vcd is ROM.BIN"},
		 .files = {"TENNIS.BIN", "a.vcd", "b.vcd", "game.bin"},
		 .image = Unchecked},
		{.name = "trace through two links into another directory, to TENNIS.BIN",
		 .program = sim,
		 .args = {"--vcd", "sub/t.vcd", "game.bin"},
		 .arrange =
			 [] {
				 mkdir("sub", 0755);
				 symlink("../TENNIS.BIN", "sub/u.vcd");
				 symlink("u.vcd", "sub/t.vcd");
			 },
		 .status = 2,
		 .err = {"the trace file sub/t.vcd is TENNIS.BIN"},
		 .files = {"ROM.BIN", "TENNIS.BIN", "game.bin", "sub"}},
		// The same file under another name: a hard link is the file itself.
		{.name = "trace named as a hard link to ROM.BIN",
		 .program = sim,
		 .args = {"--vcd", "hard.vcd", "game.bin"},
		 .arrange = [] { link("ROM.BIN", "hard.vcd"); },
		 .status = 2,
		 .err = {"the trace file hard.vcd is ROM.BIN"},
		 .files = {"ROM.BIN", "TENNIS.BIN", "game.bin", "hard.vcd"}},
		{.name = "trace named as a hard link to TENNIS.BIN",
		 .program = sim,
		 .args = {"--vcd", "hard.vcd", "game.bin"},
		 .arrange = [] { link("TENNIS.BIN", "hard.vcd"); },
		 .status = 2,
		 .err = {"the trace file hard.vcd is TENNIS.BIN"},
		 .files = {"ROM.BIN", "TENNIS.BIN", "game.bin", "hard.vcd"}},
		{.name = "trace named as a hard link to the cartridge",
		 .program = sim,
		 .args = {"--vcd", "hard.vcd", "game.bin"},
		 .arrange = [] { link("game.bin", "hard.vcd"); },
		 .status = 2,
		 .err = {"the trace file hard.vcd is the cartridge image game.bin"},
		 .files = {"ROM.BIN", "TENNIS.BIN", "game.bin", "hard.vcd"}},
		// Chains of symbolic links, followed to their end.
		{.name = "trace through three links to ROM.BIN",
		 .program = sim,
		 .args = {"--vcd", "a.vcd", "game.bin"},
		 .arrange =
			 [] {
				 symlink("ROM.BIN", "c.vcd");
				 symlink("c.vcd", "b.vcd");
				 symlink("b.vcd", "a.vcd");
			 },
		 .status = 2,
		 .err = {"the trace file a.vcd is ROM.BIN"},
		 .files = {"ROM.BIN", "TENNIS.BIN", "a.vcd", "b.vcd", "c.vcd", "game.bin"}},
		{.name = "trace through two links to the cartridge",
		 .program = sim,
		 .args = {"--vcd", "a.vcd", "game.bin"},
		 .arrange =
			 [] {
				 symlink("game.bin", "b.vcd");
				 symlink("b.vcd", "a.vcd");
			 },
		 .status = 2,
		 .err = {"the trace file a.vcd is the cartridge image game.bin"},
		 .files = {"ROM.BIN", "TENNIS.BIN", "a.vcd", "b.vcd", "game.bin"}},
		{.name = "a cartridge image shorter than 1024 bytes",
		 .program = sim,
		 .args = {"empty.bin"},
		 .arrange = [] { writeBytes("empty.bin", {}); },
		 .status = 0,
		 .out = Out::Run,
		 .err = {"the cartridge image empty.bin holds only 0 of 1024 bytes; the rest reads as 0xFF",
			 "looks blank"},
		 .files = {"ROM.BIN", "TENNIS.BIN", "empty.bin", "game.bin"},
		 .image = Unchecked},
		{.name = "studio2dump-sim --help",
		 .program = sim,
		 .args = {"--help"},
		 .status = 0,
		 .out = Out::Words,
		 .outWords =
			 "usage: studio2dump-sim [-h | --help | --version] [--verify] [--st2 FILE] [--vcd FILE]\n"
			 "                       [--dirty-contact BIT[,FIRST[,EVERY]]] [--stuck-line LINE=LEVEL]...\n"
			 "                       [--mirror] [--] [CARTRIDGE]\nDumps the ROM of an RCA Studio II "
			 "cartridge, addresses 0x0400 to 0x07FF,\nthrough a simulated adapter with CARTRIDGE in its "
			 "slot.\n"},
		{.name = "studio2dump-sim --v, which could be --vcd or --version",
		 .program = sim,
		 .args = {"--v"},
		 .status = 2,
		 .err = {"studio2dump-sim: --v is not enough to tell which option is meant\n"}},
		{.name = "a cartridge image that never ends is read no further than the window",
		 .program = sim,
		 .args = {"/dev/zero"},
		 .status = 0,
		 .out = Out::Run,
		 .err = {"the cartridge image /dev/zero holds more than 1024 bytes", "looks blank"},
		 .image = Unchecked},
		{.name = "a cartridge image longer than the window",
		 .program = sim,
		 .args = {"long.bin"},
		 .arrange =
			 [] {
				 std::vector<uint8_t> longer = game;
				 longer.resize(5000, 0x55);
				 writeBytes("long.bin", longer);
			 },
		 .status = 0,
		 .out = Out::RunMatch,
		 .err = {"the cartridge image long.bin holds more than 1024 bytes; the cartridge takes its first 1024"},
		 .files = {"ROM.BIN", "TENNIS.BIN", "game.bin", "long.bin"},
		 .image = Saved},
		{.name = "a cartridge image that is missing",
		 .program = sim,
		 .args = {"missing.bin"},
		 .status = 2,
		 .err = {"cannot read the cartridge image missing.bin: No such file or directory"}},
		{.name = "a cartridge image that is a directory",
		 .program = sim,
		 .args = {"adir"},
		 .arrange = [] { mkdir("adir", 0755); },
		 .status = 2,
		 .err = {"cannot read the cartridge image adir: Is a directory"},
		 .files = {"ROM.BIN", "TENNIS.BIN", "adir", "game.bin"}},
		{.name = "an unknown option before a known one",
		 .program = sim,
		 .args = {"-xh"},
		 .status = 2,
		 .err = {"unknown option -x\n"}},
		{.name = "-v is no option",
		 .program = sim,
		 .args = {"-v", "x"},
		 .status = 2,
		 .err = {"unknown option -v\n"}},
		{.name = "two cartridge images",
		 .program = sim,
		 .args = {"game.bin", "game.bin"},
		 .status = 2,
		 .err = {"one cartridge image at most"}},
		{.name = "--vcd without a file",
		 .program = sim,
		 .args = {"--vcd"},
		 .status = 2,
		 .err = {"--vcd needs an argument"}},
		{.name = "--vcd with an empty name",
		 .program = sim,
		 .args = {"--vcd="},
		 .status = 2,
		 .err = {"--vcd needs a file name"}},
		{.name = "a trace in a directory that does not exist",
		 .program = sim,
		 .args = {"--vcd", "nodir/trace.vcd", "game.bin"},
		 .status = 2,
		 .err = {"cannot create the trace file nodir/trace.vcd: No such file"}},
	};
	for (const InputCase &c : cases)
		check(c);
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
		// is given three seconds, said), and one whose partner comes late is used.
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
		{.name = "cartridge image through a FIFO with a writer",
		 .program = sim,
		 .args = {"cart.fifo"},
		 .arrange =
			 [] {
				 mkfifo("cart.fifo", 0644);
				 // The writer waits in open for the run, as a shell's writer does.
				 if (fork() == 0) {
					 // Never outlives a run that fails to come, nor holds the test's output open.
					 alarm(60);
					 close(STDOUT_FILENO);
					 close(STDERR_FILENO);
					 int fd = open("cart.fifo", O_WRONLY);
					 ssize_t put = write(fd, game.data(), game.size());
					 _exit(put == static_cast<ssize_t>(game.size()) ? 0 : 1);
				 }
			 },
		 .status = 0,
		 .out = Out::RunMatch,
		 .files = {"ROM.BIN", "TENNIS.BIN", "cart.fifo", "game.bin"},
		 .image = Saved},
		{.name = "ROM.BIN is a FIFO, and is replaced",
		 .program = sim,
		 .args = {"game.bin"},
		 .arrange =
			 [] {
				 unlink("ROM.BIN");
				 mkfifo("ROM.BIN", 0644);
			 },
		 .status = 0,
		 .out = Out::RunMatch,
		 .image = Saved},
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
	for (const InputCase &c : cases)
		check(c);
}

} // namespace
