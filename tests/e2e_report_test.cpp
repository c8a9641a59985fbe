// SPDX-License-Identifier: GPL-2.0-or-later
// The run's report (--report FILE) end to end: what it holds after a good dump, after reads that
// differ and after a port that could not be had; the names it refuses; and its file saved as
// ROM.BIN is, whole, in place of an earlier one, never in place of what is not the tool's.
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <linux/capability.h>
#include <nettle/md5.h>
#include <nettle/sha1.h>
#include <nettle/sha2.h>
#include <regex>
#include <sstream>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include "e2e.h"
#include "testutil.h"

namespace
{

std::string reportHex(const uint8_t *digest, size_t size)
{
	std::string text;
	char two[3];
	for (size_t i = 0; i < size; i++) {
		std::snprintf(two, sizeof two, "%02x", digest[i]);
		text += two;
	}
	return text;
}

// The hash lines the report gives a window of BYTES, worked out here from the libraries' own calls.
std::string reportHashes(const std::vector<uint8_t> &bytes)
{
	char crc[16];
	std::snprintf(crc, sizeof crc, "%08lx",
		      crc32(crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size())));
	uint8_t digest[SHA256_DIGEST_SIZE];
	md5_ctx md5;
	md5_init(&md5);
	md5_update(&md5, bytes.size(), bytes.data());
	md5_digest(&md5, MD5_DIGEST_SIZE, digest);
	std::string md5hex = reportHex(digest, MD5_DIGEST_SIZE);
	sha1_ctx sha1;
	sha1_init(&sha1);
	sha1_update(&sha1, bytes.size(), bytes.data());
	sha1_digest(&sha1, SHA1_DIGEST_SIZE, digest);
	std::string sha1hex = reportHex(digest, SHA1_DIGEST_SIZE);
	sha256_ctx sha256;
	sha256_init(&sha256);
	sha256_update(&sha256, bytes.size(), bytes.data());
	sha256_digest(&sha256, SHA256_DIGEST_SIZE, digest);
	return std::string("  CRC32:   ") + crc + "\n  MD5:     " + md5hex + "\n  SHA-1:   " + sha1hex +
	       "\n  SHA-256: " + reportHex(digest, SHA256_DIGEST_SIZE) + "\n";
}

std::string reportCrc(const std::vector<uint8_t> &bytes)
{
	char crc[16];
	std::snprintf(crc, sizeof crc, "%08lx",
		      crc32(crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size())));
	return crc;
}

// Every line said on stderr is in the report's messages, in order, each indented by two spaces.
void expectReportMessages(const std::string &report, const std::string &err, const std::string &name)
{
	size_t at = report.find("messages, as on standard error:\n");
	ASSERT_NE(at, std::string::npos) << name << "\n" << report;
	std::string indented;
	std::istringstream lines(err);
	for (std::string line; std::getline(lines, line);)
		indented += "  " + line + "\n";
	EXPECT_EQ(report.compare(at + 32, indented.size(), indented), 0) << name << "\n" << report << "\n" << err;
}

TEST(Report, WhatAGoodDumpsReportHolds)
{
	TempDir dir;
	writeBytes("game.bin", game);
	Result r = run(sim, {"--report", "dump.txt", "game.bin"}, dir.path());
	ASSERT_EQ(r.status, 0) << r.err;
	std::string report = readText("dump.txt");
	EXPECT_EQ(report.rfind("studio2dump report: the dump of an RCA Studio II cartridge\n"
			       "program: studio2dump-sim " VERSION " (",
			       0),
		  0u)
		<< report;
	EXPECT_TRUE(
		std::regex_search(report, std::regex("\ndate: 20[0-9]{2}-[01][0-9]-[0-3][0-9]T[0-2][0-9]:[0-5][0-9]:"
						     "[0-6][0-9]Z\n")))
		<< report;
	EXPECT_NE(report.find("\ncommand: studio2dump-sim --report dump.txt game.bin\n"), std::string::npos) << report;
	EXPECT_NE(report.find("\nhost:\n  Delay factor = "), std::string::npos) << report;
	EXPECT_NE(report.find("\nresult: saved ROM.BIN (status 0)\n"), std::string::npos) << report;
	EXPECT_NE(report.find("\nreads: each window once, not compared\n"), std::string::npos) << report;
	EXPECT_NE(report.find("\nwindow 0x0400-0x07ff: 1024 bytes, saved as ROM.BIN\n" + reportHashes(game)),
		  std::string::npos)
		<< report;
	EXPECT_NE(report.find("\ncartridge: none known: the dump matches no known cartridge ROM\n"), std::string::npos)
		<< report;
	EXPECT_NE(report.find("\nfaults: none found\n"), std::string::npos) << report;
	expectReportMessages(report, r.err, "a good dump");
	EXPECT_NE(report.find("\t\t\t\t<rom name=\"ROM.BIN\" size=\"0x400\" crc=\"" + reportCrc(game) + "\" sha1=\""),
		  std::string::npos)
		<< report;
	EXPECT_EQ(readBytes("ROM.BIN"), game);
	EXPECT_EQ(listDir(dir.path()), (Names{"ROM.BIN", "dump.txt", "game.bin"}));
}

// Reads that differ: the report says the run failed and why, gives the hashes of what was read,
// not saved, and no MAME lines for an image that is not there. With --st2 the second window too.
TEST(Report, ADumpThatFailedIsReportedWithWhy)
{
	TempDir dir;
	writeBytes("game.bin", game);
	writeBytes("ROM.BIN", older);
	Result r = run(
		sim, {"--verify", "--dirty-contact", "2,2100,0", "--report", "dump.txt", "--st2", "x.st2", "game.bin"},
		dir.path());
	ASSERT_EQ(r.status, 4) << r.err;
	std::string report = readText("dump.txt");
	EXPECT_NE(report.find(
			  "\nresult: failed (status 4), nothing saved: any earlier ROM.BIN is kept as it was: the two "
			  "reads differ at 1 of the 1024 addresses"),
		  std::string::npos)
		<< report;
	EXPECT_NE(report.find("\nreads: each window twice, compared: they differ\n"), std::string::npos) << report;
	EXPECT_NE(report.find("\nwindow 0x0400-0x07ff: 1024 bytes, read, not saved\n" + reportHashes(game)),
		  std::string::npos)
		<< report;
	EXPECT_NE(report.find("\nwindow 0x0c00-0x0fff: 1024 bytes, read for, not saved in x.st2\n"), std::string::npos)
		<< report;
	EXPECT_EQ(report.find("<rom "), std::string::npos) << report;
	expectReportMessages(report, r.err, "reads that differ");
	EXPECT_EQ(readBytes("ROM.BIN"), older);
	EXPECT_EQ(listDir(dir.path()), (Names{"ROM.BIN", "dump.txt", "game.bin"}));
}

// A port that cannot be had: the report says so, with no host reached and nothing read.
TEST(Report, APortThatCannotBeHadIsReported)
{
	TempDir dir;
	writeBytes("ROM.BIN", older);
	// Without CAP_SYS_RAWIO even root has no direct I/O, and a test machine no ppdev port.
	Result r = run(STUDIO2DUMP_PATH, {"--report", "dump.txt"}, dir.path(),
		       [] { prctl(PR_CAPBSET_DROP, CAP_SYS_RAWIO, 0, 0, 0); });
	ASSERT_EQ(r.status, 1) << r.err;
	std::string report = readText("dump.txt");
	EXPECT_NE(report.find("\nhost: not reached\nresult: failed (status 1), nothing saved: any earlier ROM.BIN is "
			      "kept as it was: "),
		  std::string::npos)
		<< report;
	EXPECT_NE(report.find("\nreads: the cartridge was not read whole\n"), std::string::npos) << report;
	expectReportMessages(report, r.err, "no port");
	EXPECT_EQ(readBytes("ROM.BIN"), older);
	EXPECT_EQ(listDir(dir.path()), (Names{"ROM.BIN", "dump.txt"}));
}

// A report that cannot be put in place at the end, the dump saved and all, fails the run: a
// directory takes its name while the dump runs (the trace, into a FIFO, holds the run up until
// the reader here has the first 64 KiB), so the last rename has nowhere to go.
TEST(Report, OneThatCannotBeSavedAtTheEndFailsTheRun)
{
	TempDir dir;
	writeBytes("game.bin", game);
	ASSERT_EQ(mkfifo("t.fifo", 0600), 0);
	pid_t pid = fork();
	ASSERT_GE(pid, 0);
	if (pid == 0) {
		if (!intoFiles("out", "err", dir.path()))
			_exit(126);
		alarm(60);
		execl(sim.c_str(), sim.c_str(), "--vcd", "t.fifo", "--report", "dump.txt", "game.bin",
		      static_cast<char *>(nullptr));
		_exit(127);
	}
	int fd = open("t.fifo", O_RDONLY);
	char chunk[4096];
	size_t got = 0;
	for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) {
		bool first = got < 65536;
		got += static_cast<size_t>(n);
		if (first && got >= 65536) {
			mkdir("dump.txt", 0755);
			writeBytes("dump.txt/kept", {1});
		}
	}
	close(fd);
	int status = 0;
	waitpid(pid, &status, 0);
	std::string err = readText("err");
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status << "\n" << err;
	EXPECT_EQ(readBytes("ROM.BIN"), game) << "the dump is saved all the same";
	EXPECT_NE(err.find("studio2dump-sim: dump.txt not saved (any earlier dump.txt is kept as it was): cannot put "
			   "the new image in place: Is a directory\n"),
		  std::string::npos)
		<< err;
	EXPECT_EQ(readBytes("dump.txt/kept"), std::vector<uint8_t>{1});
	EXPECT_EQ(listDir(dir.path()), (Names{"ROM.BIN", "dump.txt", "err", "game.bin", "out", "t.fifo"}));
}

// The report is saved as ROM.BIN is: an earlier one replaced whole; a name refused before anything
// is driven where it would be one of the run's other files or not a file; a directory that cannot
// take it stops the run before the dump.
TEST(Report, ItsNameAndItsPlace)
{
	const InputCase cases[] = {
		{.name = "an earlier report, replaced",
		 .program = sim,
		 .args = {"--report", "dump.txt", "game.bin"},
		 .arrange =
			 [] {
				 writeBytes("dump.txt", {'o', 'l', 'd'});
			 },
		 .status = 0,
		 .out = Out::RunMatch,
		 .err = {"cartridge: the image matches no known cartridge ROM"},
		 .files = {"ROM.BIN", "TENNIS.BIN", "dump.txt", "game.bin"},
		 .image = Saved,
		 .after = [] { EXPECT_EQ(readText("dump.txt").rfind("studio2dump report", 0), 0u); }},
		{.name = "named as ROM.BIN",
		 .program = sim,
		 .args = {"--report", "ROM.BIN", "game.bin"},
		 .status = 2,
		 .err = {"studio2dump-sim: the report ROM.BIN is ROM.BIN, where the dump saves the image; choose "
			 "another "
			 "name"}},
		{.name = "named as the cartridge",
		 .program = sim,
		 .args = {"--report", "game.bin", "game.bin"},
		 .status = 2,
		 .err = {"the report game.bin is the cartridge image game.bin"}},
		{.name = "named as the .st2 image",
		 .program = sim,
		 .args = {"--report", "x.st2", "--st2", "x.st2", "game.bin"},
		 .status = 2,
		 .err = {"the .st2 image x.st2 is the report x.st2"}},
		{.name = "with no name",
		 .program = sim,
		 .args = {"--report="},
		 .status = 2,
		 .err = {"--report needs a file name"}},
		{.name = "an option after it",
		 .program = sim,
		 .args = {"--report", "--verify", "game.bin"},
		 .status = 2,
		 .err = {"--report needs a file name, and --verify reads as an option"}},
		{.name = "in a directory that is not there",
		 .program = sim,
		 .args = {"--report", "nodir/dump.txt", "game.bin"},
		 .status = 1,
		 .err = {"the report nodir/dump.txt cannot be saved in nodir (its directory cannot be opened), so no "
			 "dump "
			 "is made"}},
		{.name = "a FIFO",
		 .program = sim,
		 .args = {"--report", "fifo", "game.bin"},
		 .arrange = [] { mkfifo("fifo", 0600); },
		 .status = 1,
		 .err = {"fifo is a FIFO, not a file, and saving would replace it with one"},
		 .files = {"ROM.BIN", "TENNIS.BIN", "fifo", "game.bin"}},
	};
	for (const InputCase &c : cases)
		check(c);
}

} // namespace
