// SPDX-License-Identifier: GPL-2.0-or-later
// Signals end to end: a run stopped, by a signal it catches or one it cannot, leaves nothing behind
// and ROM.BIN as it was; one the caller ignores changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <linux/capability.h>
#include <map>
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

// Plugs game.bin (the image of SEED) and an earlier ROM.BIN (of SEED + 1) into the scratch
// directory, stops the run mid-dump with SIGNAL, and holds it to what every signal that ends a run
// must leave: the run ended by that signal, no file but those there before and the run's own
// output, and ROM.BIN as it was. Returns the trace read.
std::string endedBy(int signal, unsigned seed, const TempDir &dir)
{
	const std::vector<uint8_t> earlier = randomImage(seed + 1);
	writeBytes("game.bin", randomImage(seed));
	writeBytes("ROM.BIN", earlier);
	std::string trace;
	int status = stopMidRun(signal, trace);
	std::string name = "signal " + std::to_string(signal);
	EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << name << ": status " << status;
	EXPECT_EQ(listDir(dir.path()), (Names{"ROM.BIN", "err", "game.bin", "out", "t.fifo"})) << name;
	EXPECT_EQ(readBytes("ROM.BIN"), earlier) << name;
	return trace;
}

// The signals the program cannot catch, or does not: it ends at once, and the image it was making
// has no name yet, so nothing is left behind, and ROM.BIN is as it was.
TEST(Signals, AnUncaughtSignalMidRunLeavesNothingBehind)
{
	for (int signal : {SIGKILL, SIGALRM, SIGUSR1, SIGXCPU}) {
		TempDir dir;
		endedBy(signal, 43, dir);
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
	for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
		TempDir dir;
		std::string trace = endedBy(signal, 41, dir);
		std::string name = "signal " + std::to_string(signal);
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
		// One line says what stopped the run and what became of the files: its last.
		const std::map<int, std::string> said = {{SIGINT, "SIGINT (Ctrl-C)"},
							 {SIGTERM, "SIGTERM (a request to end)"},
							 {SIGHUP, "SIGHUP (the terminal or session closed)"},
							 {SIGQUIT, "SIGQUIT (Ctrl-\\)"}};
		std::string line = "studio2dump-sim: stopped by " + said.at(signal) +
				   ": nothing was saved, and any earlier ROM.BIN is kept as it was\n";
		std::string err = saidByTheProgram(readText("err"));
		ASSERT_GE(err.size(), line.size()) << name;
		EXPECT_EQ(err.substr(err.size() - line.size()), line) << name;
	}
}

} // namespace
