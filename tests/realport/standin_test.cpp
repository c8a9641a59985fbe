// SPDX-License-Identifier: GPL-2.0-or-later
// studio2dump's own main and its real port back end, run whole on the stand-in driver: a dump
// through ppdev and through direct I/O, the choice between them, and every failure on the way.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "port.h"
#include "ppdev.h"
#include "readcost.h"
#include "simadapter.h"
#include "standin.h"
#include "testutil.h"

int STUDIO2DUMPMAIN(int ARGC, char **ARGV);

namespace
{

const std::vector<uint8_t> cartridge = randomImage(91);
const std::vector<uint8_t> earlier = randomImage(92);

int openAtStart;

int openDescriptors()
{
	int count = -1; // less the listing's own
	DIR *fds = opendir("/proc/self/fd");
	if (fds == nullptr)
		return -1000;
	errno = 0;
	for (dirent *entry; (entry = readdir(fds)) != nullptr; errno = 0)
		count += entry->d_name[0] != '.';
	// A list that broke off is no count.
	if (errno != 0)
		count = -1000;
	closedir(fds);
	return count;
}

struct Outcome {
	int status; // exit status, 128 + signal, or -1 when the tool hung
	std::string out, err, log;
	std::vector<std::string> files;
	std::vector<uint8_t> image;
};

// Runs studio2dump with no argument in a scratch directory holding an earlier ROM.BIN and a
// TENNIS.BIN, in a child process: as a set-user-ID root program started by nobody when setuid,
// with SIGALRM held back from the start when blockAlarm; before, if given, runs in the child in
// the scratch directory just before the tool starts.
Outcome dump(const Standin &config, bool setuid = false, bool blockAlarm = false,
	     const std::function<void()> &before = {})
{
	TempDir dir(false);
	chmod(dir.path().c_str(), 0777);
	writeBytes(dir.file("ROM.BIN"), earlier);
	writeBytes(dir.file("TENNIS.BIN"), std::vector<uint8_t>(cartridge.begin(), cartridge.begin() + 512));
	chmod(dir.file("ROM.BIN").c_str(), 0666);
	TempDir capture(false);
	std::string outPath = capture.file("out"), errPath = capture.file("err");

	standin = config;
	standinReset();
	// 30 s: longer, and the tool hangs.
	int status = inChild(
		[&]() -> int {
			if (!intoFiles(outPath, errPath, dir.path()))
				return 126;
			std::copy(cartridge.begin(), cartridge.end(), CARTRIDGE);
			SIMRESET(false); // the real back end tells the model no pauses
			if (blockAlarm) {
				sigset_t alarmOnly;
				sigemptyset(&alarmOnly);
				sigaddset(&alarmOnly, SIGALRM);
				sigprocmask(SIG_BLOCK, &alarmOnly, nullptr);
			}
			if (setuid &&
			    (setgroups(0, nullptr) != 0 || setresgid(65534, 0, 0) != 0 || setresuid(65534, 0, 0) != 0))
				return 125;
			// What is left when the tool ends: descriptors it opened and kept, and violations.
			openAtStart = openDescriptors();
			atexit([] {
				standinNote("descriptors left " + std::to_string(openDescriptors() - openAtStart));
				standinNote("violations " + std::to_string(SIMFINISH()));
			});
			if (before)
				before();
			standinInstall();
			char name[] = "studio2dump";
			char *argv[] = {name, nullptr};
			exit(STUDIO2DUMPMAIN(1, argv));
		},
		30);
	Outcome o;
	o.status = status;
	o.out = readText(outPath);
	o.err = readText(errPath);
	o.log = standinLog();
	o.files = listDir(dir.path());
	o.image = readBytes(dir.file("ROM.BIN"));
	return o;
}

// The violations the adapter counted, from the log's last line of them.
unsigned long violationsIn(const std::string &log)
{
	size_t at = log.rfind("violations ");
	return at == std::string::npos ? 1 : std::stoul(log.substr(at + 11));
}

// The built port as the messages give it.
const std::string builtPort = [] {
	char text[8];
	std::snprintf(text, sizeof text, "0x%03x", static_cast<unsigned>(PORT));
	return std::string(text);
}();

// A port address other than the built one, as a PCIe card's.
const long otherPort = PORT == 0xD010 ? 0xE010 : 0xD010;

// The accesses of a whole run: the three start-up writes, then each READ's writes and samples.
const std::string wholeRun = "data x" + std::to_string(3 + 1024 * (READWRITES + READSAMPLES)) + "\n";

// A user who is not root is still asked once whether root can be had back (it must not be), as a
// set-user-ID program is; root itself, with nothing to give up, is not.
const std::string rootCheck = "setresuid\n";

TEST(StandIn, AWholeDumpThroughPpdev)
{
	Tree tree(PORT);
	Standin config;
	config.tree = tree.dir.path();
	bool root = geteuid() == 0;
	Outcome o = dump(config, root);
	expectWholeDump({o.status, o.out, o.err, violationsIn(o.log), o.image, o.files}, cartridge, true, "",
			{"ROM.BIN", "TENNIS.BIN"}, "ppdev");
	// Root goes right after the device is set up, before the first file is opened (the image's
	// directory, held from before the dump to the rename, and the image nameless in it); the port
	// is released and closed when the run is over.
	std::string drop = root ? "setresgid\nsetresuid\nsetresuid\n" : rootCheck;
	EXPECT_EQ(o.log, "open /dev/parport0\nalarm " + std::to_string(CLAIMSECONDS) +
				 "\nPPCLAIM\nalarm 0\nPPDATADIR 0\n" + drop + "open .\n" + wholeRun +
				 "open TENNIS.BIN\nPPRELEASE\nclose device\ndescriptors left 0\nviolations 0\n");
	EXPECT_EQ(o.files, (std::vector<std::string>{"ROM.BIN", "TENNIS.BIN"}));
}

// x86 has port I/O; elsewhere (a Raspberry Pi) direct I/O is refused as the manual says, and
// ppdev is the way.
#if defined(__x86_64__) || defined(__i386__)
constexpr bool portIo = true;
#else
constexpr bool portIo = false;
#endif
const std::string noPortIo = "direct I/O: not available on this architecture.";

TEST(StandIn, AWholeDumpThroughDirectIoTouchesOnlyTheDataAndStatusRegisters)
{
	Standin config; // no parport driver: direct I/O
	Outcome o = dump(config);
	if (!portIo) {
		EXPECT_EQ(o.status, 1);
		EXPECT_NE(o.err.find(noPortIo), std::string::npos) << o.err;
		EXPECT_NE(o.err.find("modprobe parport_pc ppdev"), std::string::npos) << o.err;
		EXPECT_EQ(o.log.find("ioperm"), std::string::npos) << o.log;
		EXPECT_EQ(o.out, "");
		return;
	}
	expectWholeDump({o.status, o.out, o.err, violationsIn(o.log), o.image, o.files}, cartridge, true, "",
			{"ROM.BIN", "TENNIS.BIN"}, "direct I/O");
	char probe[200];
	std::snprintf(probe, sizeof probe,
		      "ioperm 0x%x 3 1\ncontrol write 0x0c\ncontrol read\ncontrol write 0x0e\ncontrol read\n"
		      "control write 0x0c\n",
		      PORT);
	EXPECT_EQ(o.log, std::string(probe) + (geteuid() == 0 ? "" : rootCheck) + "open .\n" + wholeRun +
				 "open TENNIS.BIN\ndescriptors left 0\nviolations 0\n");
}

TEST(StandIn, PpdevWhenTheKernelHasThePortDirectIoOnlyWhenItHasNone)
{
	Tree here(PORT), elsewhere(otherPort);
	Standin config;
	config.tree = here.dir.path();
	config.openError = EACCES; // ppdev refused: still no direct I/O behind the driver's back
	Outcome refused = dump(config);
	EXPECT_EQ(refused.status, 1);
	EXPECT_EQ(refused.log.find("ioperm"), std::string::npos) << refused.log;

	config = Standin();
	config.tree = elsewhere.dir.path();
	Outcome other = dump(config);
	EXPECT_EQ(other.status, portIo ? 0 : 1) << other.err;
	EXPECT_EQ(other.log.find("open /dev/parport"), std::string::npos) << other.log;
	EXPECT_EQ(other.log.find("ioperm") != std::string::npos, portIo) << other.log;
}

// Each row names the cause as the user reads it; the advice that goes with each cause is pinned
// once, in realport_test's PortFailure table.
struct FailureCase {
	const char *name;
	std::function<void(Standin &, Tree &)> arrange;
	bool blockAlarm = false;       // SIGALRM held back by whoever started the tool
	std::vector<std::string> said; // words on stderr
	const char *notInLog = "";     // a call that must not have been made
	std::string inLog = "";        // a call that must have been made
};

TEST(StandIn, EachFailureSaysWhyStopsAtOnceAndKeepsTheImage)
{
	const FailureCase cases[] = {
		{.name = "device not permitted",
		 .arrange = [](Standin &s, Tree &) { s.openError = EACCES; },
		 .said = {"ppdev: cannot open /dev/parport0: Permission denied"},
		 .notInLog = "PPCLAIM"},
		{.name = "no device node",
		 .arrange = [](Standin &s, Tree &) { s.openError = ENOENT; },
		 .said = {"cannot open /dev/parport0: No such file or directory"},
		 .notInLog = "PPCLAIM"},
		{.name = "no driver behind the node",
		 .arrange = [](Standin &s, Tree &) { s.openError = ENXIO; },
		 .said = {"cannot open /dev/parport0: No such device or address"},
		 .notInLog = "PPCLAIM"},
		{.name = "claim refused: port gone",
		 .arrange = [](Standin &s, Tree &) { s.claimError = ENXIO; },
		 .said = {"cannot claim /dev/parport0: No such device or address"},
		 .notInLog = "PPDATADIR"},
		{.name = "claim sleeps",
		 .arrange = [](Standin &s, Tree &) { s.claimBlocks = true; },
		 .said = {"cannot claim /dev/parport0: Device or resource busy"},
		 .notInLog = "PPDATADIR"},
		{.name = "claim sleeps, SIGALRM held back by the caller",
		 .arrange = [](Standin &s, Tree &) { s.claimBlocks = true; },
		 .blockAlarm = true,
		 .said = {"cannot claim /dev/parport0: Device or resource busy"},
		 .notInLog = "PPDATADIR"},
		{.name = "held by another driver",
		 .arrange =
			 [](Standin &, Tree &t) {
				 writeBytes(t.dir.file("parport0/devices/active"), {'l', 'p', '\n'});
			 },
		 .said = {"ppdev: /dev/parport0 is held by lp"},
		 .notInLog = "PPCLAIM"},
		// No port found and no sure lack of one: direct I/O could fight a driver that has it.
		{.name = "the kernel's list of ports breaks off",
		 .arrange = [](Standin &s, Tree &) { s.listError = EIO; },
		 .said = {"ppdev: cannot read the kernel's list of parallel ports (/proc/sys/dev/parport): "
			  "Input/output error",
			  "direct I/O: not tried, since a driver of the kernel's may have this port."},
		 .notInLog = "ioperm"},
		{.name = "data lines stay inputs",
		 .arrange = [](Standin &s, Tree &) { s.dataDirError = EIO; },
		 .said = {"cannot drive the data lines of /dev/parport0: Input/output error"},
		 .notInLog = "data x"},
		{.name = "a write fails mid-run",
		 .arrange =
			 [](Standin &s, Tree &) {
				 s.failAt = 4000;
				 s.failError = EIO;
			 },
		 .said = {"the dump stopped, nothing was saved: writing the data register (PPWDATA) on /dev/parport0 "
			  "failed: Input/output error"},
		 .notInLog = "access after the failure"},
		{.name = "a status read fails mid-run",
		 .arrange =
			 [](Standin &s, Tree &) {
				 s.failAt = 3 + 54 + 1; // the first sample of the first byte
				 s.failError = ENODEV;
			 },
		 .said = {"reading the status register (PPRSTATUS) on /dev/parport0 failed: No such device"},
		 .notInLog = "access after the failure"},
		{.name = "no port answers direct I/O",
		 .arrange =
			 [](Standin &s, Tree &t) {
				 s.tree = t.dir.path() + "/missing";
				 s.portAnswers = false;
			 },
		 .said = {portIo ? "direct I/O: no port answers at " + builtPort : noPortIo},
		 .notInLog = "data x",
		 // The I/O permission is given back: nothing of the port is kept.
		 .inLog =
			 [] {
				 if (!portIo)
					 return std::string();
				 char line[40];
				 std::snprintf(line, sizeof line, "ioperm 0x%x 3 0\n", static_cast<unsigned>(PORT));
				 return std::string(line);
			 }()},
		{.name = "ioperm not built into the kernel",
		 .arrange =
			 [](Standin &s, Tree &t) {
				 s.tree = t.dir.path() + "/missing";
				 s.iopermError = ENOSYS;
			 },
		 .said = {portIo ? "ioperm(" + builtPort + "): Function not implemented" : noPortIo},
		 .notInLog = "control write"},
		{.name = "ioperm not permitted",
		 .arrange =
			 [](Standin &s, Tree &t) {
				 s.tree = t.dir.path() + "/missing";
				 s.iopermError = EPERM;
			 },
		 .said = {portIo ? "ioperm(" + builtPort + "): Operation not permitted" : noPortIo},
		 .notInLog = "control write"},
	};
	for (const FailureCase &c : cases) {
		Tree tree(PORT);
		Standin config;
		config.tree = tree.dir.path();
		c.arrange(config, tree);
		Outcome o = dump(config, false, c.blockAlarm);
		EXPECT_EQ(o.status, 1) << c.name << "\n" << o.err << o.log;
		for (const std::string &words : c.said)
			EXPECT_NE(o.err.find(words), std::string::npos) << c.name << ": no '" << words << "' in\n"
									<< o.err;
		EXPECT_EQ(o.out.find("Complete."), std::string::npos) << c.name;
		EXPECT_EQ(o.image, earlier) << c.name;
		EXPECT_EQ(o.files, (std::vector<std::string>{"ROM.BIN", "TENNIS.BIN"})) << c.name;
		EXPECT_NE(o.log.find("descriptors left 0\n"), std::string::npos) << c.name << "\n" << o.log;
		if (!c.inLog.empty()) {
			EXPECT_NE(o.log.find(c.inLog), std::string::npos) << c.name << "\n" << o.log;
		}
		if (*c.notInLog != '\0') {
			EXPECT_EQ(o.log.find(c.notInLog), std::string::npos) << c.name << "\n" << o.log;
		}
		// A device that was opened is closed again, and a port that was claimed is released first.
		if (o.log.find("PPCLAIM") != std::string::npos) {
			EXPECT_NE(o.log.find("close device"), std::string::npos) << c.name << "\n" << o.log;
		}
		if (o.log.find("PPDATADIR 0") != std::string::npos) {
			EXPECT_NE(o.log.find("PPRELEASE\nclose device"), std::string::npos) << c.name << "\n" << o.log;
		}
	}
}

TEST(StandIn, AFailedDropOfRootStopsBeforeAnyFileIsOpened)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "needs root to play a set-user-ID program";
	Tree tree(PORT);
	Standin config;
	config.tree = tree.dir.path();
	config.dropPretends = true;
	Outcome o = dump(config, true);
	EXPECT_EQ(o.status, 1);
	EXPECT_NE(o.err.find("stopping before any file is opened: cannot give up set-user-ID root for good"),
		  std::string::npos)
		<< o.err;
	EXPECT_EQ(o.log.find("open TENNIS.BIN"), std::string::npos) << o.log;
	EXPECT_EQ(o.log.find("data x"), std::string::npos) << o.log;
	EXPECT_NE(o.log.find("PPRELEASE\nclose device"), std::string::npos) << o.log;
	EXPECT_EQ(o.image, earlier);
}

TEST(StandIn, ADirectoryThatCannotTakeTheImageDrivesNoLine)
{
	Tree tree(PORT);
	Standin config;
	config.tree = tree.dir.path();
	// No room for a 1024-byte image: a file size limit below it.
	Outcome o = dump(config, false, false, [] {
		struct rlimit limit = {700, 700};
		setrlimit(RLIMIT_FSIZE, &limit);
	});
	EXPECT_EQ(o.status, 1);
	EXPECT_NE(o.err.find("studio2dump: ROM.BIN cannot be saved in "), std::string::npos) << o.err;
	EXPECT_NE(o.err.find("(no room for the image there), so no dump is made: File too large"), std::string::npos)
		<< o.err;
	EXPECT_EQ(o.out, "");
	EXPECT_EQ(o.log.find("data x"), std::string::npos) << o.log;
	EXPECT_NE(o.log.find("PPRELEASE\nclose device\ndescriptors left 0\n"), std::string::npos) << o.log;
	EXPECT_EQ(o.files, (std::vector<std::string>{"ROM.BIN", "TENNIS.BIN"}));
	EXPECT_EQ(o.image, earlier);
}

TEST(StandIn, NoMatchListsThePortsTheKernelKnows)
{
	Tree tree(otherPort);
	Standin config;
	config.tree = tree.dir.path();
	config.iopermError = EPERM;
	Outcome o = dump(config);
	EXPECT_EQ(o.status, 1);
	char known[100];
	std::snprintf(known, sizeof known,
		      "the kernel knows parport0 at 0x%03lx; build with -DSTUDIO2DUMP_PORT=0x%03lX", otherPort,
		      otherPort);
	EXPECT_NE(o.err.find(known), std::string::npos) << o.err;
	EXPECT_NE(o.err.find("from the Debian package: rebuild it for the address, STUDIO2DUMP_PORT=0x... "
			     "dpkg-buildpackage -us -uc -b"),
		  std::string::npos)
		<< o.err;
}

} // namespace
