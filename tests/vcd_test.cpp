// The simulator's signal trace, end to end: a valid VCD whose lines, decoded by a model of
// the adapter written here from the line map, give back the cartridge.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <sys/stat.h>

#include "testutil.h"

namespace
{

struct Trace {
	std::string timescale;
	std::map<char, std::string> names;                                  // identifier -> line name
	std::map<std::string, int> initial;                                 // line name -> value under $dumpvars
	std::vector<std::pair<uint64_t, std::map<std::string, int>>> steps; // time -> changes
};

// Reads the VCD, failing the test on anything malformed.
Trace parse(const std::string &text)
{
	Trace t;
	std::istringstream in(text);
	std::string word;
	bool definitions = true, dumpvars = false;
	while (in >> word) {
		if (definitions) {
			if (word == "$timescale") {
				std::string unit;
				while (in >> unit && unit != "$end")
					t.timescale += (t.timescale.empty() ? "" : " ") + unit;
			} else if (word == "$var") {
				std::string type, width, id, name, end;
				in >> type >> width >> id >> name >> end;
				EXPECT_EQ(type, "wire");
				EXPECT_EQ(width, "1");
				EXPECT_EQ(id.size(), 1u);
				EXPECT_EQ(end, "$end");
				t.names[id[0]] = name;
			} else if (word == "$enddefinitions") {
				in >> word;
				EXPECT_EQ(word, "$end");
				definitions = false;
			}
			continue;
		}
		if (word == "$dumpvars") {
			dumpvars = true;
		} else if (word == "$end") {
			dumpvars = false;
		} else if (word[0] == '#') {
			uint64_t time = std::stoull(word.substr(1));
			if (!t.steps.empty()) {
				EXPECT_GT(time, t.steps.back().first) << "times must rise";
			}
			t.steps.push_back({time, {}});
		} else {
			EXPECT_EQ(word.size(), 2u) << word;
			EXPECT_TRUE(word[0] == '0' || word[0] == '1') << word;
			EXPECT_EQ(t.names.count(word[1]), 1u) << word;
			const std::string &name = t.names[word[1]];
			if (dumpvars)
				t.initial[name] = word[0] - '0';
			else if (!t.steps.empty())
				t.steps.back().second[name] = word[0] - '0';
		}
	}
	return t;
}

// The adapter as the trace shows it: ADDRDATA shifted in at each rising ADDRCLOCK, the high
// byte latched by HIGHLATCH, a byte loaded by DATALOAD falling, and DATAIN sampled as each
// DATACLOCK rises. Returns address -> byte for every complete read.
std::map<unsigned, int> decode(const Trace &t)
{
	std::map<std::string, int> line = t.initial;
	std::map<unsigned, int> bytes;
	unsigned shift = 0, high = 0, address = 0;
	int bits = -1, byte = 0;
	for (const auto &[time, changes] : t.steps) {
		std::map<std::string, int> before = line;
		for (const auto &[name, value] : changes) {
			EXPECT_NE(before[name], value) << name << " at " << time << ": only changes are written";
			line[name] = value;
		}
		auto rose = [&](const char *n) { return !before[n] && line[n]; };
		if (rose("ADDRCLOCK"))
			shift = (shift << 1 | static_cast<unsigned>(line["ADDRDATA"])) & 0xFF;
		if (rose("HIGHLATCH"))
			high = shift;
		if (before["DATALOAD"] && !line["DATALOAD"]) {
			address = high << 8 | shift;
			bits = 0;
			byte = 0;
		}
		if (rose("DATACLOCK") && bits >= 0 && bits < 8) {
			byte = byte << 1 | before["DATAIN"];
			if (++bits == 8)
				bytes[address] = byte;
		}
	}
	return bytes;
}

TEST(Trace, DecodesBackToTheCartridge)
{
	TempDir dir;
	std::vector<uint8_t> cart = randomImage(51);
	writeBytes("cart.bin", cart);
	Result r = run(SIM_PATH, {"--vcd", "trace.vcd", "cart.bin"}, dir.path());
	ASSERT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(r.out, dumpOutput(false));

	Trace t = parse(readText("trace.vcd"));
	EXPECT_EQ(t.timescale, "1 ns");
	std::vector<std::string> names;
	for (const auto &[id, name] : t.names)
		names.push_back(name);
	EXPECT_EQ(names, (std::vector<std::string>{"ADDRDATA", "ADDRCLOCK", "DATACLOCK", "DATALOAD", "ADDRPHASE",
						   "HIGHLATCH", "DATAIN"}));
	EXPECT_EQ(t.initial.size(), 7u);

	std::map<unsigned, int> bytes = decode(t);
	ASSERT_EQ(bytes.size(), 1024u);
	for (unsigned k = 0; k < 1024; k++)
		ASSERT_EQ(bytes[0x0400 + k], cart[k]) << std::hex << "address " << 0x0400 + k;
}

TEST(Trace, AnUnwritableTraceStopsTheRunBeforeItStarts)
{
	TempDir dir;
	mkdir("trace.vcd", 0755);
	Result r = run(SIM_PATH, {"--vcd=trace.vcd"}, dir.path());
	EXPECT_EQ(r.status, 2);
	EXPECT_NE(r.err.find("cannot create the trace file trace.vcd: Is a directory"), std::string::npos) << r.err;
	EXPECT_EQ(r.out, "");
	EXPECT_FALSE(exists("ROM.BIN"));
}

} // namespace
