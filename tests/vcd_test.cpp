// SPDX-License-Identifier: GPL-2.0-or-later
// The simulator's signal trace, end to end: a valid VCD whose lines, decoded from the line map,
// give back the cartridge.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <sys/stat.h>

#include "port.h"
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

// The trace's lines after each stamp, as the line map packs them (DATAIN apart).
std::vector<LineState> states(const Trace &t)
{
	std::map<std::string, int> line = t.initial;
	std::vector<LineState> list;
	for (const auto &[time, changes] : t.steps) {
		for (const auto &[name, value] : changes) {
			EXPECT_NE(line[name], value) << name << " at " << time << ": only changes are written";
			line[name] = value;
		}
		LineState now = {0, line["DATAIN"]};
		for (int bit = 0; bit < LINECOUNT - 1; bit++)
			if (line[LINENAMES[bit]])
				now.lines = static_cast<uint8_t>(now.lines | 1 << bit);
		list.push_back(now);
	}
	return list;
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
	EXPECT_EQ(names, std::vector<std::string>(LINENAMES, LINENAMES + LINECOUNT));
	EXPECT_EQ(t.initial.size(), size_t{LINECOUNT});

	std::vector<std::pair<unsigned, int>> reads = decodeLines(states(t), 0).reads;
	ASSERT_EQ(reads.size(), 1024u);
	for (unsigned k = 0; k < 1024; k++) {
		ASSERT_EQ(reads[k].first, 0x0400 + k);
		ASSERT_EQ(reads[k].second, cart[k]) << std::hex << "address " << 0x0400 + k;
	}
}

// A verified dump with a dirty contact: the trace holds both reads, each byte as it was read, the
// misread ones among them (data bit 1 on the 11th load and every 300th after it).
TEST(Trace, ShowsBothReadsOfAVerifiedDumpAsTheyHappened)
{
	TempDir dir;
	std::vector<uint8_t> cart = randomImage(52);
	writeBytes("cart.bin", cart);
	Result r = run(SIM_PATH, {"--verify", "--dirty-contact", "1,10,300", "--vcd", "trace.vcd", "cart.bin"},
		       dir.path());
	ASSERT_EQ(r.status, 4) << r.err;
	std::vector<std::pair<unsigned, int>> reads = decodeLines(states(parse(readText("trace.vcd"))), 0).reads;
	ASSERT_EQ(reads.size(), 2048u);
	for (unsigned load = 0; load < 2048; load++) {
		unsigned k = load % 1024;
		int misread = load >= 10 && (load - 10) % 300 == 0 ? 0x02 : 0;
		ASSERT_EQ(reads[load].first, 0x0400 + k) << "load " << load;
		ASSERT_EQ(reads[load].second, cart[k] ^ misread) << std::hex << "load " << load;
	}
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
