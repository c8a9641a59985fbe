// The built executables run as a user would, in scratch directories: what they print,
// their exit status and the files they leave.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(r.out, dumpOutput(false));
	EXPECT_EQ(readBytes("ROM.BIN"), cart);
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

struct UsageCase {
	std::vector<std::string> args;
	int status;
	const char *err; // words on stderr
};

TEST(SimRun, BadArgumentsDumpNothing)
{
	TempDir dir;
	mkdir("adir", 0755);
	writeBytes("a.bin", randomImage(1));
	const UsageCase cases[] = {
		{{"missing.bin"}, 2, "cannot read the cartridge image missing.bin: No such file or directory"},
		{{"adir"}, 2, "cannot read the cartridge image adir: Is a directory"},
		{{"-x"}, 2, "unknown option -x"},
		{{"a.bin", "a.bin"}, 2, "one cartridge image at most"},
		{{"--vcd"}, 2, "--vcd needs a file name"},
		{{"--vcd", "nodir/trace.vcd"}, 2, "cannot create the trace file nodir/trace.vcd: No such file"},
	};
	for (const UsageCase &c : cases) {
		Result r = run(sim, c.args, dir.path());
		EXPECT_EQ(r.status, c.status) << c.err;
		EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
		EXPECT_EQ(r.out, "") << c.err;
		EXPECT_EQ(listDir(dir.path()), (Names{"a.bin", "adir"})) << c.err;
	}
	Result help = run(sim, {"--help"}, dir.path());
	EXPECT_EQ(help.status, 0);
	EXPECT_EQ(help.out, "usage: studio2dump-sim [-h] [--vcd FILE] [--] [CARTRIDGE]\n");
}

// How TENNIS.BIN is set up in the scratch directory before the run.
enum Reference { Copy, Missing, Directory };

struct ReferenceCase {
	const char *name;
	std::function<void(std::vector<uint8_t> &cart)> shapeCart; // may change the cartridge
	Reference kind;
	std::function<std::vector<uint8_t>(const std::vector<uint8_t> &cart)> reference;
	bool match;
	const char *err; // words on stderr, or "" for nothing at all
};

std::vector<uint8_t> first(const std::vector<uint8_t> &cart, size_t n)
{
	return {cart.begin(), cart.begin() + static_cast<long>(n)};
}

void keep(std::vector<uint8_t> &) {}

TEST(ReferenceCheck, MatchLineOnlyWhenTheFirst512BytesAreEqual)
{
	const ReferenceCase cases[] = {
		{"equal", keep, Copy, [](auto &c) { return first(c, 512); }, true, ""},
		{"byte 0 differs", keep, Copy,
		 [](auto &c) {
			 auto r = first(c, 512);
			 r[0] ^= 1;
			 return r;
		 },
		 false, ""},
		{"byte 511 differs", keep, Copy,
		 [](auto &c) {
			 auto r = first(c, 512);
			 r[511] ^= 0x80;
			 return r;
		 },
		 false, ""},
		{"differs only at 0x0600 and up", keep, Copy,
		 [](auto &c) {
			 auto r = c;
			 for (size_t i = 512; i < 1024; i++)
				 r[i] ^= 0xFF;
			 return r;
		 },
		 true, ""},
		{"longer file", keep, Copy,
		 [](auto &c) {
			 auto r = c;
			 r.resize(5000, 0x55);
			 return r;
		 },
		 true, ""},
		{"100 bytes, dump zero from 100 to 511",
		 [](auto &c) { std::fill(c.begin() + 100, c.begin() + 512, 0); }, Copy,
		 [](auto &c) { return first(c, 100); }, true, "TENNIS.BIN holds only 100 of the 512 bytes"},
		{"100 bytes, dump not zero from 100 to 511",
		 [](auto &c) {
			 std::fill(c.begin() + 100, c.begin() + 511, 0);
			 c[511] = 1;
		 },
		 Copy, [](auto &c) { return first(c, 100); }, false, "TENNIS.BIN holds only 100 of the 512 bytes"},
		{"missing", keep, Missing, nullptr, false, "TENNIS.BIN: No such file or directory"},
		{"a directory", keep, Directory, nullptr, false, "TENNIS.BIN: Is a directory"},
		{"missing, with an all-zero dump", [](auto &c) { std::fill(c.begin(), c.end(), 0); }, Missing, nullptr,
		 false, "TENNIS.BIN: No such file or directory"},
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
		if (*c.err == '\0')
			EXPECT_EQ(notices(r.err), "") << c.name;
		else
			EXPECT_NE(r.err.find(c.err), std::string::npos) << c.name << ": " << r.err;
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

TEST(ImageFile, ADirectoryInTheWayFailsWithStatus1AndLeavesNothingBehind)
{
	TempDir dir;
	mkdir("ROM.BIN", 0755);
	writeBytes("ROM.BIN/inside", {7});
	Result r = run(sim, {}, dir.path());
	EXPECT_EQ(r.status, 1);
	EXPECT_NE(r.err.find("ROM.BIN not saved"), std::string::npos) << r.err;
	EXPECT_NE(r.err.find("Is a directory"), std::string::npos) << r.err;
	EXPECT_EQ(r.out, dumpOutput(false)) << "stdout stays as it is";
	EXPECT_EQ(listDir(dir.path()), (Names{"ROM.BIN"}));
	EXPECT_EQ(listDir(dir.file("ROM.BIN")), (Names{"inside"}));
}

TEST(ImageFile, AFailedWriteKeepsTheEarlierImageExactly)
{
	TempDir dir;
	std::vector<uint8_t> earlier = randomImage(33);
	writeBytes("ROM.BIN", earlier);
	// A file size limit below 1024 bytes makes the write of the new image fail part-way.
	Result r = run(sim, {}, dir.path(), [] {
		signal(SIGXFSZ, SIG_IGN);
		struct rlimit limit = {700, 700};
		setrlimit(RLIMIT_FSIZE, &limit);
	});
	EXPECT_EQ(r.status, 1);
	EXPECT_NE(r.err.find("ROM.BIN not saved (any earlier ROM.BIN is kept as it was): cannot write the temporary "
			     "file: File too large"),
		  std::string::npos)
		<< r.err;
	EXPECT_EQ(readBytes("ROM.BIN"), earlier);
	EXPECT_EQ(listDir(dir.path()), (Names{"ROM.BIN"}));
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
		EXPECT_EQ(readBytes("ROM.BIN"), std::vector<uint8_t>(1024, fill));
	}
	TempDir dir;
	std::vector<uint8_t> almost(1024, 0xFF);
	almost[1023] = 0xFE;
	writeBytes("cart.bin", almost);
	writeBytes("TENNIS.BIN", randomImage(34, 512));
	EXPECT_EQ(notices(run(sim, {"cart.bin"}, dir.path()).err), "");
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
	EXPECT_NE(r.err.find("studio2dump-sim: hashes: CRC32 " + wholeCrc + " SHA-1 " + wholeSha +
			     " (all 1024 bytes); CRC32 " + halfCrc + " SHA-1 " + halfSha + " (first 512 bytes)\n"),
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

} // namespace

namespace
{

enum Image { Saved, Kept, Unchecked };

// The slips and odd set-ups a user may come with: what each program prints, its status, and
// every file it leaves. The scratch directory holds game.bin (a cartridge image) and, unless a
// case says otherwise, an earlier ROM.BIN and a matching TENNIS.BIN.
struct InputCase {
	const char *name;
	std::string program;
	std::vector<std::string> args;
	std::function<void()> arrange; // in the scratch directory, before the run
	std::function<void()> child;   // in the child, just before the program starts
	int status;
	const char *out;               // "run", "run+match", "" (nothing), or words that must be there
	std::vector<const char *> err; // words on stderr; none means stderr stays empty
	Names files;
	Image image; // what ROM.BIN holds afterwards
};

const std::vector<uint8_t> game = randomImage(71);
const std::vector<uint8_t> older = randomImage(72);

void noSetup() {}

std::vector<uint8_t> zeros(size_t n)
{
	return std::vector<uint8_t>(n, 0);
}

TEST(Inputs, NoSlipCostsAFileHangsOrTouchesThePort)
{
	const std::string real = REAL_PATH;
	const Names all = {"ROM.BIN", "TENNIS.BIN", "game.bin"};
	const InputCase cases[] = {
		{"trace named as the cartridge",
		 sim,
		 {"--vcd", "game.bin", "game.bin"},
		 noSetup,
		 noSetup,
		 2,
		 "",
		 {"studio2dump-sim: the trace file game.bin is the cartridge image game.bin"},
		 all,
		 Kept},
		{"the two names swapped",
		 sim,
		 {"game.bin", "--vcd", "game.bin"},
		 noSetup,
		 noSetup,
		 2,
		 "",
		 {"is the cartridge image"},
		 all,
		 Kept},
		{"trace linked to the cartridge",
		 sim,
		 {"--vcd", "link", "game.bin"},
		 [] { symlink("game.bin", "link"); },
		 noSetup,
		 2,
		 "",
		 {"the trace file link is the cartridge image"},
		 {"ROM.BIN", "TENNIS.BIN", "game.bin", "link"},
		 Kept},
		{"trace named ROM.BIN, none there yet",
		 sim,
		 {"--vcd", "./ROM.BIN", "game.bin"},
		 [] { unlink("ROM.BIN"); },
		 noSetup,
		 2,
		 "",
		 {"the trace file ./ROM.BIN is ROM.BIN"},
		 {"TENNIS.BIN", "game.bin"},
		 Unchecked},
		{"trace named TENNIS.BIN",
		 sim,
		 {"--vcd=TENNIS.BIN", "game.bin"},
		 noSetup,
		 noSetup,
		 2,
		 "",
		 {"is TENNIS.BIN, the reference image"},
		 all,
		 Kept},
		{"reference is a FIFO",
		 sim,
		 {"game.bin"},
		 [] {
			 unlink("TENNIS.BIN");
			 mkfifo("TENNIS.BIN", 0644);
		 },
		 noSetup,
		 0,
		 "run",
		 {"not compared with the reference: TENNIS.BIN is not a regular file"},
		 all,
		 Saved},
		{"reference is empty, dump all zero",
		 sim,
		 {"zero.bin"},
		 [] {
			 writeBytes("TENNIS.BIN", {});
			 writeBytes("zero.bin", zeros(1024));
		 },
		 noSetup,
		 0,
		 "run+match",
		 {"TENNIS.BIN holds only 0 of the 512 bytes", "looks blank"},
		 {"ROM.BIN", "TENNIS.BIN", "game.bin", "zero.bin"},
		 Unchecked},
		{"reference is short",
		 sim,
		 {"game.bin"},
		 [] { writeBytes("TENNIS.BIN", std::vector<uint8_t>(game.begin(), game.begin() + 100)); },
		 noSetup,
		 0,
		 "run",
		 {"TENNIS.BIN holds only 100 of the 512 bytes compared; the rest counts as zero"},
		 all,
		 Saved},
		{"stdout closed, with a trace",
		 sim,
		 {"--vcd", "trace.vcd", "game.bin"},
		 noSetup,
		 [] { close(STDOUT_FILENO); },
		 0,
		 "",
		 {},
		 {"ROM.BIN", "TENNIS.BIN", "game.bin", "trace.vcd"},
		 Saved},
		{"stderr closed, with a trace and no reference",
		 sim,
		 {"--vcd", "trace.vcd", "game.bin"},
		 [] { unlink("TENNIS.BIN"); },
		 [] { close(STDERR_FILENO); },
		 0,
		 "run",
		 {},
		 {"ROM.BIN", "game.bin", "trace.vcd"},
		 Saved},
		{"trace cannot be written to the end",
		 sim,
		 {"--vcd", "/dev/full", "game.bin"},
		 noSetup,
		 noSetup,
		 2,
		 "run+match",
		 {"the trace file /dev/full is incomplete (the image was saved as ROM.BIN): No space"},
		 all,
		 Saved},
		{"studio2dump --help",
		 real,
		 {"--help"},
		 noSetup,
		 noSetup,
		 0,
		 "This build: port address 0x378, delay factor 5000.",
		 {},
		 all,
		 Kept},
		{"studio2dump -h", real, {"-h"}, noSetup, noSetup, 0, "usage: studio2dump", {}, all, Kept},
		{"studio2dump --version",
		 real,
		 {"--version"},
		 noSetup,
		 noSetup,
		 0,
		 "(port address 0x378, delay factor 5000)",
		 {},
		 all,
		 Kept},
		{"studio2dump with an unknown option",
		 real,
		 {"-x"},
		 noSetup,
		 noSetup,
		 2,
		 "",
		 {"studio2dump: takes no arguments, and -x is none it knows", "usage: studio2dump"},
		 all,
		 Kept},
		{"studio2dump with a file name",
		 real,
		 {"game.bin"},
		 noSetup,
		 noSetup,
		 2,
		 "",
		 {"game.bin is none it knows"},
		 all,
		 Kept},
	};
	for (const InputCase &c : cases) {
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
		std::string out = c.out;
		if (out == "run" || out == "run+match") {
			EXPECT_EQ(r.out, dumpOutput(out == "run+match")) << c.name;
		} else if (out.empty()) {
			EXPECT_EQ(r.out, "") << c.name;
		} else {
			EXPECT_NE(r.out.find(out), std::string::npos) << c.name << ": " << r.out;
		}
		for (const char *words : c.err)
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
}

} // namespace
