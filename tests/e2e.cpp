// SPDX-License-Identifier: GPL-2.0-or-later
// What the end-to-end tests share (e2e.h).
#include "e2e.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

#include "port.h"

std::string builtSettings()
{
	char text[80];
	std::snprintf(text, sizeof text, "port address 0x%03x, delay factor %ld", static_cast<unsigned>(PORT),
		      static_cast<long>(DELAYTIME));
	return text;
}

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
	c.after();
	// A trace holds the trace alone: no progress line or notice strayed into it.
	if (exists("trace.vcd")) {
		std::string trace = readText("trace.vcd");
		EXPECT_EQ(trace.rfind("$version", 0), 0u) << c.name;
		EXPECT_EQ(trace.find("studio2dump"), trace.find("studio2dump-sim $end")) << c.name;
		EXPECT_EQ(trace.find("ROM Reading"), std::string::npos) << c.name;
	}
}

void checkSideBySide(std::span<const InputCase> cases)
{
	std::vector<pid_t> children;
	std::fflush(nullptr);
	for (const InputCase &c : cases) {
		pid_t child = fork();
		ASSERT_GE(child, 0) << "fork failed";
		if (child == 0) {
			alarm(120); // a child that hangs ends here, and fails
			int failed = 1;
			try {
				check(c);
				failed = ::testing::Test::HasFailure() ? 1 : 0;
			} catch (const std::exception &e) {
				std::printf("%s: %s\n", c.name, e.what());
			}
			std::fflush(nullptr);
			_exit(failed);
		}
		children.push_back(child);
	}
	for (size_t i = 0; i < children.size(); i++) {
		int wstatus = 0;
		while (waitpid(children[i], &wstatus, 0) < 0 && errno == EINTR) {
		}
		EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0)
			<< cases[i].name
			<< (WIFSIGNALED(wstatus) ? ": ended by a signal" : ": its checks failed, above");
	}
}
