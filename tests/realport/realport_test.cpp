// SPDX-License-Identifier: GPL-2.0-or-later
// The real port's set-up: finding the ppdev device for an address, the message a user sees
// when no way works, and the executable on a machine without a parallel port.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "directio.h"
#include "port.h"
#include "portsetup.h"
#include "ppdev.h"
#include "testutil.h"

namespace
{

// A /proc/sys/dev/parport look-alike: name -> base-addr content.
struct TreeCase {
	// The label shown when the row fails; found is the N of the matching parportN, or a negated PP
	// cause when there is no match.
	const char *name;
	std::vector<std::pair<std::string, std::string>> ports;
	uint16_t address;
	int found;
};

TEST(FindParport, MatchesTheFirstBaseAddress)
{
	// base-addr holds decimal numbers, and the first is the one compared: 888 is 0x378, 956 is
	// 0x3BC and 53264 is 0xD010. Where several ports match, the lowest number must win by value
	// and not by spelling or listing order: parport10 sorts before parport2 as text, yet 2 is
	// expected.
	const TreeCase cases[] = {
		{"one port", {{"parport0", "888\t1912\n"}}, 0x378, 0},
		{"two ports, second", {{"parport0", "888\t1912\n"}, {"parport1", "956\t-1\n"}}, 0x3BC, 1},
		{"two ports, lowest number wins", {{"parport3", "888\n"}, {"parport1", "888\n"}}, 0x378, 1},
		{"nine ports, lowest number wins",
		 {{"parport7", "888\n"},
		  {"parport2", "888\n"},
		  {"parport9", "888\n"},
		  {"parport4", "888\n"},
		  {"parport3", "888\n"},
		  {"parport8", "888\n"},
		  {"parport5", "888\n"},
		  {"parport6", "888\n"},
		  {"parport10", "888\n"}},
		 0x378,
		 2},
		{"second address is not the base", {{"parport0", "1912\t888\n"}}, 0x378, -PPNOMATCH},
		{"single address, no newline", {{"parport2", "53264"}}, 0xD010, 2},
		{"no match", {{"parport0", "632\t1656\n"}}, 0x378, -PPNOMATCH},
		{"junk content",
		 {{"parport0", "0x378\n"}, {"parport1", "888abc\n"}, {"parport2", ""}},
		 0x378,
		 -PPNOMATCH},
		{"number too large", {{"parport0", "99999999999888\n"}}, 0x378, -PPNOMATCH},
		// 0x10378: its low 16 bits are the port's address, but it is no I/O port address at all.
		{"above 0xFFFF", {{"parport0", "66424\n"}}, 0x378, -PPNOMATCH},
		{"above 0xFFFF, a second entry at the address",
		 {{"parport0", "66424\n"}, {"parport1", "888\n"}},
		 0x378,
		 1},
		// 2^64 + 888: what is left of it when a 64-bit count wraps is the port's address.
		{"number too large for any integer", {{"parport0", "18446744073709552504\n"}}, 0x378, -PPNOMATCH},
		// 2^32: what is left of it when a 32-bit count wraps is parport0.
		{"a port number past any integer", {{"parport4294967296", "888\n"}}, 0x378, -PPNOMATCH},
		{"other entries ignored",
		 {{"default", "888\n"}, {"parportx", "888\n"}, {"parport0x", "888\n"}},
		 0x378,
		 -PPNOMATCH},
		{"empty tree", {}, 0x378, -PPNOMATCH},
	};
	for (const TreeCase &c : cases) {
		// A new tree for each row, so that one row's ports cannot match in the next.
		TempDir tree(false);
		for (const auto &[name, content] : c.ports) {
			mkdir(tree.file(name).c_str(), 0755);
			std::vector<uint8_t> bytes(content.begin(), content.end());
			writeBytes(tree.file(name) + "/base-addr", bytes);
		}
		EXPECT_EQ(FINDPARPORT(tree.path().c_str(), c.address), c.found) << c.name;
	}
	// A tree that is missing is told apart from one without a match, because PORTFAILURE gives
	// different advice for the two.
	EXPECT_EQ(FINDPARPORT("/nonexistent/sys/dev/parport", 0x378), -PPNOTREE);
}

std::string failure(int step, int ppError, int ioError)
{
	// Port, device and holder stay fixed, so that the rows differ only in the step that failed and
	// the two errors. The message goes to stderr, hence the capture around the call.
	testing::internal::CaptureStderr();
	PORTFAILURE(0x378, step, ppError, "/dev/parport0", "lp", ioError);
	return testing::internal::GetCapturedStderr();
}

// step is the PP cause, ppError the errno from ppdev and ioError the one from direct I/O, where 0
// reads as "not tried". notWords lists advice that would mislead for this cause.
struct FailureCase {
	const char *cause;
	int step, ppError, ioError;
	std::vector<std::string> words;
	std::vector<std::string> notWords = {};
};

TEST(PortFailure, EachCauseSaysWhatToDo)
{
	// The same errno can need different advice at different steps: ENODEV on opening means loading
	// ppdev, but on claiming it means that the driver lost the port. So the rows vary step and
	// error separately. In the last row 0x37a is the control register, 0x378 + 2.
	const FailureCase cases[] = {
		{"no parport driver",
		 PPNOTREE,
		 0,
		 EPERM,
		 {"0x378", "/proc/sys/dev/parport is missing", "modprobe parport_pc ppdev", "card's address",
		  "Operation not permitted", "root (CAP_SYS_RAWIO)", "lockdown (Secure Boot)"}},
		{"no port at the address",
		 PPNOMATCH,
		 0,
		 ENOSYS,
		 {"no parallel port at 0x378", "cat /proc/ioports", "Function not implemented", "built without it"},
		 {"root (CAP_SYS_RAWIO)"}},
		{"permission denied",
		 PPOPENFAILED,
		 EACCES,
		 0,
		 {"cannot open /dev/parport0: Permission denied", "group that owns the device, usually lp",
		  "direct I/O: not tried"}},
		{"no device node",
		 PPOPENFAILED,
		 ENOENT,
		 0,
		 {"cannot open /dev/parport0: No such file", "modprobe ppdev"}},
		{"claim refused",
		 PPCLAIMFAILED,
		 EBUSY,
		 0,
		 {"cannot claim /dev/parport0",
		  "another driver or program kept the port for more than " + std::to_string(CLAIMSECONDS) + " seconds",
		  "lp", "print service"}},
		{"direct I/O not built", PPNOTREE, 0, ENOTSUP, {"direct I/O: not available on this architecture"}},
		{"open not permitted", PPOPENFAILED, EPERM, 0, {"Operation not permitted", "usually lp"}},
		{"no driver behind the device", PPOPENFAILED, ENODEV, 0, {"No such device", "modprobe ppdev"}},
		{"the device fails to open",
		 PPOPENFAILED,
		 EIO,
		 0,
		 {"Input/output error", "kernel log (dmesg)"},
		 {"usermod", "modprobe"}},
		{"held by a named driver", PPHELD, EBUSY, 0, {"/dev/parport0 is held by lp", "sudo rmmod lp"}},
		{"claim: the driver lost the port", PPCLAIMFAILED, ENODEV, 0, {"lost the port", "reload parport_pc"}},
		{"claim fails otherwise",
		 PPCLAIMFAILED,
		 EIO,
		 0,
		 {"cannot claim /dev/parport0: Input/output error", "check the kernel log (dmesg)"},
		 {std::to_string(CLAIMSECONDS) + " seconds", "lost the port"}},
		{"the list of ports broken off",
		 PPLISTFAILED,
		 EIO,
		 0,
		 {"cannot read the kernel's list of parallel ports", "Input/output error", "kernel log (dmesg)",
		  "direct I/O: not tried, since a driver of the kernel's may have this port."},
		 {"parport driver has this port", "cat /proc/ioports"}},
		{"data lines not driven",
		 PPSETUPFAILED,
		 EIO,
		 0,
		 {"cannot drive the data lines of /dev/parport0", "port's mode in the BIOS set-up"}},
		{"no port answers direct I/O",
		 PPNOTREE,
		 0,
		 ENXIO,
		 {"no port answers at 0x378 (its control register, 0x37a, does not keep what is written)",
		  "enabled in the BIOS set-up"},
		 {"root"}},
	};
	for (const FailureCase &c : cases) {
		std::string text = failure(c.step, c.ppError, c.ioError);
		// rfind with a start of 0 can match only at the very beginning, so this checks that the
		// message opens with these words.
		EXPECT_EQ(text.rfind("studio2dump: cannot reach the parallel port at 0x378", 0), 0u) << text;
		for (const std::string &w : c.words)
			EXPECT_NE(text.find(w), std::string::npos) << c.cause << ": no '" << w << "' in\n" << text;
		for (const std::string &w : c.notWords)
			EXPECT_EQ(text.find(w), std::string::npos) << c.cause << ": '" << w << "' does not fit\n"
								   << text;
	}
}

// Runs check in a child that looks like a set-user-ID root program started by nobody:
// real IDs nobody, effective and saved IDs root. Returns the child's exit status.
int asSetuidRoot(const std::function<int()> &check)
{
	// The IDs are changed in a child because they belong to the whole process: the test program
	// itself stays root for the tests that follow. 100 means the set-up failed, apart from the
	// small codes that check returns.
	return inChild([&check] {
		if (setgroups(0, nullptr) != 0 || setresgid(65534, 0, 0) != 0 || setresuid(65534, 0, 0) != 0)
			return 100;
		return check();
	});
}

TEST(DropRoot, SetuidRootGivesUpRootForGood)
{
	// Only root may take on the mixed IDs that the child needs.
	if (geteuid() != 0)
		GTEST_SKIP() << "needs root to play a set-user-ID program";
	// The child's exit status names the failure: 1 when DROPROOT reports an error, 2 when one of
	// the six IDs is not nobody's, 3 when root could be taken back, 0 when all is well.
	EXPECT_EQ(asSetuidRoot([] {
			  if (DROPROOT() != 0)
				  return 1;
			  uid_t r, e, s;
			  gid_t rg, eg, sg;
			  // All three user IDs are read, since a saved ID of 0 would let the process make root
			  // effective again while geteuid already shows nobody. In the setresuid call that
			  // follows, -1 leaves an ID as it is, so only the effective one is tried.
			  getresuid(&r, &e, &s);
			  getresgid(&rg, &eg, &sg);
			  if (r != 65534 || e != 65534 || s != 65534 || rg != 65534 || eg != 65534 || sg != 65534)
				  return 2;
			  // No way back to root.
			  return setresuid(static_cast<uid_t>(-1), 0, static_cast<uid_t>(-1)) == 0 ? 3 : 0;
		  }),
		  0);
	// Run by root itself, there is nothing to give up.
	EXPECT_EQ(DROPROOT(), 0);
	// A DROPROOT that reported success but gave up a root user's own rights would show here.
	EXPECT_EQ(geteuid(), 0u);
}

TEST(RealRun, WithoutPortAccessNothingIsReadAndTheImageIsKept)
{
	// Only where no port can be reached: elsewhere this would drive real hardware.
	struct stat st;
	// IOOPEN is tried only when the parport tree is absent, and 0 from it means that the port was
	// opened. Either one skips the test.
	if (stat("/proc/sys/dev/parport", &st) == 0 || IOOPEN(PORT) == 0)
		GTEST_SKIP() << "this machine may reach a parallel port";
	TempDir dir;
	// The bare file names must land in dir, which is also where the program runs and what is
	// listed at the end. TENNIS.BIN is a second file that has to stay.
	std::vector<uint8_t> earlier = randomImage(41);
	writeBytes("ROM.BIN", earlier);
	writeBytes("TENNIS.BIN", randomImage(42, 512));
	Result r = run(REAL_PATH, {}, dir.path());
	EXPECT_EQ(r.status, 1);
	// The width in %03x is a minimum, so a longer address is not cut: 0xd010 gives 40 characters
	// and the terminator, which fit in 60.
	char words[60];
	std::snprintf(words, sizeof words, "cannot reach the parallel port at 0x%03x", static_cast<unsigned>(PORT));
	EXPECT_NE(r.err.find(words), std::string::npos) << r.err;
	// Both ways to the port must be accounted for in the message, not just the last one tried.
	EXPECT_NE(r.err.find("ppdev: "), std::string::npos) << r.err;
	EXPECT_NE(r.err.find("direct I/O: "), std::string::npos) << r.err;
	// Neither the start nor the end of a dump may be announced when no port was reached.
	EXPECT_EQ(r.out.find("ROM Reading"), std::string::npos) << r.out;
	EXPECT_EQ(r.out.find("Complete."), std::string::npos) << r.out;
	EXPECT_EQ(readBytes("ROM.BIN"), earlier);
	// The exact listing also catches a temporary or partial image left behind, which comparing
	// ROM.BIN alone would miss.
	EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"ROM.BIN", "TENNIS.BIN"}));
}

} // namespace
