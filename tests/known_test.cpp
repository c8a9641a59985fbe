// SPDX-License-Identifier: GPL-2.0-or-later
// Holding a dump against the known ROMs: a table of generated images against a fixture table
// whose hashes are worked out here from their bytes, and the built-in table against its data file.
#include <gtest/gtest.h>

#include <fstream>
#include <nettle/sha1.h>
#include <sstream>
#include <zlib.h>

#include "image.h"
#include "known.h"
#include "st2.h"
#include "testutil.h"

namespace
{

// The dump the steps after the reads are handed.
DUMPED dumped;

uint32_t crcOf(const std::vector<uint8_t> &bytes)
{
	return static_cast<uint32_t>(crc32(0L, bytes.data(), static_cast<uInt>(bytes.size())));
}

std::string shaOf(const std::vector<uint8_t> &bytes)
{
	sha1_ctx context;
	uint8_t digest[SHA1_DIGEST_SIZE];
	sha1_init(&context);
	sha1_update(&context, bytes.size(), bytes.data());
	sha1_digest(&context, sizeof digest, digest);
	char hex[41];
	for (size_t i = 0; i < sizeof digest; i++)
		std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
	return hex;
}

std::vector<uint8_t> part(const std::vector<uint8_t> &bytes, size_t from, size_t size)
{
	return {bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(from + size)};
}

std::vector<uint8_t> joined(std::vector<uint8_t> low, const std::vector<uint8_t> &high)
{
	low.insert(low.end(), high.begin(), high.end());
	return low;
}

// The fixture ROMs: a 512-byte one, a 1 KiB one, and a 1 KiB one with a second chip at 0x0C00.
const std::vector<uint8_t> small = randomImage(81, 512);
const std::vector<uint8_t> large = randomImage(82, 1024);
const std::vector<uint8_t> pack = randomImage(83, 1024);
const std::vector<uint8_t> packHigh = randomImage(84, 1024);
// An image that only one row of the table matches by CRC32, and that row has another SHA-1.
const std::vector<uint8_t> colliding = randomImage(87, 1024);

struct Fixture {
	std::vector<std::string> texts; // keeps the SHA-1 strings alive for the table
	std::vector<KNOWNROM> table;
	Fixture()
	{
		texts.reserve(6);
		add("small", "Small Game", 512, 0x0400, small, false);
		add("large", "Large Game", 1024, 0x0400, large, false);
		add("pack", "Game Pack", 1024, 0x0400, pack, false);
		add("pack", "Game Pack (second ROM)", 1024, 0x0C00, packHigh, false);
		// The CRC32 of the colliding image, another SHA-1: a CRC32 alone must not name it.
		add("crconly", "Colliding Game", 1024, 0x0400, colliding, true);
	}
	void add(const char *id, const char *title, uint16_t size, uint16_t load, const std::vector<uint8_t> &rom,
		 bool wrongSha)
	{
		texts.push_back(wrongSha ? std::string(40, '0') : shaOf(rom));
		table.push_back({id, title, "Maker", 1978, "X-1", load, size, crcOf(rom), texts.back().c_str()});
	}
};

struct KnownCase {
	const char *name;
	std::vector<uint8_t> image;
	const char *found; // title, or nullptr
	const char *said;  // words of the cartridge line
};

TEST(Known, NamesTheRomByCrcAndShaAndSaysWhatTheUpperHalfHolds)
{
	Fixture fixture;
	std::vector<uint8_t> other = joined(small, randomImage(85, 512));
	std::vector<uint8_t> nearLarge = large;
	nearLarge[1023] ^= 1;
	std::vector<uint8_t> nearCopy = joined(small, small);
	nearCopy[700] ^= 0x20;
	std::vector<uint8_t> nearCopyAtTheEnd = joined(small, small);
	nearCopyAtTheEnd[1023] ^= 0x01;
	const KnownCase cases[] = {
		{"512-byte ROM, upper half blank", joined(small, std::vector<uint8_t>(512, 0xFF)), "Small Game",
		 "a known good 512-byte ROM in the first half; the upper half holds all 0xFF"},
		{"512-byte ROM, upper half mirrored", joined(small, small), "Small Game", "a copy of the lower half"},
		{"512-byte ROM, upper half other", other, "Small Game", "worth a second look"},
		{"512-byte ROM, upper half a copy but for one byte", nearCopy, "Small Game",
		 "the upper half holds other data, worth a second look"},
		{"512-byte ROM, upper half a copy but for its last byte", nearCopyAtTheEnd, "Small Game",
		 "the upper half holds other data, worth a second look"},
		{"512-byte ROM, upper half all 0x00", joined(small, std::vector<uint8_t>(512, 0x00)), "Small Game",
		 "the upper half holds other data, worth a second look"},
		{"1 KiB ROM", large, "Large Game", "Large Game (Maker, 1978, X-1), a known good 1024-byte ROM\n"},
		{"1 KiB ROM with a second chip", pack, "Game Pack",
		 "a known good 1024-byte ROM; its second ROM, at 0x0c00, is not part of this dump: dump again with "
		 "--st2 FILE for the whole cartridge"},
		{"the second chip itself is never in a dump", packHigh, nullptr, "matches no known cartridge ROM"},
		{"one bit off a 1 KiB ROM", nearLarge, nullptr, "matches no known cartridge ROM"},
		{"the CRC32 of a known ROM, not its SHA-1", colliding, nullptr, "matches no known cartridge ROM"},
		{"unknown", randomImage(86), nullptr, "read once, it is unverified: dump it again with --verify"},
	};
	for (const KnownCase &c : cases) {
		testing::internal::CaptureStderr();
		REPORTKNOWN(c.image.data(), fixture.table.data(), fixture.table.size(), true);
		std::string err = testing::internal::GetCapturedStderr();
		EXPECT_NE(err.find(c.said), std::string::npos) << c.name << ":\n" << err;
		std::string named =
			c.found ? "cartridge: " + std::string(c.found) + " (" : "matches no known cartridge ROM";
		EXPECT_NE(err.find(named), std::string::npos) << c.name << ":\n" << err;
		char hashes[400];
		std::snprintf(hashes, sizeof hashes,
			      "studio2dump: CRC32 of all 1024 bytes:      %08x\n"
			      "studio2dump: SHA-1 of all 1024 bytes:      %s\n"
			      "studio2dump: CRC32 of the first 512 bytes: %08x\n"
			      "studio2dump: SHA-1 of the first 512 bytes: %s\n",
			      crcOf(c.image), shaOf(c.image).c_str(), crcOf(part(c.image, 0, 512)),
			      shaOf(part(c.image, 0, 512)).c_str());
		EXPECT_EQ(err.substr(0, std::string(hashes).size()), hashes) << c.name;
		EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 5) << c.name << ":\n" << err;
	}
	// The CRC32-only row is there and would match by CRC32: only its SHA-1 keeps it out.
	EXPECT_EQ(fixture.table[4].CRC32, crcOf(colliding));
}

TEST(Known, NoAdviceToCompareDumpsWhereItCannotHelp)
{
	// A blank image, or one that was not saved: the report names the case, and advises nothing.
	Fixture fixture;
	for (const std::vector<uint8_t> &image : {randomImage(86), joined(small, randomImage(85, 512))}) {
		testing::internal::CaptureStderr();
		REPORTKNOWN(image.data(), fixture.table.data(), fixture.table.size(), false);
		std::string err = testing::internal::GetCapturedStderr();
		EXPECT_NE(err.find("studio2dump: cartridge: "), std::string::npos) << err;
		EXPECT_EQ(err.find("compare"), std::string::npos) << err;
	}
}

TEST(Known, TheRunSaysWhatItsHashesAreOf)
{
	// Saved: the hashes are those of ROM.BIN, said plainly; not saved: said to be of the dump just
	// read, first; the demo: no real ROM, named as such, and nothing to compare.
	struct {
		bool saved, demo;
		const char *first, *last;
	} cases[] = {
		{true, false, "CRC32 of all 1024 bytes", "cartridge: "},
		{false, false,
		 "the hashes below are of the dump just read, which was not saved: ROM.BIN holds what it held "
		 "before",
		 "cartridge: "},
		{true, true, "CRC32 of all 1024 bytes", "cartridge: the simulator's built-in demo cartridge"},
	};
	std::vector<uint8_t> image = randomImage(87);
	std::copy(image.begin(), image.end(), dumped.ROM);
	for (const auto &c : cases) {
		testing::internal::CaptureStderr();
		IDENTIFY(dumped, c.saved, false, c.demo);
		std::string err = testing::internal::GetCapturedStderr();
		EXPECT_EQ(err.find(std::string("studio2dump: ") + c.first), 0u) << err;
		EXPECT_NE(err.rfind(std::string("studio2dump: ") + c.last), std::string::npos) << err;
		EXPECT_EQ(err.find("compare") == std::string::npos, !c.saved || c.demo) << err;
	}
}

// A verified dump: the second read held against the first. FLIP changes the second read.
struct VerifyCase {
	const char *name;
	std::vector<uint8_t> first;
	std::function<void(std::vector<uint8_t> &again)> flip;
	bool trusted;
	std::vector<std::string> said; // words on stderr
};

TEST(Verify, TheTwoReadsHeldAgainstEachOther)
{
	Fixture fixture;
	const std::vector<uint8_t> unknown = randomImage(88);
	const std::vector<uint8_t> smallCart = joined(small, std::vector<uint8_t>(512, 0xFF));
	const VerifyCase cases[] = {
		{"the same twice", unknown, [](auto &) {}, true, {"studio2dump: read twice: all 1024 bytes agree\n"}},
		{"one bit flipped",
		 unknown,
		 [](auto &a) { a[0x155] ^= 0x10; },
		 false,
		 {"the two reads differ at 1 of the 1024 addresses: the dump cannot be trusted, and was not saved",
		  "  $0555: 0x" /* the values follow */, "(bit D4)\n",
		  "Every difference is in data bit D4: one contact", "clean the cartridge's contacts"}},
		{"two bits of one byte, another bit elsewhere",
		 unknown,
		 [](auto &a) {
			 a[0] ^= 0x41;
			 a[1023] ^= 0x02;
		 },
		 false,
		 {"differ at 2 of the 1024", "  $0400: ", "(bits D0 D6)\n", "  $07ff: ", "(bit D1)\n",
		  "The bits that changed: D0 D1 D6."}},
		{"forty addresses: the first 32 named, the rest counted",
		 unknown,
		 [](auto &a) {
			 for (size_t k = 0; k < 40; k++)
				 a[k * 20] ^= 0x80;
		 },
		 false,
		 {"differ at 40 of the 1024", "  $066c: ", "  and 8 more\n"}},
		{"a known 512-byte ROM, the upper half floating",
		 smallCart,
		 [](auto &a) {
			 for (size_t k = 512; k < 1024; k += 3)
				 a[k] ^= 0x5A;
		 },
		 true,
		 {"read twice: the 512 bytes of Small Game's ROM agree; 171 bytes of 0x0600-0x07ff differ, which is "
		  "not "
		  "the cartridge's ROM (nothing drives it there, so it may float): the dump is good"}},
		{"a known 512-byte ROM, a difference in its own half too",
		 smallCart,
		 [](auto &a) {
			 a[0x700 - 0x400] ^= 1;
			 a[0x1FF] ^= 1;
		 },
		 false,
		 {"differ at 2 of the 1024", "  $05ff: "}},
		{"an unknown first half, only the upper half differing",
		 unknown,
		 [](auto &a) { a[0x300] ^= 4; },
		 false,
		 {"differ at 1 of the 1024", "  $0700: "}},
	};
	for (const VerifyCase &c : cases) {
		std::copy(c.first.begin(), c.first.end(), dumped.ROM);
		std::vector<uint8_t> again = c.first;
		c.flip(again);
		std::copy(again.begin(), again.end(), dumped.ROMAGAIN);
		testing::internal::CaptureStderr();
		bool trusted = READSAGREE(dumped, fixture.table.data(), fixture.table.size());
		std::string err = testing::internal::GetCapturedStderr();
		EXPECT_EQ(trusted, c.trusted) << c.name << ":\n" << err;
		for (const std::string &words : c.said)
			EXPECT_NE(err.find(words), std::string::npos) << c.name << ": no '" << words << "' in\n" << err;
	}
}

// Read once, a dump no list knows is unverified, and the report says how to verify it; read twice
// alike, it is not advised again.
TEST(Verify, AnUnknownDumpReadOnceIsCalledUnverified)
{
	std::vector<uint8_t> image = randomImage(89);
	std::copy(image.begin(), image.end(), dumped.ROM);
	for (bool verified : {false, true}) {
		testing::internal::CaptureStderr();
		IDENTIFY(dumped, true, false, false, verified);
		std::string err = testing::internal::GetCapturedStderr();
		EXPECT_EQ(err.find("read once, it is unverified: dump it again with --verify") != std::string::npos,
			  !verified)
			<< err;
	}
}

// The ROM a reference is meant to hold is Tennis/Squash's, and a ROM is known by its size and both
// hashes: a byte changed, or one too few, is another ROM.
TEST(Known, AReferenceIsHeldAgainstTheRomItIsMeantToBe)
{
	const KNOWNROM *meant = REFERENCEROM();
	ASSERT_NE(meant, nullptr);
	EXPECT_STREQ(meant->ID, "tennis");
	EXPECT_EQ(meant->SIZE, 512);
	Fixture f;
	const KNOWNROM &rom = f.table[0]; // the 512-byte fixture
	EXPECT_TRUE(ISROM(small.data(), small.size(), rom));
	std::vector<uint8_t> changed = small;
	changed[200] ^= 0x01;
	EXPECT_FALSE(ISROM(changed.data(), changed.size(), rom));
	EXPECT_FALSE(ISROM(small.data(), small.size() - 1, rom));
	EXPECT_FALSE(ISROM(small.data(), small.size(), f.table[4])) << "a CRC32 alone names nothing";
}

// What a line at fault does to every byte the ROM gives, the same way on each read.
std::vector<uint8_t> through(const std::vector<uint8_t> &rom, const std::function<unsigned(unsigned)> &address,
			     uint8_t andMask = 0xFF, uint8_t orMask = 0)
{
	std::vector<uint8_t> dump(1024);
	for (unsigned k = 0; k < 1024; k++)
		dump[k] = static_cast<uint8_t>((rom[address(k) & 0x3FF] & andMask) | orMask);
	return dump;
}

struct FaultCase {
	const char *name;
	std::vector<uint8_t> image;
	std::string found; // each fault as KIND LINE OTHER, "" for none
};

std::string faultsOf(const std::vector<uint8_t> &image)
{
	LINEFAULT found[16];
	int count = FINDFAULTS(image.data(), found, 16);
	std::string text;
	for (int i = 0; i < count; i++)
		text += (text.empty() ? "" : " ") + std::string(1, found[i].KIND) + std::to_string(found[i].LINE) +
			std::to_string(found[i].OTHER);
	return text;
}

TEST(Faults, ThatRepeatAreFoundFromTheDumpsStructure)
{
	const std::vector<uint8_t> rom = randomImage(91);
	auto same = [](unsigned k) { return k; };
	// Code in the first 300 bytes, unprogrammed 0xFF after: the filler is alike everywhere.
	std::vector<uint8_t> filled = rom;
	std::fill(filled.begin() + 300, filled.end(), 0xFF);
	std::vector<uint8_t> halfBlank = rom;
	std::fill(halfBlank.begin() + 512, halfBlank.end(), 0xFF);
	const FaultCase cases[] = {
		{"a clean ROM", rom, ""},
		{"a ROM mostly filler", filled, ""},
		{"a 512-byte ROM, nothing above it", halfBlank, ""},
		{"a 512-byte ROM mirrored above it", through(rom, [](unsigned k) { return k & 0x1FF; }), ""},
		{"a 512-byte ROM mirrored above it but for the last byte",
		 [&rom] {
			 std::vector<uint8_t> image = through(rom, [](unsigned k) { return k & 0x1FF; });
			 image[1023] ^= 0x01;
			 return image;
		 }(),
		 ""},
		{"blank: said as blank, not as lines", std::vector<uint8_t>(1024, 0x00), ""},
		{"data bit 3 stuck low", through(rom, same, 0xF7), "D30"},
		{"data bits 0 and 7 stuck high", through(rom, same, 0xFF, 0x81), "D01 D71"},
		{"address bit 0 stuck low", through(rom, [](unsigned k) { return k & ~1u; }), "A00"},
		{"address bit 5 stuck high", through(rom, [](unsigned k) { return k | 0x20; }), "A50"},
		// The half-size ROM's mirror in A9 hides no fault below it.
		{"address bit 4 stuck, in a mirrored 512-byte ROM", through(rom, [](unsigned k) { return k & 0x1EF; }),
		 "A40"},
		{"address bit 8 alone", through(rom, [](unsigned k) { return k & ~0x100u; }), "A80"},
		// Shorts as a wired AND, a wired OR, and one line driving the other.
		{"A2 and A6 shorted low", through(rom, [](unsigned k) { return (k & 0x44) == 0x44 ? k : k & ~0x44u; }),
		 "S26"},
		{"A1 and A7 shorted high", through(rom, [](unsigned k) { return (k & 0x82) != 0 ? k | 0x82 : k; }),
		 "S17"},
		// Driven by another line, A3 itself reaches the ROM no more than an open one.
		{"A3 driven by A8", through(rom, [](unsigned k) { return (k & ~0x08u) | ((k >> 5) & 0x08); }), "A30"},
		{"repeats every 64 bytes", through(rom, [](unsigned k) { return k & 0x3F; }), "R60"},
		{"repeats every 256 bytes", through(rom, [](unsigned k) { return k & 0xFF; }), "R80"},
		{"repeats every 16 bytes, and a data line stuck",
		 through(
			 rom, [](unsigned k) { return k & 15; }, 0xBF),
		 "D60 R40"},
	};
	for (const FaultCase &c : cases)
		EXPECT_EQ(faultsOf(c.image), c.found) << c.name;
	// A random image never shows one, whatever its seed.
	for (unsigned seed = 100; seed < 150; seed++)
		EXPECT_EQ(faultsOf(randomImage(seed)), "") << "seed " << seed;
}

// A known good ROM is exempt, whatever its structure: it is what the cartridge holds.
TEST(Faults, AKnownGoodRomIsExempt)
{
	std::vector<uint8_t> odd(1024);
	for (size_t k = 0; k < odd.size(); k++)
		odd[k] = static_cast<uint8_t>(k * 37 & 0x7F); // D7 never set, and it repeats every 128 bytes
	ASSERT_EQ(faultsOf(odd), "D70 R70");
	std::copy(odd.begin(), odd.end(), dumped.ROM);
	Fixture fixture;
	testing::internal::CaptureStderr();
	EXPECT_TRUE(CHECKFAULTS(dumped, true, fixture.table.data(), fixture.table.size()));
	std::string err = testing::internal::GetCapturedStderr();
	EXPECT_NE(err.find("  data bit D7 reads 0 at every address"), std::string::npos) << err;
	EXPECT_NE(err.find("reading twice cannot catch such a fault"), std::string::npos) << err;
	fixture.add("odd", "Odd Game", 1024, 0x0400, odd, false);
	testing::internal::CaptureStderr();
	EXPECT_FALSE(CHECKFAULTS(dumped, true, fixture.table.data(), fixture.table.size()));
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The second window of a cartridge known to have a second ROM is held against it, and the .st2
// image names the cartridge.
TEST(Known, TheSecondRomOfAKnownCartridge)
{
	Fixture fixture;
	std::copy(pack.begin(), pack.end(), dumped.ROM);
	std::vector<uint8_t> image(ST2MOST);
	size_t size = 0;
	for (bool good : {true, false}) {
		std::vector<uint8_t> high = packHigh;
		if (!good)
			high[700] ^= 0x10;
		std::copy(high.begin(), high.end(), dumped.HIGH);
		testing::internal::CaptureStderr();
		size = MAKEST2(dumped, image.data(), fixture.table.data(), fixture.table.size());
		std::string err = testing::internal::GetCapturedStderr();
		EXPECT_NE(err.find(std::string("second window: ") + (good ? "holds" : "does not hold") +
				   " the known good dump of Game Pack (second ROM)\n"),
			  std::string::npos)
			<< err;
	}
	ASSERT_EQ(size, 9u * 256);
	EXPECT_STREQ(reinterpret_cast<const char *>(image.data() + 16), "X-1");
	EXPECT_STREQ(reinterpret_cast<const char *>(image.data() + 32), "Game Pack");
	EXPECT_EQ(image[4], 9);
	// A known cartridge with no second ROM and nothing in its second window: nothing to hold it
	// against, and nothing said of it.
	std::copy(large.begin(), large.end(), dumped.ROM);
	std::fill(dumped.HIGH, dumped.HIGH + ROMSIZE, 0xFF);
	testing::internal::CaptureStderr();
	EXPECT_EQ(MAKEST2(dumped, image.data(), fixture.table.data(), fixture.table.size()), 5u * 256);
	std::string err = testing::internal::GetCapturedStderr();
	EXPECT_EQ(err.find("second window: "), std::string::npos) << err;
	EXPECT_STREQ(reinterpret_cast<const char *>(image.data() + 32), "Large Game");
	testing::internal::CaptureStderr();
	REPORTKNOWN(pack.data(), fixture.table.data(), fixture.table.size(), false, true);
	EXPECT_NE(testing::internal::GetCapturedStderr().find("its second ROM, at 0x0c00, was read for the .st2 image"),
		  std::string::npos);
}

TEST(Known, TheBuiltInTableHoldsEveryRowOfTheDataFile)
{
	std::ifstream in(KNOWN_DATA);
	ASSERT_TRUE(in) << KNOWN_DATA;
	std::string line;
	size_t row = 0;
	while (std::getline(in, line)) {
		if (line.empty() || line[0] == '#' || line.rfind("id\t", 0) == 0)
			continue;
		std::vector<std::string> f;
		std::istringstream fields(line);
		for (std::string field; std::getline(fields, field, '\t');)
			f.push_back(field);
		ASSERT_EQ(f.size(), 9u) << line;
		ASSERT_LT(row, KNOWNCOUNT) << line;
		const KNOWNROM &k = KNOWNROMS[row++];
		EXPECT_EQ(k.ID, f[0]);
		EXPECT_EQ(k.TITLE, f[1]);
		EXPECT_EQ(k.PUBLISHER, f[2]);
		EXPECT_EQ(k.YEAR, std::stoi(f[3]));
		EXPECT_EQ(k.SERIAL, f[4]);
		EXPECT_EQ(k.LOAD, std::stoul(f[5], nullptr, 16));
		EXPECT_EQ(k.SIZE, std::stoul(f[6]));
		EXPECT_EQ(k.CRC32, std::stoul(f[7], nullptr, 16));
		EXPECT_EQ(k.SHA1, f[8]);
	}
	EXPECT_EQ(row, KNOWNCOUNT);
}

// A page of the second window is a mirror, or nothing, only when every one of its bytes says so:
// one byte apart, first or last, is ROM of its own.
TEST(St2, APageIsAMirrorOrNothingOnlyWhenWhole)
{
	const std::vector<uint8_t> low = randomImage(95);
	std::vector<uint8_t> high = low;
	EXPECT_EQ(PAGEHOLDS(low.data(), high.data(), 1), PAGEMIRROR);
	for (size_t at : {size_t{256}, size_t{511}}) {
		std::vector<uint8_t> apart = low;
		apart[at] ^= 0x01;
		EXPECT_EQ(PAGEHOLDS(low.data(), apart.data(), 1), PAGEROM) << at;
		std::vector<uint8_t> blank(1024, 0xFF);
		blank[at] = 0xFE;
		EXPECT_EQ(PAGEHOLDS(low.data(), blank.data(), 1), PAGEROM) << at;
	}
	std::vector<uint8_t> blank(1024, 0xFF);
	EXPECT_EQ(PAGEHOLDS(low.data(), blank.data(), 1), PAGENOTHING);
}

} // namespace
