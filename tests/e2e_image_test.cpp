// SPDX-License-Identifier: GPL-2.0-or-later
// The image files end to end: the reference check and its match line, ROM.BIN saved whole or not
// at all, and the .st2 images, read into the simulator's slot and written of the whole cartridge.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <linux/capability.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include "e2e.h"
#include "port.h"
#include "testutil.h"

namespace
{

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
		// The limit's signal, SIGXFSZ, left to end the program as it does by default: the program
		// says what failed, with status 1, in its place.
		{"no room for the image: a file size limit below 1024 bytes", [](const TempDir &) {},
		 [] {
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

// In a sticky directory (the system's /tmp) another user's ROM.BIN or .st2 image cannot be
// replaced, by root either: the rule keeps that user's file, whoever may rename over it. That is
// known before the dump, not after it, when the bytes read would be lost. The file's owner may
// replace it, and so may the directory's, a user in a directory of their own; root owns /tmp by
// the system's making, and is held to the rule there too.
TEST(ImageFile, AnotherUsersImageInAStickyDirectoryStopsTheRunBeforeItStarts)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "needs root, to give files to other users";
	constexpr uid_t other = 4321, nobody = 65534;
	struct Case {
		const char *name;
		std::vector<std::string> args;
		const char *file; // the one given to another user
		uid_t fileOwner, dirOwner, runAs;
		bool refused;
	} cases[] = {
		{"a user", {"cart.bin"}, "ROM.BIN", other, 0, nobody, true},
		{"root", {"cart.bin"}, "ROM.BIN", other, 0, 0, true},
		{"root, the .st2 image", {"--st2", "x.st2", "cart.bin"}, "x.st2", other, 0, 0, true},
		{"the file's owner", {"cart.bin"}, "ROM.BIN", nobody, 0, nobody, false},
		{"the directory's owner", {"cart.bin"}, "ROM.BIN", other, nobody, nobody, false},
		{"root, in a user's directory", {"cart.bin"}, "ROM.BIN", other, nobody, 0, true},
		{"root, its own file", {"cart.bin"}, "ROM.BIN", 0, nobody, 0, false},
	};
	for (const Case &c : cases) {
		TempDir dir;
		std::vector<uint8_t> earlier = randomImage(35);
		writeBytes("ROM.BIN", earlier);
		writeBytes("x.st2", earlier);
		writeBytes("cart.bin", randomImage(36));
		ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
		ASSERT_EQ(chown(dir.path().c_str(), c.dirOwner, c.dirOwner), 0);
		for (const char *name : {"ROM.BIN", "x.st2"})
			ASSERT_EQ(chown(name, c.runAs, c.runAs), 0);
		ASSERT_EQ(chown(c.file, c.fileOwner, c.fileOwner), 0);
		// The program beside it, where the other user can reach it (the build directory may be
		// root's alone); the directory itself must be within reach.
		ASSERT_EQ(run("/bin/cp", {sim, "sim"}, dir.path()).status, 0);
		uid_t as = c.runAs;
		auto asUser = [as] {
			if (as != 0 && (setgid(as) != 0 || setuid(as) != 0))
				_exit(126);
		};
		if (run("./sim", {"--version"}, dir.path(), asUser).status != 0)
			GTEST_SKIP() << dir.path() << " is out of another user's reach";
		Result r = run("./sim", c.args, dir.path(), asUser);
		if (!c.refused) {
			EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
			EXPECT_EQ(readBytes("ROM.BIN"), randomImage(36)) << c.name;
			continue;
		}
		EXPECT_EQ(r.status, 1) << c.name << ": " << r.err;
		EXPECT_NE(r.err.find(std::string(" cannot be saved in ") + dir.path() +
				     " (the directory is sticky and " + c.file + " belongs to another user"),
			  std::string::npos)
			<< c.name << ": " << r.err;
		EXPECT_EQ(r.out, "") << c.name << ": the dump started";
		EXPECT_EQ(listDir(dir.path()), (Names{"ROM.BIN", "cart.bin", "sim", "x.st2"})) << c.name;
		EXPECT_EQ(readBytes("ROM.BIN"), earlier) << c.name;
		EXPECT_EQ(readBytes("x.st2"), earlier) << c.name;
		struct stat st;
		ASSERT_EQ(stat(c.file, &st), 0);
		EXPECT_EQ(st.st_uid, c.fileOwner) << c.name;
	}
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
	// A name as long as the scratch directory's filesystem takes: saved, its temporary file's
	// name shortened to fit.
	const char *base = std::getenv("TMPDIR");
	const long most = pathconf(base != nullptr && *base != '\0' ? base : "/tmp", _PC_NAME_MAX);
	const std::string longest(static_cast<size_t>(most > 0 && most <= 255 ? most : 255), 'n');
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
	// ROM of its own in the second window's upper pages alone; and a copy of the first window's
	// first page at 0x0C00 with ROM of its own above it.
	const std::vector<uint8_t> upper = st2Image({{0x04, pageOf(game, 0)},
						     {0x05, pageOf(game, 1)},
						     {0x06, pageOf(game, 2)},
						     {0x07, pageOf(game, 3)},
						     {0x0D, pageOf(high, 1)},
						     {0x0F, pageOf(high, 3)}});
	const std::vector<uint8_t> mirrorBelow = st2Image({{0x04, pageOf(game, 0)},
							   {0x05, pageOf(game, 1)},
							   {0x06, pageOf(game, 2)},
							   {0x07, pageOf(game, 3)},
							   {0x0C, pageOf(game, 0)},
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
		// An emulator maps the second window only from a block at 0x0C00: every page up to the
		// last of ROM of its own goes in, as the cartridge answers there.
		{"ROM of its own at 0x0d00 and 0x0f00 alone",
		 {"--st2", "out.st2", "cart.st2"},
		 upper,
		 0,
		 {"second window 0x0c00-0x0cff: nothing (it reads 0xFF)\n",
		  "second window 0x0f00-0x0fff: ROM of its own\n",
		  "saved out.st2: a .st2 image of 8 blocks after its header\n"},
		 {4, 5, 6, 7, 0x0C, 0x0D, 0x0E, 0x0F}},
		{"a mirror at 0x0c00, ROM of its own above it",
		 {"--st2", "out.st2", "cart.st2"},
		 mirrorBelow,
		 0,
		 {"second window 0x0c00-0x0cff: a mirror of the first window\n",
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
		  "the two reads of 0x0c00-0x0fff differ at 1 of the 1024 addresses", "\n  $0c1c: 0x", "(bit D3)\n",
		  "Every difference is in data bit D3", "neither ROM.BIN nor the .st2 image was saved"},
		 {}},
		// Loads 2100 and 3124: one address in each window's second read. Both verdicts are given.
		{"a dirty contact in both windows' second reads",
		 {"--verify", "--dirty-contact", "3,2100,1024", "--st2", "out.st2", "cart.st2"},
		 grand,
		 4,
		 {"the two reads differ at 1 of the 1024 addresses",
		  "the two reads of 0x0c00-0x0fff differ at 1 of the 1024 addresses",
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
		 {"the .st2 image cart.st2 is the cartridge image cart.st2; choose another name"},
		 {}},
		{"named as the trace",
		 {"--vcd", "t.vcd", "--st2", "t.vcd", "game.bin"},
		 {},
		 2,
		 {"the .st2 image t.vcd is the trace file"},
		 {}},
		{"with no name", {"--st2=", "game.bin"}, {}, 2, {"--st2 needs a file name"}, {}},
		{"an option's word as its name",
		 {"--st2", "-x", "game.bin"},
		 {},
		 2,
		 {"--st2 needs a file name, and -x reads as an option"},
		 {}},
		{"with a name as long as the directory takes",
		 {"--st2", longest, "game.bin"},
		 {},
		 0,
		 {"saved " + longest + ": a .st2 image of 4 blocks after its header"},
		 {}},
		// ROM.BIN is a name only in the current directory.
		{"named ROM.BIN in another directory",
		 {"--st2", "sub/ROM.BIN", "game.bin"},
		 {},
		 0,
		 {"saved sub/ROM.BIN: a .st2 image of 4 blocks after its header"},
		 {},
		 [] { mkdir("sub", 0777); }},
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
		 {"the .st2 image nodir/out.st2 cannot be saved in nodir (its directory cannot be opened), so no dump "
		  "is made: "
		  "No such file or directory"},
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
		// The block count counts the header too; the format's number is 1.
		EXPECT_EQ(written[4], c.pages.size() + 1) << c.name;
		EXPECT_EQ(written[5], 1) << c.name;
		St2Blocks b = st2Blocks(written);
		EXPECT_EQ(b.pages, c.pages) << c.name;
		// Each block as the cartridge answers at its page: its own block there, else 0xFF.
		St2Blocks cart = st2Blocks(c.cartridge);
		auto answers = [&](int page) {
			for (size_t i = 0; i < cart.pages.size(); i++)
				if (cart.pages[i] == page)
					return cart.blocks[i];
			return page < 0x0C ? pageOf(game, static_cast<size_t>(page - 4))
					   : std::vector<uint8_t>(256, 0xFF);
		};
		for (size_t i = 0; i < b.pages.size(); i++)
			EXPECT_EQ(b.blocks[i], answers(b.pages[i])) << c.name << ", page " << b.pages[i];
		// Nothing else left: no temporary file beside it.
		Names left = listDir(dir.path());
		EXPECT_EQ(std::count_if(left.begin(), left.end(),
					[](const std::string &n) { return n.find("out.st2") != std::string::npos; }),
			  1)
			<< c.name;
	}
}

} // namespace

namespace
{

// Every check ROM.BIN's place has before the dump, the .st2 image's has too: a run that could not
// save it is refused before a line is driven, not after both windows are read.
TEST(WholeCartridge, AnSt2ImageThatCannotBeSavedStopsTheRunBeforeItStarts)
{
	bool root = geteuid() == 0;
	struct Case {
		const char *name;
		std::vector<std::string> args;
		std::function<void()> arrange;
		std::function<void()> child;
		std::string said;
	} cases[] = {
		{"no room for it: a file size limit below the image's",
		 {"--st2", "out.st2", "game.bin"},
		 [] {},
		 [] {
			 struct rlimit limit = {2000, 2000};
			 setrlimit(RLIMIT_FSIZE, &limit);
		 },
		 "(no room for the image there), so no dump is made: File too large"},
		{"a name longer than a directory takes",
		 {"--st2", std::string(300, 'x') + ".st2", "game.bin"},
		 [] {},
		 [] {},
		 "(the name is too long), so no dump is made: File name too long"},
		// As root, a node of its own (a regression would replace only that); as anyone else,
		// /dev/null, which they could not replace anyway.
		{"a device node",
		 {"--st2", root ? "full.st2" : "/dev/null", "game.bin"},
		 [root] {
			 if (root)
				 mknod("full.st2", S_IFCHR | 0666, makedev(1, 7));
		 },
		 [] {},
		 std::string(root ? "full.st2" : "null") + " is a character device, not a file, and saving would "
							   "replace it with one; name a file)"},
		// Root passes a directory's permissions everywhere: the run is made as another user, the
		// program beside it, where that user can reach it (the build directory may be root's alone).
		{"a directory the user cannot write",
		 {"--st2", "ro/out.st2", "game.bin"},
		 [] {
			 mkdir("ro", 0555);
			 chmod(".", 0777);
			 EXPECT_EQ(run("/bin/cp", {sim, "sim"}, ".").status, 0);
		 },
		 [root] {
			 if (root && (setgid(65534) != 0 || setuid(65534) != 0))
				 _exit(126);
		 },
		 "the .st2 image ro/out.st2 cannot be saved in ro (a file cannot be created there), so no dump is "
		 "made: "
		 "Permission denied"},
	};
	for (const Case &c : cases) {
		TempDir dir;
		writeBytes("game.bin", game);
		writeBytes("ROM.BIN", older);
		chmod("ROM.BIN", 0666);
		c.arrange();
		Names before = listDir(dir.path());
		Result r = run(exists("sim") ? "./sim" : sim, c.args, dir.path(), [&c] {
			alarm(60);
			c.child();
		});
		EXPECT_EQ(r.status, 1) << c.name << "\n" << r.err;
		EXPECT_NE(r.err.find(c.said), std::string::npos) << c.name << ": no '" << c.said << "' in\n" << r.err;
		EXPECT_EQ(r.out, "") << c.name << ": the dump started";
		EXPECT_EQ(readBytes("ROM.BIN"), older) << c.name;
		EXPECT_EQ(listDir(dir.path()), before) << c.name;
		if (root && std::string(c.name) == "a device node") {
			EXPECT_EQ(fileType("full.st2"), S_IFCHR) << c.name;
		}
	}
}

} // namespace
