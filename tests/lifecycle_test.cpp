// SPDX-License-Identifier: GPL-2.0-or-later
// The lifecycle every back end passes (lifecycle.h), run through the one main in a child process
// of its own, in a scratch directory holding an earlier ROM.BIN, the cartridge's TENNIS.BIN and the
// cartridge as cart.bin; the row says how the back end's fake is set up and made to fail. A stop
// signal comes at a pause in the middle of the dump: PORTPAUSE is diverted at link time.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "lifecycle.h"
#include "testutil.h"

int STUDIO2DUMPMAIN(int ARGC, char **ARGV);

// The pause at which a stop signal comes (none: -1), and the pauses so far.
static long stopAt = -1, pauses;
static int stopSignal;

// PORTPAUSE has C++ linkage: the linker diverts it by its mangled name (WRAPS _Z9PORTPAUSEv).
extern "C" {
void __real__Z9PORTPAUSEv();
void __wrap__Z9PORTPAUSEv()
{
	if (++pauses == stopAt)
		raise(stopSignal);
	__real__Z9PORTPAUSEv();
}
}

namespace
{

const std::vector<uint8_t> cartridge = randomImage(93);
const std::vector<uint8_t> earlier = randomImage(94);
// A dump's pauses: 70 a read.
constexpr long DUMPPAUSES = 1024L * 70;

struct Outcome {
	int status;
	std::string out, err;
	unsigned long violations;
	std::vector<uint8_t> image;
	std::vector<std::string> files;
	std::string report; // report.txt, where the run left one
};

std::string violationsFile;

// The plain dump's command line with EXTRA before the row's own words; FAULT runs in the child
// after the port is plugged.
Outcome lifecycle(const std::vector<std::string> &extra, const std::function<void()> &fault = {})
{
	TempDir dir(false);
	writeBytes(dir.file("ROM.BIN"), earlier);
	writeBytes(dir.file("TENNIS.BIN"), std::vector<uint8_t>(cartridge.begin(), cartridge.begin() + 512));
	writeBytes(dir.file("cart.bin"), cartridge);
	TempDir capture(false);
	std::string outPath = capture.file("out"), errPath = capture.file("err");
	violationsFile = capture.file("violations");
	int status = inChild(
		[&]() -> int {
			if (!intoFiles(outPath, errPath, dir.path()))
				return 126;
			// As a shell starts a program: the stop signals at their defaults and let through,
			// whatever the tests before this one left in the process.
			sigset_t none;
			sigemptyset(&none);
			sigprocmask(SIG_SETMASK, &none, nullptr);
			for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
				std::signal(signal, SIG_DFL);
			pauses = 0; // the dumps the tests before this one made in this process are not this one's
			LIFECYCLE.plug(cartridge);
			if (fault)
				fault();
			atexit([] {
				std::string count = std::to_string(LIFECYCLE.violations());
				writeBytes(violationsFile, {count.begin(), count.end()});
			});
			std::vector<std::string> words = {LIFECYCLE.program};
			words.insert(words.end(), extra.begin(), extra.end());
			words.insert(words.end(), LIFECYCLE.args.begin(), LIFECYCLE.args.end());
			std::vector<char *> argv;
			for (std::string &word : words)
				argv.push_back(word.data());
			argv.push_back(nullptr);
			exit(STUDIO2DUMPMAIN(static_cast<int>(words.size()), argv.data()));
		},
		60);
	// None where a signal ended the child before its exit handlers.
	std::string counted = exists(violationsFile) ? readText(violationsFile) : "";
	return {status,
		readText(outPath),
		readText(errPath),
		counted.empty() ? 1UL : std::stoul(counted),
		readBytes(dir.file("ROM.BIN")),
		listDir(dir.path()),
		exists(dir.file("report.txt")) ? readText(dir.file("report.txt")) : ""};
}

const std::vector<std::string> files = {"ROM.BIN", "TENNIS.BIN", "cart.bin"};

// What every failure must leave: the earlier image, and nothing else but what was there.
void expectNothingReplaced(const Outcome &run, const std::string &context)
{
	EXPECT_EQ(run.image, earlier) << context << ": ROM.BIN was replaced";
	EXPECT_EQ(run.files, files) << context << ": the files left";
}

} // namespace

TEST(Lifecycle, AWholeDump)
{
	Outcome run = lifecycle({});
	expectWholeDump({run.status, run.out, run.err, run.violations, run.image, run.files}, cartridge, true,
			LIFECYCLE.settings, files, LIFECYCLE.program);
}

TEST(Lifecycle, AVerifiedDumpAndTheWholeCartridge)
{
	Outcome verified = lifecycle({"--verify"});
	EXPECT_EQ(verified.status, 0) << verified.err;
	EXPECT_EQ(verified.image, cartridge);
	EXPECT_NE(verified.err.find(": read twice: all 1024 bytes agree\n"), std::string::npos) << verified.err;
	EXPECT_EQ(verified.violations, 0u);
	Outcome whole = lifecycle({"--st2", "whole.st2"});
	EXPECT_EQ(whole.status, 0) << whole.err;
	EXPECT_EQ(whole.image, cartridge);
	EXPECT_EQ(whole.files, (std::vector<std::string>{"ROM.BIN", "TENNIS.BIN", "cart.bin", "whole.st2"}));
	EXPECT_NE(whole.err.find(": saved whole.st2: a .st2 image of 4 blocks after its header\n"), std::string::npos)
		<< whole.err;
	EXPECT_EQ(whole.violations, 0u);
}

TEST(Lifecycle, APortThatCannotBeOpenedDrivesNothingAndSavesNothing)
{
	Outcome run = lifecycle({"--st2", "whole.st2"}, LIFECYCLE.unopenable);
	EXPECT_EQ(run.status, LIFECYCLE.unopenableStatus) << run.err;
	EXPECT_EQ(run.out, "") << "the dump started";
	for (const std::string &words : LIFECYCLE.unopenableWords)
		EXPECT_NE(run.err.find(words), std::string::npos) << "no '" << words << "' in\n" << run.err;
	expectNothingReplaced(run, "a port that cannot be opened");
}

TEST(Lifecycle, APortLostMidwayStopsTheRunAndSavesNothing)
{
	if (!LIFECYCLE.lostMidway)
		GTEST_SKIP() << LIFECYCLE.whyNot;
	Outcome run = lifecycle({"--st2", "whole.st2"}, LIFECYCLE.lostMidway);
	EXPECT_EQ(run.status, 1) << run.err;
	for (const std::string &words : LIFECYCLE.lostWords)
		EXPECT_NE(run.err.find(words), std::string::npos) << "no '" << words << "' in\n" << run.err;
	EXPECT_EQ(run.out.find("Complete."), std::string::npos) << run.out;
	expectNothingReplaced(run, "a port lost midway");
}

// The report of each ending: the host as the banner gave it, the dump's outcome, and why a run
// failed, said by the back end; a stop signal leaves none.
TEST(Lifecycle, TheReportOfEachEnding)
{
	const std::vector<std::string> withReport = {"ROM.BIN", "TENNIS.BIN", "cart.bin", "report.txt"};
	Outcome whole = lifecycle({"--report", "report.txt"});
	EXPECT_EQ(whole.status, 0) << whole.err;
	EXPECT_EQ(whole.files, withReport);
	// The banner's settings lines: after its two first lines, up to the first progress line.
	size_t from = whole.out.find('\n', whole.out.find('\n') + 1) + 1;
	std::string settings = whole.out.substr(from, whole.out.find("ROM Reading") - from), host = "\nhost:\n";
	for (size_t at = 0; at < settings.size();) {
		size_t end = settings.find('\n', at);
		host += "  " + settings.substr(at, end - at + 1);
		at = end + 1;
	}
	EXPECT_NE(whole.report.find(host + "result: saved ROM.BIN (status 0)\n"), std::string::npos) << whole.report;

	Outcome unopened = lifecycle({"--report", "report.txt"}, LIFECYCLE.unopenable);
	EXPECT_EQ(unopened.status, LIFECYCLE.unopenableStatus);
	EXPECT_NE(unopened.report.find("\nhost: not reached\nresult: failed (status " +
				       std::to_string(LIFECYCLE.unopenableStatus) + "), nothing saved"),
		  std::string::npos)
		<< unopened.report;

	if (LIFECYCLE.lostMidway) {
		Outcome lost = lifecycle({"--report", "report.txt"}, LIFECYCLE.lostMidway);
		EXPECT_EQ(lost.status, 1);
		const std::string failed =
			"\nresult: failed (status 1), nothing saved: any earlier ROM.BIN is kept as it was: ";
		size_t result = lost.report.find(failed);
		ASSERT_NE(result, std::string::npos) << lost.report;
		// Why: the back end's own word that the port was lost, as it said it on stderr.
		size_t from = result + failed.size();
		std::string why = lost.report.substr(from, lost.report.find('\n', from) - from);
		EXPECT_NE(why.find("nothing was saved"), std::string::npos) << why;
		EXPECT_NE(lost.err.find(": " + why + "\n"), std::string::npos) << why << "\n" << lost.err;
		EXPECT_NE(lost.report.find("\nreads: the cartridge was not read whole\n"), std::string::npos)
			<< lost.report;
	}

	Outcome stopped = lifecycle({"--report", "report.txt"}, [] {
		stopSignal = SIGTERM;
		stopAt = DUMPPAUSES / 2;
	});
	EXPECT_EQ(stopped.status, 128 + SIGTERM);
	EXPECT_EQ(stopped.files, files) << "a report, or its temporary file, left by a stop";
}

TEST(Lifecycle, AStopSignalMidwayEndsTheRunByThatSignalAndSavesNothing)
{
	for (int signal : {SIGINT, SIGTERM}) {
		Outcome run = lifecycle({"--st2", "whole.st2"}, [signal] {
			stopSignal = signal;
			stopAt = DUMPPAUSES / 2;
		});
		EXPECT_EQ(run.status, 128 + signal) << run.err;
		EXPECT_EQ(run.out.find("Complete."), std::string::npos) << run.out;
		expectNothingReplaced(run, "a stop signal midway");
	}
}
