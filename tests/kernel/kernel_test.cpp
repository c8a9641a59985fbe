// SPDX-License-Identifier: GPL-2.0-or-later
// studio2dump on the real Linux parallel-port stack: the distribution kernel boots in QEMU (TCG)
// from an initramfs made here of busybox, its own parport, parport_pc, ppdev and lp modules and
// the built binaries, and runs a table of cases; the emulated port hands every register access
// to the simulated adapter in adaptershim.cpp. Each case's output, status and ROM.BIN come back
// on the guest's console, and the adapter's verdict on each run on QEMU's stderr.
#include <gtest/gtest.h>

#include <iterator>

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "port.h"
#include "testutil.h"

namespace
{

const std::string real = REAL_PATH; // built for PORT
// The port the guest writes its case marks to (an isa-debugcon, off the parallel port), and the
// mark that ends the last case.
constexpr long MARKPORT = 0x4f0;
constexpr int LASTMARK = 255;
const std::string card = CARD_PATH; // built for CARD, where a PCIe-style card sits
const std::string probe = PROBE_PATH;
#ifdef FTDI_PATH
// The FT232R program, its board emulator, another program to hold the board, and one to write
// ahead of its reads.
const std::vector<std::string> usbBinaries = {FTDI_PATH, EMU_PATH, HOLD_PATH, WRITE_PATH};
const std::string rulePath = RULE_PATH;
#endif
const long cardAddress = CARD;
// A boot that outlives this is stopped, and fails: a generous bound for a guest that hangs, far
// beyond what a boot takes on a loaded machine (its ctest TIMEOUT is a little longer still).
constexpr unsigned BOOTSECONDS = 420;

// What a boot needs from the host's packages; why says what is missing.
struct Host {
	std::string qemu = QEMU_PATH;
	std::string busybox = "/bin/busybox";
	std::string kernel, modules, why;
};

// The newest of the kernels named vmlinuz-VERSION, by version: 6.1.0-10 comes after 6.1.0-9.
std::string newestKernel(std::vector<std::string> names)
{
	std::sort(names.begin(), names.end(),
		  [](const std::string &a, const std::string &b) { return strverscmp(a.c_str(), b.c_str()) < 0; });
	return names.back();
}

// The kernel as QEMU boots it fastest: the ELF image inside an xz-compressed bzImage, which QEMU
// starts through its PVH entry, with no decompression under emulation (about 4 s of a boot).
// Unpacked once into the build directory and shared by the boots; the bzImage itself where the
// kernel has no PVH entry, or its image cannot be unpacked here.
std::string unpackedKernel(const std::string &bzImage, const std::string &config)
{
	if (run("/bin/sh", {"-c", "grep -q '^CONFIG_PVH=y' \"$1\" && command -v xz", "sh", config}, "/").status != 0)
		return bzImage;
	std::string unpacked = std::string(KERNEL_CACHE) + "/" + bzImage.substr(bzImage.rfind('/') + 1) + ".elf";
	if (exists(unpacked))
		return unpacked;
	// The xz stream starts at its magic; what follows it in the file is not xz's, so xz's status
	// says nothing: the result is judged by its ELF header.
	run("/bin/sh",
	    {"-c",
	     "mkdir -p \"$(dirname \"$2\")\" && offset=$(LC_ALL=C grep -abo \"$(printf '\\3757zXZ')\" \"$1\" | "
	     "head -n 1 | cut -d: -f1) && [ -n \"$offset\" ] && "
	     "tail -c +$((offset + 1)) \"$1\" | xz -dcq > \"$2.$$\" 2>/dev/null; "
	     "[ \"$(head -c 4 \"$2.$$\" | od -An -tx1 | tr -d ' ')\" = 7f454c46 ] && mv \"$2.$$\" \"$2\"; "
	     "rm -f \"$2.$$\"",
	     "sh", bzImage, unpacked},
	    "/");
	return exists(unpacked) ? unpacked : bzImage;
}

Host findHost()
{
	Host h;
	if (access(h.qemu.c_str(), X_OK) != 0)
		h.why = "no " + h.qemu + " (package qemu-system-x86)";
	else if (run("/bin/sh", {"-c", "ldd " + h.busybox + " 2>&1 | grep -q 'not a dynamic'"}, "/").status != 0)
		h.why = "no static " + h.busybox + " (package busybox-static)";
	std::vector<std::string> kernels;
	for (const std::string &name : listDir("/boot"))
		if (name.rfind("vmlinuz-", 0) == 0 &&
		    exists("/lib/modules/" + name.substr(8) + "/kernel/drivers/parport"))
			kernels.push_back(name);
	if (h.why.empty() && kernels.empty())
		h.why = "no kernel with parport modules in /boot (package linux-image-amd64)";
	if (!h.why.empty())
		return h;
	std::string newest = newestKernel(kernels);
	h.kernel = "/boot/" + newest;
	h.modules = "/lib/modules/" + newest.substr(8) + "/kernel/drivers/";
	if (access(h.kernel.c_str(), R_OK) != 0)
		h.why = "cannot read " + h.kernel + " (run as root)";
	else
		h.kernel = unpackedKernel(h.kernel, "/boot/config-" + newest.substr(8));
	return h;
}

std::string hex(long value)
{
	char text[16];
	std::snprintf(text, sizeof text, "0x%03lx", value);
	return text;
}

// parport_pc finds the usual addresses by itself; another one it is told.
std::string parportPc(long port)
{
	return port == 0x378 || port == 0x278 || port == 0x3BC ? "parport_pc" : "parport_pc io=" + hex(port);
}

// What ROM.BIN holds after a case: none, the cartridge, the earlier image, or a dump saved that
// is not the cartridge (a line at fault).
enum class Rom { None, Cartridge, Earlier, Faulty };

// One case: a guest shell script run in a fresh directory holding TENNIS.BIN (the cartridge's
// first half), and what must come of it. /bin/studio2dump is built for PORT, /bin/studio2dump-card
// for CARD; users tester (in group lp) and stranger (not); /cart holds the cartridge and an
// earlier image.
struct Row {
	const char *name;
	std::string script;
	int status;
	bool wholeRun = false;             // stdout is exactly the run
	bool matches = true;               // with the match line
	std::vector<std::string> out = {}; // words on stdout
	std::vector<std::string> err = {}; // words on stderr
	Rom rom = Rom::None;
	// One entry per run the adapter saw: the one violation it may report, or "" for none. A run
	// stopped by a signal may end between two reads, or in the middle of one: then, and only
	// then, the adapter says so.
	std::vector<std::string> runs = {};
	bool untouched = false;               // not one access reached the adapter
	long maxTrips = -1;                   // USB: the round trips a run may cost at most
	std::vector<std::string> boards = {}; // USB: words in the emulated boards' account
	// Parallel port: a dirty contact on the cartridge's data bus for this case, "BIT,FIRST,EVERY"
	// as SIMDIRTY takes them (one case a machine); "" for none.
	std::string dirty = "";
	// Parallel port: lines of the cartridge stuck or shorted for this case, SIMSTUCK's SPECs
	// between spaces (one case a machine); "" for none.
	std::string stuck = "";
	// Parallel port: the cartridge decodes no A11 for this case (one case a machine).
	bool mirror = false;
};

const std::string dump = "/bin/studio2dump";
const std::string asTester = "su tester -c ";

// A machine: where its parallel port sits, the modules it loads at boot, and the cases it runs.
struct Boot {
	long port;
	std::vector<std::string> modules; // "parport_pc io=0xd010", in load order
	std::vector<Row> rows;
	bool usb = false;            // the USB stack and FT232R boards in place of the parallel port
	size_t modulesBeforeRow = 0; // the rows before this one run with no module loaded
};

// The mark that the modules' loading comes under: it names no case, so the accesses of the
// parport driver's probe are no case's.
constexpr int MODULESMARK = 254;

// Direct I/O first, with no parport driver loaded; then the driver, ppdev and lp, and the rows
// through them.
const Boot ppdevBoot = {
	PORT,
	{"parport", parportPc(PORT), "ppdev", "lp"},
	{
		// The install the README gives for direct I/O: studio2dump set-user-ID root, run by a user
		// outside lp. Root is given up before any of the user's files: ROM.BIN is the user's, and a
		// TENNIS.BIN that leads to a file only root may read is not read.
		{.name = "direct I/O, set-user-ID root, run by a user outside lp",
		 .script = "cp /bin/studio2dump /bin/studio2dump-setuid && chmod 4755 /bin/studio2dump-setuid\n"
			   "cp /cart/tennis.bin /cart/rootonly.bin && chmod 600 /cart/rootonly.bin\n"
			   "rm TENNIS.BIN && ln -s /cart/rootonly.bin TENNIS.BIN\n"
			   "su stranger -c /bin/studio2dump-setuid; status=$?\n"
			   "echo \"owner $(stat -c %U ROM.BIN)\" >&2; exit $status",
		 .status = 0,
		 .wholeRun = true,
		 .matches = false,
		 .err = {"cannot read TENNIS.BIN: Permission denied", "owner stranger\n"},
		 .rom = Rom::Cartridge,
		 .runs = {""}},
		{.name = "direct I/O as root, no parport driver loaded",
		 .script = dump,
		 .status = 0,
		 .wholeRun = true,
		 .rom = Rom::Cartridge,
		 .runs = {""}},
		{.name = "direct I/O where no port answers",
		 .script = "/bin/studio2dump-card",
		 .status = 1,
		 .err = {"direct I/O: no port answers at " + hex(cardAddress)},
		 .untouched = true},
		{.name = "ppdev, a user not in group lp",
		 .script = "su stranger -c " + dump,
		 .status = 1,
		 .err = {"cannot open /dev/parport0: Permission denied", "usermod -aG lp"},
		 .untouched = true},
		// Read twice, through ppdev: alike, and with a dirty contact that misreads one bit of the
		// second read (the 7th byte loaded then), which keeps the earlier image.
		{.name = "ppdev, a user in group lp, lp loaded and idle: --verify, a clean cartridge",
		 .script = asTester + "'" + dump + " --verify'",
		 .status = 0,
		 .wholeRun = true,
		 .err = {"reading the cartridge again, to verify the dump", "read twice: all 1024 bytes agree"},
		 .rom = Rom::Cartridge,
		 .runs = {""}},
		{.name = "--verify, a dirty contact on data bit 5",
		 .script = "cp /cart/earlier.bin ROM.BIN\n" + asTester + "'" + dump + " --verify'",
		 .status = 4,
		 .wholeRun = true,
		 .matches = false, // a verdict that ends the run comes before any match
		 .err = {"the two reads differ at 1 of the 1024 addresses", "$0406: ", "(bit D5)",
			 "Every difference is in data bit D5"},
		 .rom = Rom::Earlier,
		 .runs = {""},
		 .dirty = "5,1030,0"},
		// Lines at fault the same way on every read: the dump's structure names them, with no
		// word of a match, and the faulty image is saved. With --st2, the second window read too,
		// a mirror of the first here (the cartridge decodes no A11), and a .st2 image written.
		{.name = "--st2, data line D1 stuck high, address line MA6 stuck low, no A11 decoded",
		 .script = asTester + "'" + dump +
			   " --st2 whole.st2'; status=$?\n"
			   "echo \"whole.st2: $(head -c 4 whole.st2) $(stat -c %s whole.st2)\" >&2; exit $status",
		 .status = 0,
		 .wholeRun = true,
		 .matches = false,
		 .err = {"  data bit D1 reads 1 at every address",
			 "  address bit A6 (the cartridge's MA6) changes nothing",
			 "a dump that looks blank or faulty is no match for anything",
			 "reading 0x0c00-0x0fff, the cartridge's second window, for whole.st2",
			 "second window 0x0c00-0x0cff: a mirror of the first window",
			 "second window 0x0f00-0x0fff: a mirror of the first window", "whole.st2: RCA2 1280\n"},
		 .rom = Rom::Faulty,
		 .runs = {""},
		 .stuck = "D1=1 MA6=0",
		 .mirror = true},
		{.name = "ended by SIGINT in the middle of the dump, then run again",
		 .script = "cp /cart/earlier.bin ROM.BIN\n"
			   "{ " +
			   asTester + dump +
			   "; echo \"first run: $?\"; } | while read -r line; do\n"
			   "  echo \"$line\"; case \"$line\" in *'$0500'*) kill -INT $(pidof studio2dump);; esac\n"
			   "done\n"
			   "cmp -s ROM.BIN /cart/earlier.bin && echo 'ROM.BIN as it was'\n" +
			   asTester + dump,
		 .status = 0,
		 .out = {"first run: 130\nROM.BIN as it was\n", "Complete.\nImage Matches TENNIS Rom.\n"},
		 .rom = Rom::Cartridge,
		 .runs = {"the run ended in the middle of a read", ""}},
		// The rules the stand-in driver keeps, asked of the real one.
		{.name = "ppdev's rules, as the stand-in driver keeps them",
		 .script = "ppprobe /dev/parport0 /proc/sys/dev/parport/parport0/devices/active",
		 .status = 0,
		 .out = {"active before the claim: none\n"
			 "PPWDATA unclaimed: Invalid argument\n"
			 "PPRSTATUS unclaimed: Invalid argument\n"
			 "PPDATADIR unclaimed: Invalid argument\n"
			 "PPRELEASE unclaimed: Invalid argument\n"
			 "PPCLAIM: ok\n"
			 "active while claimed: ppdev0\n"
			 "PPCLAIM again: Invalid argument\n"
			 "PPDATADIR 0: ok\n"
			 "PPRELEASE: ok\n"
			 "active after the release: none\n"}},
		// Why the tool asks for no exclusive access: beside lp, merely loaded, it costs the claim.
		{.name = "PPEXCL beside an idle lp",
		 .script = "ppprobe /dev/parport0 /proc/sys/dev/parport/parport0/devices/active excl",
		 .status = 0,
		 .out = {"PPEXCL: ok\nPPCLAIM after PPEXCL: No such device or address\n"}},
		{.name = "lp holding the port, writing to a printer that stays busy",
		 .script = "echo x > /dev/lp0 &\n"
			   // lp takes the port once the writer runs: wait for that event; the bound is only
			   // there so that a guest that never sees it still ends.
			   "active=/proc/sys/dev/parport/parport0/devices/active\n"
			   "for i in $(seq 1200); do grep -q lp $active && break; sleep 0.05; done\n"
			   "echo \"holder: $(cat $active)\"\n"
			   // A run that waited for the port would be stopped here, and show as status 137.
			   "timeout -s KILL 100 " +
			   asTester + dump +
			   "; status=$?\n"
			   "kill $!; wait; exit $status",
		 .status = 1,
		 .out = {"holder: lp\n"},
		 .err = {"/dev/parport0 is held by lp", "rmmod lp"}},
	},
	false, // the parallel port
	3};    // modulesBeforeRow: the three direct-I/O rows run with no driver loaded

const Boot cardBoot = {
	cardAddress,
	{"parport", parportPc(cardAddress), "ppdev"},
	{
		{.name = "a card elsewhere, the build for it",
		 .script = asTester + "/bin/studio2dump-card",
		 .status = 0,
		 .out = {"Port Address = " + hex(cardAddress).substr(2) + "\n",
			 "ROM Reading reached $0800.\nComplete.\nImage Matches TENNIS Rom.\n"},
		 .rom = Rom::Cartridge,
		 .runs = {""}},
		{.name = "a card elsewhere, the build for PORT",
		 .script = asTester + dump,
		 .status = 1,
		 .err = {[] {
			 char text[100];
			 std::snprintf(text, sizeof text,
				       "the kernel knows parport0 at 0x%03lx; build with -DSTUDIO2DUMP_PORT=0x%03lX",
				       cardAddress, cardAddress);
			 return std::string(text);
		 }()},
		 .untouched = true},
	}};

// The USB machine: the kernel's USB core, vhci_hcd and ftdi_sio, with FT232R boards emulated in
// the guest (ftdiemu) and plugged in and out through vhci_hcd; the guest's own libusb and
// libftdi drive them. Users tester (in plugdev) and stranger (not).
const std::string ftdiDump = "/bin/studio2dump-ftdi";

const Boot usbBoot = {
	0,
	{"usb-common", "usbcore", "usbip-core", "vhci-hcd", "usbserial", "ftdi_sio"},
	{
		// Read twice on the FT232R, one round trip a byte: alike, and with a dirty contact planted
		// in the emulated board. After the dump the kernel's serial driver has the board again.
		{.name = "--verify on the FT232R, a clean cartridge, a user in plugdev, the node as the udev rule "
			 "makes it",
		 .script = "plug 0 FT0001 && permit\n" + asTester + "'" + ftdiDump +
			   " --verify'; status=$?\n"
			   "for i in $(seq 1200); do [ -e /dev/ttyUSB0 ] && break; sleep 0.05; done\n"
			   "[ -e /dev/ttyUSB0 ] && echo 'the serial port is back' >&2\n"
			   "unplug 0; exit $status",
		 .status = 0,
		 .wholeRun = true,
		 .err = {"read twice: all 1024 bytes agree", "the serial port is back"},
		 .rom = Rom::Cartridge,
		 .runs = {""},
		 .maxTrips = 2 * ROMSIZE},
		{.name = "--verify on the FT232R, a dirty contact on data bit 2",
		 .script = "cp /cart/earlier.bin ROM.BIN\nplug 0 FT0001 dirty=2,1100,0 && permit\n" + asTester + "'" +
			   ftdiDump + " --verify'; status=$?\nunplug 0; exit $status",
		 .status = 4,
		 .wholeRun = true,
		 .matches = false, // a verdict that ends the run comes before any match
		 .err = {"the two reads differ at 1 of the 1024 addresses", "$044c: ", "(bit D2)"},
		 .rom = Rom::Earlier,
		 .runs = {""}},
		// Lines at fault, named from the dump's structure; with --st2 the second window too, in
		// 1,024 more round trips, a mirror of the first (the cartridge decodes no A11).
		{.name = "FT232R: --st2, data line D6 stuck low, MA4 and MA5 shorted, no A11 decoded",
		 .script = "plug 0 FT0001 stuck=D6=0 stuck=MA4=MA5 mirror && permit\n" + asTester + "'" + ftdiDump +
			   " --st2 whole.st2'; status=$?\n"
			   "echo \"whole.st2: $(head -c 4 whole.st2) $(stat -c %s whole.st2)\" >&2\nunplug 0; exit "
			   "$status",
		 .status = 0,
		 .wholeRun = true,
		 .matches = false,
		 .err = {"  data bit D6 reads 0 at every address",
			 "  address bits A4 (the cartridge's MA4) and A5 (the cartridge's MA5) act as one",
			 "a dump that looks blank or faulty is no match for anything",
			 "reading 0x0c00-0x0fff, the cartridge's second window, for whole.st2",
			 "second window 0x0d00-0x0dff: a mirror of the first window", "whole.st2: RCA2 1280\n"},
		 .rom = Rom::Faulty,
		 .runs = {""},
		 .maxTrips = 2 * ROMSIZE},
		{.name = "FT232R, a user without access to the node",
		 .script = "plug 0 FT0001\n" + asTester + ftdiDump + "; status=$?\nunplug 0; exit $status",
		 .status = 1,
		 .err = {"cannot open the board FT232R, serial FT0001", "Permission denied",
			 "60-studio2dump-ftdi.rules", "plugdev"}},
		{.name = "FT232R pulled out in the middle of a dump, then plugged back",
		 .script = "cp /cart/earlier.bin ROM.BIN\nplug 0 FT0001 && permit\n"
			   "{ " +
			   asTester + ftdiDump +
			   "; echo \"first run: $?\"; } | while read -r line; do\n"
			   "  echo \"$line\"; case \"$line\" in *'$0500'*) echo 0 > $VHCI/detach;; esac\n"
			   "done\n"
			   "unplugged 0\n"
			   "cmp -s ROM.BIN /cart/earlier.bin && echo 'ROM.BIN as it was'\n"
			   "plug 0 FT0001 && permit\n" +
			   asTester + ftdiDump + "; status=$?\nunplug 0; exit $status",
		 .status = 0,
		 .out = {"first run: 1\nROM.BIN as it was\n", "Complete.\nImage Matches TENNIS Rom.\n"},
		 .err = {"the board FT232R, serial FT0001 at bus 001 device",
			 "stopped answering in the middle of the dump", "Plug it back in"},
		 .rom = Rom::Cartridge,
		 .runs = {"the run ended in the middle of a read", ""}},
		{.name = "FT232R held by another program",
		 .script = "plug 0 FT0001 && permit\n: > /tmp/holding\n" + asTester +
			   "\"usbhold $(node FT0001)\" > /tmp/holding &\n"
			   "for i in $(seq 1200); do grep -q holding /tmp/holding && break; sleep 0.05; done\n" +
			   asTester + ftdiDump + "; status=$?\nkill $!; unplug 0; exit $status",
		 .status = 1,
		 .err = {"the board FT232R, serial FT0001 at bus 001 device",
			 "is held by another program: usbhold (pid"}},
		// The emulated chip stops clocking while its buffer to the PC is full: a write that no read
		// drains is taken only as far as its buffers go, then stalls until libusb gives up.
		{.name = "a write far ahead of the reads stalls, as on the chip",
		 // What fits is taken however slow the machine (a generous time-out); what does not
		 // never is, so a short one tells it.
		 .script = "plug 0 FT0001\nftdiwrite 256 60000; ftdiwrite 4096 1000; unplug 0",
		 .status = 0,
		 .out = {"256 bytes taken\n4096 bytes: stalled"},
		 // It puts the lines at rest in one write, as no dump does.
		 .runs = {"more than one line changed in one write", "more than one line changed in one write"}},
		{.name = "no FT232R plugged in",
		 .script = asTester + ftdiDump,
		 .status = 1,
		 .err = {"no FTDI board is plugged in"}},
		{.name = "two boards, none chosen, then one chosen by its serial number",
		 .script = "plug 0 FT0001 && plug 1 FT0002 && permit\n" + asTester + ftdiDump +
			   "; echo \"none chosen: $?\"\n" + asTester + "'" + ftdiDump +
			   " --board FT0002'; status=$?\nunplug 0; unplug 1; exit $status",
		 .status = 0,
		 .out = {"none chosen: 1\n", "Board = FT232R, serial FT0002 at bus 001 device ",
			 "Complete.\nImage Matches TENNIS Rom.\n"},
		 .err = {"2 boards the tool can drive are plugged in: choose one with --board", "--board FT0001",
			 "--board FT0002"},
		 .rom = Rom::Cartridge,
		 .runs = {""}},
		// The boards hobbyists have: a chip that stops answering, one that loses a packet of
		// samples, clones sharing one serial number, and a clone whose product ID a driver erased
		// beside a JTAG adapter's FT2232H. A run that waited for ever would be ended by the outer
		// bound, and show as status 137.
		{.name = "a chip that stops answering in the middle of a dump",
		 .script = "cp /cart/earlier.bin ROM.BIN\nplug 0 FT0001 silent=300 && permit\ntimeout -s KILL 100 " +
			   asTester + ftdiDump + "; status=$?\nunplug 0; exit $status",
		 .status = 1,
		 .err = {"the board FT232R, serial FT0001 at bus 001 device", "stopped answering (it took",
			 "Unplug it and plug it back in"},
		 .rom = Rom::Earlier,
		 .runs = {"the run ended in the middle of a read"}},
		{.name = "a packet of samples lost in the middle of a dump",
		 .script = "cp /cart/earlier.bin ROM.BIN\nplug 0 FT0001 lose=300 && permit\ntimeout -s KILL 100 " +
			   asTester + ftdiDump + "; status=$?\nunplug 0; exit $status",
		 .status = 1,
		 .err = {"bytes it was sent: a packet of samples was lost", "USB 2 port"},
		 .rom = Rom::Earlier,
		 .runs = {"the run ended in the middle of a read"}},
		{.name = "two clones with one serial number, one chosen by its USB port path",
		 .script = "plug 0 A50285BI && plug 1 A50285BI && permit\n" + asTester + ftdiDump +
			   "; echo \"none chosen: $?\"\n" + asTester + "'" + ftdiDump +
			   " --board 1-2'; status=$?\nunplug 0; unplug 1; exit $status",
		 .status = 0,
		 .out = {"none chosen: 1\n", "Board = FT232R, serial A50285BI at bus 001 device ",
			 "Complete.\nImage Matches TENNIS Rom.\n"},
		 .err = {"2 boards the tool can drive are plugged in", "--board 1-1 ", "--board 1-2 ",
			 "its serial number is not its own"},
		 .rom = Rom::Cartridge,
		 .runs = {""}},
		// The one board the tool can drive is taken with no --board: here a clone listed only by
		// FTDI's vendor ID, beside an FT230X, which it cannot.
		{.name = "a clone whose product ID was erased to 0000, beside an FT230X",
		 .script = "plug 0 FX0001 chip=FT230X && plug 1 A50285BI product=0000 && permit\n" + asTester +
			   ftdiDump + "; status=$?\nunplug 0; unplug 1; exit $status",
		 .status = 0,
		 .out = {"Board = FT232R whose product ID was erased to 0000, serial A50285BI at bus 001 device ",
			 "Complete.\nImage Matches TENNIS Rom.\n"},
		 .rom = Rom::Cartridge,
		 .runs = {""}},
		// The rest of the family, each as the chip table has it: an FT232H at high speed, its
		// packets 512 bytes; an FT2232H whose channel A a JTAG program holds, dumped on B with A's
		// pins untouched; an FT231X; and an FT230X, refused.
		{.name = "an FT232H on a high-speed port",
		 .script = "plug 0 UART01 chip=FT232H && permit\n" + asTester + ftdiDump +
			   "; status=$?\nunplug 0; exit $status",
		 .status = 0,
		 .out = {"Board = FT232H, serial UART01 at bus 001 device ", "Complete.\nImage Matches TENNIS Rom.\n",
			 "(each level held " + std::to_string(WIRECLOCKS) + " clocks of the "},
		 .rom = Rom::Cartridge,
		 .runs = {""},
		 .maxTrips = ROMSIZE},
		{.name = "an FT2232H whose channel A another program holds, dumped on channel B",
		 .script = "plug 0 JTAG01 chip=FT2232H adapter=B && permit\n: > /tmp/holding\n" + asTester +
			   "\"usbhold $(node JTAG01)\" > /tmp/holding &\n"
			   "for i in $(seq 1200); do grep -q holding /tmp/holding && break; sleep 0.05; done\n" +
			   asTester + ftdiDump + "; echo \"none chosen: $?\"\n" + asTester + "'" + ftdiDump +
			   " --board JTAG01:B'; status=$?\nkill $!; unplug 0; exit $status",
		 .status = 0,
		 .out = {"none chosen: 1\n", "Board = FT2232H, serial JTAG01 at bus 001 device ", ", channel B\n",
			 "Complete.\nImage Matches TENNIS Rom.\n"},
		 .err = {"channel A of the board FT2232H, serial JTAG01 at bus 001 device",
			 "is held by another program: usbhold (pid", "--board JTAG01:B"},
		 .rom = Rom::Cartridge,
		 .runs = {""},
		 .maxTrips = ROMSIZE,
		 .boards = {"channel A: untouched"}},
		{.name = "an FT231X",
		 .script = "plug 0 FX0001 chip=FT231X && permit\n" + asTester + ftdiDump +
			   "; status=$?\nunplug 0; exit $status",
		 .status = 0,
		 .out = {"Board = FT231X, serial FX0001 at bus 001 device ", "Complete.\nImage Matches TENNIS Rom.\n"},
		 .rom = Rom::Cartridge,
		 .runs = {""},
		 .maxTrips = ROMSIZE},
		{.name = "an FT230X, refused",
		 .script = "plug 0 FX0002 chip=FT230X && permit\n" + asTester + ftdiDump +
			   "; status=$?\nunplug 0; exit $status",
		 .status = 1,
		 .err = {"the board FT230X, serial FX0002 at bus 001 device",
			 "cannot be used: it has four bit-bang lines"}},
	},
	true};

const std::vector<uint8_t> cartridge = randomImage(101);
const std::vector<uint8_t> earlier = randomImage(102);

// Copies a file into the initramfs tree at the same path, or at to. A caller checks for a fatal
// failure (ASSERT_NO_FATAL_FAILURE), so that a boot stops at the first file it lacks.
void copyIn(const std::string &tree, const std::string &from, std::string to = "")
{
	if (to.empty())
		to = from;
	Result r = run("/bin/sh",
		       {"-c", "mkdir -p \"$(dirname \"$1$3\")\" && cp -L \"$2\" \"$1$3\"", "sh", tree, from, to}, "/");
	ASSERT_EQ(r.status, 0) << from << ": " << r.err;
}

// Copies the kernel module at PATH (without its ending) to TO, unpacked: a distribution may ship
// its modules as .ko, .ko.xz or .ko.zst, and the guest's insmod takes them plain.
void copyModule(const std::string &path, const std::string &to)
{
	std::string unpack;
	if (exists(path + ".ko"))
		unpack = "cat \"$1.ko\"";
	else if (exists(path + ".ko.xz"))
		unpack = "/bin/busybox unxz -c \"$1.ko.xz\"";
	else if (exists(path + ".ko.zst"))
		unpack = "zstd -dcq \"$1.ko.zst\"";
	ASSERT_FALSE(unpack.empty()) << "no module " << path << ".ko, .ko.xz or .ko.zst";
	Result r = run("/bin/sh", {"-c", "mkdir -p \"$(dirname \"$2\")\" && " + unpack + " > \"$2\"", "sh", path, to},
		       "/");
	ASSERT_EQ(r.status, 0) << path << ": " << r.err;
}

// Where two images first differ, as a cartridge address: a mismatch names the byte to look at.
std::string difference(const std::vector<uint8_t> &got, const std::vector<uint8_t> &expected)
{
	if (got.size() != expected.size())
		return "ROM.BIN holds " + std::to_string(got.size()) + " bytes, not " + std::to_string(expected.size());
	size_t differing = 0, first = got.size();
	for (size_t k = 0; k < got.size(); k++)
		if (got[k] != expected[k] && differing++ == 0)
			first = k;
	if (differing == 0)
		return "";
	char text[120];
	std::snprintf(text, sizeof text, "%zu bytes differ, the first at $%04zx: 0x%02x, not 0x%02x", differing,
		      ROMBASE + first, got[first], expected[first]);
	return text;
}

// The shared libraries a binary loads, as ldd names them.
std::vector<std::string> libraries(const std::string &binary)
{
	// Lines such as "libz.so.1 => /lib/x86_64-linux-gnu/libz.so.1 (0x...)": the path before " (0x".
	Result r = run("/usr/bin/ldd", {binary}, "/");
	std::vector<std::string> found;
	std::istringstream lines(r.out);
	for (std::string line; std::getline(lines, line);) {
		size_t end = line.find(" (0x"), start = line.find('/');
		if (end != std::string::npos && start < end)
			found.push_back(line.substr(start, end - start));
	}
	return found;
}

#ifdef FTDI_PATH
// What the installed udev rule sets for the FT232R's node: KEY="VALUE" out of the rule file.
std::string ruleValue(const std::string &key)
{
	std::string rule = readText(rulePath);
	size_t at = rule.find(", " + key + "=\"");
	if (at == std::string::npos)
		return "";
	at += key.size() + 4;
	return rule.substr(at, rule.find('"', at) - at);
}
#endif

// The guest's shell helpers for the USB cases: plug PORT SERIAL [CHIP|FAULT]... (an emulated FT232R,
// or what ftdiemu is asked to be, on vhci port PORT, waiting until its node is there or the
// emulator has ended; the count only bounds a guest that never sees either), unplug PORT (and
// wait for the emulator's account),
// unplugged PORT (only the wait), node SERIAL (the board's device node), and permit (the node as
// the installed udev rule leaves it).
std::string usbFunctions()
{
	std::string group, mode;
#ifdef FTDI_PATH
	group = ruleValue("GROUP");
	mode = ruleValue("MODE");
#endif
	return "VHCI=/sys/devices/platform/vhci_hcd.0\n"
	       "node() { for d in /sys/bus/usb/devices/*; do [ \"$(cat $d/serial 2>/dev/null)\" = \"$1\" ] && "
	       "printf '/dev/bus/usb/%03d/%03d\\n' $(cat $d/busnum) $(cat $d/devnum) && return 0; done; return 1; }\n"
	       // vhci_hcd's port P is port P + 1 of bus 1's root hub: USB port path 1-(P + 1).
	       "at() { d=/sys/bus/usb/devices/1-$(($1 + 1)); [ -e $d/devnum ] && "
	       "printf '/dev/bus/usb/%03d/%03d\\n' $(cat $d/busnum) $(cat $d/devnum); }\n"
	       "plug() { p=$1 s=$2; shift 2; ftdiemu $p $s /cart/cart.bin \"$@\" 2>> /tmp/emu.log & eval EMU$p=$!\n"
	       "  for i in $(seq 2400); do n=$(at $p) && [ -e \"$n\" ] && return 0\n"
	       "    eval kill -0 \\$EMU$p 2>/dev/null || break; sleep 0.05; done\n"
	       "  echo \"board $s did not show\" >&2; return 1; }\n"
	       "unplugged() { eval wait \\$EMU$1; }\n"
	       "unplug() { echo $1 > $VHCI/detach; unplugged $1; }\n"
	       "permit() { for d in /sys/bus/usb/devices/*; do\n"
	       "  case \"$(cat $d/idVendor 2>/dev/null):$(cat $d/idProduct 2>/dev/null)\" in "
	       "0403:6001|0403:0000|0403:6010|0403:6011|0403:6014|0403:6015) ;; "
	       "*) "
	       "continue;; esac\n"
	       "  n=$(printf '/dev/bus/usb/%03d/%03d' $(cat $d/busnum) $(cat $d/devnum))\n"
	       "  chgrp " +
	       group + " $n && chmod " + mode + " $n; done; }\n";
}

// The guest's /init for one boot and its rows.
std::string initScript(const Boot &boot)
{
	std::ostringstream s;
	s << "#!/bin/busybox sh\n"
	     "/bin/busybox --install -s /bin\nexport PATH=/bin\n"
	     "mount -t proc proc /proc; mount -t sysfs sysfs /sys; mount -t devtmpfs devtmpfs /dev\n";
	if (!boot.usb) {
		// First, that QEMU's port answers at all where it was put: its control register keeps what
		// is written (QEMU 7.2 leaves a port at 0x3bc silent, for one).
		s << "printf '\\016' | dd of=/dev/port bs=1 seek=" << boot.port + 2 << " count=1 2>/dev/null\n"
		  << "echo \"@@ control $(dd if=/dev/port bs=1 skip=" << boot.port + 2
		  << " count=1 2>/dev/null | od -An -tx1 | tr -d ' ')\"\n"
		  << "printf '\\014' | dd of=/dev/port bs=1 seek=" << boot.port + 2 << " count=1 2>/dev/null\n";
	}
	if (!boot.usb) {
		// The adapter tells the cases apart by the marks written to a port of their own.
		s << "mark() { printf \"\\\\$(printf %o $1)\" | dd of=/dev/port bs=1 seek=" << MARKPORT
		  << " count=1 2>/dev/null; }\n";
	}
	auto load = [&] {
		for (const std::string &module : boot.modules) {
			std::string name = module.substr(0, module.find(' '));
			s << "insmod /modules/" << name << ".ko" << module.substr(name.size()) << "\n";
		}
		// As udev sets them up on a distribution.
		if (!boot.usb)
			s << "for d in /dev/parport* /dev/lp*; do [ -e \"$d\" ] && chgrp lp \"$d\" && chmod 660 "
			     "\"$d\"; done\n";
	};
	if (boot.modulesBeforeRow == 0)
		load();
	if (boot.usb)
		s << usbFunctions();
	s << "echo '@@ booted'\n";
	for (size_t i = 0; i < boot.rows.size(); i++) {
		if (i > 0 && i == boot.modulesBeforeRow) {
			s << "mark " << MODULESMARK << "\n";
			load();
		}
		s << "mkdir /case" << i << "; cd /case" << i << "; cp /cart/tennis.bin TENNIS.BIN; chmod 777 .\n";
		if (!boot.usb)
			s << "mark " << i << "\n";
		s << "(\n" << boot.rows[i].script << "\n) > /out 2> /err; echo \"@@" << i << " status $?\"\n";
		s << "sed 's/^/@@" << i << " out /' /out; sed 's/^/@@" << i << " err /' /err\n";
		s << "[ -f ROM.BIN ] && echo \"@@" << i << " rom $(od -An -v -tx1 ROM.BIN | tr -d ' \\n')\"\n";
		s << "echo \"@@" << i << " files $(ls | tr '\\n' ' ')\"\n";
		// The boards' account of the case.
		if (boot.usb)
			s << "[ -f /tmp/emu.log ] && sed 's/^/@@" << i
			  << " adapter /' /tmp/emu.log; rm -f /tmp/emu.log\n";
	}
	if (!boot.usb)
		s << "mark " << LASTMARK << "\n";
	s << "dmesg | sed 's/^/@@ dmesg /'\necho '@@ done'\npoweroff -f\n";
	return s.str();
}

// What came back from one boot: per row, its stdout, stderr, status, ROM.BIN and files; and the
// adapter's account of each mark.
struct Seen {
	std::string out, err, files;
	int status = -1;
	bool hasRom = false;
	std::vector<uint8_t> rom;
	std::vector<std::pair<unsigned long, std::string>> runs; // violations, and their report
	long outside = -1;                                       // accesses outside runs
	std::string boards;                                      // USB: the emulated boards' account
	long trips = -1;                                         // USB: round trips of the last run
};

std::vector<uint8_t> fromHex(const std::string &text)
{
	std::vector<uint8_t> bytes;
	for (size_t i = 0; i + 1 < text.size(); i += 2)
		bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
	return bytes;
}

void parseConsole(const std::string &console, std::vector<Seen> &seen)
{
	// Lines "@@N WHAT REST": case N, what of it, and the rest of the line.
	std::istringstream lines(console);
	for (std::string line; std::getline(lines, line);) {
		line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
		unsigned long i;
		char what[8];
		int rest = -1;
		if (std::sscanf(line.c_str(), "@@%lu %7[a-z]%n", &i, what, &rest) != 2 || i >= seen.size())
			continue;
		std::string text = line.substr(static_cast<size_t>(rest));
		if (!text.empty() && text[0] == ' ')
			text.erase(0, 1);
		std::string kind = what;
		if (kind == "status")
			seen[i].status = std::stoi(text);
		else if (kind == "out")
			seen[i].out += text + "\n";
		else if (kind == "err")
			seen[i].err += text + "\n";
		else if (kind == "rom") {
			seen[i].hasRom = true;
			seen[i].rom = fromHex(text);
		} else if (kind == "files")
			seen[i].files = text;
		else if (kind == "adapter")
			seen[i].boards += text + "\n";
	}
}

void parseAdapter(const std::string &report, std::vector<Seen> &seen)
{
	std::istringstream lines(report);
	// "adapter: mark M run K: A accesses, V violations" and "adapter: mark M: A accesses outside runs".
	std::string *last = nullptr;
	for (std::string line; std::getline(lines, line);) {
		unsigned long mark, run, accesses, count;
		int end = -1;
		if (std::sscanf(line.c_str(), "adapter: mark %lu run %lu: %lu accesses, %lu violations%n", &mark, &run,
				&accesses, &count, &end) == 4 &&
		    static_cast<size_t>(end) == line.size() && mark < seen.size()) {
			auto &runs = seen[mark].runs;
			runs.push_back({count, ""});
			last = &runs.back().second;
		} else if (std::sscanf(line.c_str(), "adapter: mark %lu: %lu accesses outside runs%n", &mark, &count,
				       &end) == 2 &&
			   static_cast<size_t>(end) == line.size() && mark < seen.size()) {
			seen[mark].outside = static_cast<long>(count);
			last = nullptr;
		} else if (last != nullptr && line.find("protocol violation") != std::string::npos) {
			*last += line + "\n";
		}
	}
}

// The emulated boards' account of one case: "run K: A accesses, V violations" with the violations
// listed, then "ftdi: R round trips, B bytes clocked".
void parseBoards(Seen &seen)
{
	std::istringstream lines(seen.boards);
	std::string *last = nullptr;
	for (std::string line; std::getline(lines, line);) {
		unsigned long run, accesses, count, bytes;
		if (std::sscanf(line.c_str(), "run %lu: %lu accesses, %lu violations", &run, &accesses, &count) == 3) {
			seen.runs.push_back({count, ""});
			last = &seen.runs.back().second;
		} else if (std::sscanf(line.c_str(), "ftdi: %lu round trips, %lu bytes", &count, &bytes) == 2) {
			seen.trips = static_cast<long>(count);
		} else if (last != nullptr && line.find("protocol violation") != std::string::npos) {
			*last += line + "\n";
		}
	}
}

// The settings lines of studio2dump-ftdi as this build prints them, the board's device number
// masked (masked the same way in what the guest printed).
std::string ftdiSettings(const std::string &serial)
{
#ifndef FTDI_PATH
	return serial; // no FT232R program is built, and no USB row runs
#else
	char text[400];
	std::snprintf(text, sizeof text,
		      "Pause = %d ns on the wire (each level held %d clocks of the %d kHz bit-bang clock, the first of "
		      "which may be cut short)\n"
		      "Board = FT232R, serial %s at bus 001 device ###\n",
		      WIREPAUSE, WIRECLOCKS + 1, BITBANGCLOCK / 1000, serial.c_str());
	return text;
#endif
}

std::string maskDevice(std::string out)
{
	size_t at = out.find(" at bus 001 device ");
	if (at != std::string::npos && at + 22 <= out.size())
		out.replace(at + 19, 3, "###");
	return out;
}

// Boots the machine once with its rows, and checks each.
void runBoot(const Boot &boot)
{
	Host host = findHost();
	if (!host.why.empty())
		GTEST_SKIP() << "kernel tests skipped: " << host.why;

	TempDir dir(false);
	std::string tree = dir.file("tree");
	ASSERT_NO_FATAL_FAILURE(copyIn(tree, host.busybox, "/bin/busybox"));
	std::vector<std::string> binaries = {real, card, probe};
	std::vector<std::string> modules = {"parport/parport", "parport/parport_pc", "char/ppdev", "char/lp"};
	if (boot.usb) {
#ifdef FTDI_PATH
		binaries = usbBinaries;
		modules = {"usb/common/usb-common", "usb/core/usbcore",     "usb/usbip/usbip-core",
			   "usb/usbip/vhci-hcd",    "usb/serial/usbserial", "usb/serial/ftdi_sio"};
#else
		GTEST_SKIP() << "studio2dump-ftdi is not built here (libftdi1-dev, libusb-1.0-0-dev)";
#endif
	}
	for (const std::string &binary : binaries) {
		std::string to = "/bin/" + binary.substr(binary.rfind('/') + 1);
		ASSERT_NO_FATAL_FAILURE(copyIn(tree, binary, to));
		for (const std::string &library : libraries(binary))
			ASSERT_NO_FATAL_FAILURE(copyIn(tree, library));
	}
	for (const std::string &module : modules) {
		std::string base = module.substr(module.rfind('/') + 1);
		ASSERT_NO_FATAL_FAILURE(copyModule(host.modules + module, tree + "/modules/" + base + ".ko"));
	}
	for (const char *d : {"/proc", "/sys", "/dev", "/tmp", "/etc", "/cart"})
		mkdir((tree + d).c_str(), 0755);
	writeBytes(tree + "/cart/cart.bin", cartridge);
	writeBytes(tree + "/cart/tennis.bin", std::vector<uint8_t>(cartridge.begin(), cartridge.begin() + 512));
	writeBytes(tree + "/cart/earlier.bin", earlier);
	auto text = [](const std::string &t) { return std::vector<uint8_t>(t.begin(), t.end()); };
	writeBytes(tree + "/etc/passwd",
		   text("root:x:0:0:root:/:/bin/sh\ntester:x:1000:1000::/:/bin/sh\nstranger:x:1001:1001::/:/bin/sh\n"));
	writeBytes(tree + "/etc/group",
		   text("root:x:0:\nlp:x:7:tester\nplugdev:x:46:tester\ntester:x:1000:\nstranger:x:1001:\n"));
	writeBytes(tree + "/init", text(initScript(boot)));
	chmod((tree + "/init").c_str(), 0755);
	Result cpio = run("/bin/sh", {"-c", "find . | " + host.busybox + " cpio -o -H newc > ../initrd.cpio"}, tree);
	ASSERT_EQ(cpio.status, 0) << cpio.err;

	// The adapter: a file of its own for QEMU to "open", answered by the preloaded shim.
	writeBytes(dir.file("adapter"), {});
	writeBytes(dir.file("marks"), {});
	writeBytes(dir.file("cart.bin"), cartridge);
	std::vector<std::string> args = {"-M",          "pc",
					 "-accel",      "tcg",
					 "-m",          "256",
					 "-nodefaults", "-no-reboot",
					 "-display",    "none",
					 "-monitor",    "none",
					 "-kernel",     host.kernel,
					 "-initrd",     dir.file("initrd.cpio"),
					 "-append",     "console=ttyS0 quiet loglevel=1 panic=-1 rdinit=/init",
					 "-serial",     "file:" + dir.file("console.txt")};
	if (!boot.usb)
		args.insert(args.end(), {"-chardev", "parallel,id=pp0,path=" + dir.file("adapter"), "-device",
					 "isa-parallel,chardev=pp0,iobase=" + hex(boot.port), "-chardev",
					 "file,id=marks,path=" + dir.file("marks"), "-device",
					 "isa-debugcon,chardev=marks,iobase=" + hex(MARKPORT)});
	else // one CPU: with two, every USB round trip costs ten times as long under TCG. The guest's
	     // clock counts its instructions, 8 ns each (a fixed shift: the guest sees the same time
	     // whatever the host's load, so that a starved host never makes the emulated board miss
	     // the tool's deadline), and jumps over the time it sleeps, so that waiting for a timer (a
	     // USB frame, a latency period) costs no time here. (Not on the parallel port, whose
	     // every access would then end a block of translated code.)
		args.insert(args.end(), {"-smp", "1", "-icount", "shift=3,sleep=off"});
	std::string shim = SHIM_PATH, cart = dir.file("cart.bin"), adapter = dir.file("adapter"),
		    marks = dir.file("marks"), dirty, stuck, mirror;
	for (size_t i = 0; i < boot.rows.size(); i++) {
		if (!boot.rows[i].dirty.empty())
			dirty = std::to_string(i) + "," + boot.rows[i].dirty;
		if (!boot.rows[i].stuck.empty())
			stuck = std::to_string(i) + "," + boot.rows[i].stuck;
		if (boot.rows[i].mirror)
			mirror = std::to_string(i);
	}
	Result qemu = run(host.qemu, args, dir.path(), [&] {
		alarm(BOOTSECONDS);
		if (boot.usb)
			return;
		setenv("LD_PRELOAD", shim.c_str(), 1);
		setenv("STUDIO2_ADAPTER", adapter.c_str(), 1);
		setenv("STUDIO2_CARTRIDGE", cart.c_str(), 1);
		setenv("STUDIO2_MARKS", marks.c_str(), 1);
		if (!dirty.empty())
			setenv("STUDIO2_DIRTY", dirty.c_str(), 1);
		if (!stuck.empty())
			setenv("STUDIO2_STUCK", stuck.c_str(), 1);
		if (!mirror.empty())
			setenv("STUDIO2_MIRROR", mirror.c_str(), 1);
	});
	std::string console = exists(dir.file("console.txt")) ? readText(dir.file("console.txt")) : "";
	ASSERT_NE(console.find("@@ done"), std::string::npos)
		<< "the guest did not finish (status " << qemu.status << ")\n"
		<< qemu.err << console;

	size_t control = console.find("@@ control ");
	if (control != std::string::npos && (std::stoul(console.substr(control + 11, 2), nullptr, 16) & 0x0F) != 0x0E)
		GTEST_SKIP() << "kernel tests skipped: QEMU's emulated parallel port does not answer at "
			     << hex(boot.port) << ", so nothing there can be tested";
	std::vector<Seen> seen(boot.rows.size());
	parseConsole(console, seen);
	if (boot.usb)
		for (Seen &one : seen)
			parseBoards(one);
	else
		parseAdapter(qemu.err, seen);
	for (size_t i = 0; i < boot.rows.size(); i++) {
		const Row &row = boot.rows[i];
		const Seen &s = seen[i];
		std::string context = std::string(row.name) + "\nstdout:\n" + s.out + "stderr:\n" + s.err +
				      (boot.usb ? "boards:\n" + s.boards : "");
		EXPECT_EQ(s.status, row.status) << context;
		std::string settings = boot.usb ? ftdiSettings("FT0001") : "";
		std::string out = boot.usb ? maskDevice(s.out) : s.out;
		if (row.wholeRun && row.rom == Rom::Cartridge) {
			// A whole dump, held to the contract every back end's is.
			std::istringstream names(s.files);
			std::vector<std::string> files{std::istream_iterator<std::string>(names), {}};
			unsigned long violations = s.runs.empty() ? 1 : s.runs.back().first;
			expectWholeDump({s.status, out, s.err, violations, s.rom, files}, cartridge, row.matches,
					settings, {"ROM.BIN", "TENNIS.BIN"}, context);
		} else if (row.wholeRun) {
			EXPECT_EQ(out, dumpOutput(row.matches, settings)) << context;
		}
		if (row.maxTrips >= 0) {
			EXPECT_GE(s.trips, 1) << context << s.boards;
			EXPECT_LE(s.trips, row.maxTrips) << context << s.boards;
			std::cout << row.name << ": " << s.trips << " round trips\n" << s.boards;
		}
		for (const std::string &words : row.out)
			EXPECT_NE(s.out.find(words), std::string::npos) << "no '" << words << "' in " << context;
		for (const std::string &words : row.err)
			EXPECT_NE(s.err.find(words), std::string::npos) << "no '" << words << "' in " << context;
		for (const std::string &words : row.boards)
			EXPECT_NE(s.boards.find(words), std::string::npos) << "no '" << words << "' in " << context;
		EXPECT_EQ(s.hasRom, row.rom != Rom::None) << context << "files: " << s.files;
		if (row.rom == Rom::Faulty) {
			EXPECT_EQ(s.rom.size(), cartridge.size()) << context;
			EXPECT_NE(s.rom, cartridge) << context;
		} else if (row.rom != Rom::None) {
			EXPECT_EQ(difference(s.rom, row.rom == Rom::Cartridge ? cartridge : earlier), "") << context;
		}
		EXPECT_EQ(s.files.find("ROM.BIN."), std::string::npos) << "a temporary file is left: " << s.files;
		// The adapter's verdict on each run of the case.
		EXPECT_EQ(s.runs.size(), row.runs.size()) << context;
		for (size_t k = 0; k < std::min(row.runs.size(), s.runs.size()); k++) {
			std::string run =
				std::string(row.name) + ", run " + std::to_string(k + 1) + ":\n" + s.runs[k].second;
			if (row.runs[k].empty()) {
				EXPECT_EQ(s.runs[k].first, 0u) << run;
			} else {
				EXPECT_LE(s.runs[k].first, 1u) << run;
				if (s.runs[k].first == 1) {
					EXPECT_NE(s.runs[k].second.find(row.runs[k]), std::string::npos) << run;
				}
			}
		}
		if (row.untouched) {
			EXPECT_EQ(s.outside, 0) << row.name << ": accesses reached the adapter";
		}
	}
	// The whole story, when anything went wrong.
	if (::testing::Test::HasFailure())
		std::cout << "guest console:\n" << console << "adapter and QEMU:\n" << qemu.err;
}

TEST(Kernel, DirectIoThenPpdevUsersSignalsAndThePrinterDriver)
{
	runBoot(ppdevBoot);
}

TEST(Kernel, ACardElsewhere)
{
	runBoot(cardBoot);
}

TEST(Kernel, Ft232rBoardsOnTheUsbStack)
{
	runBoot(usbBoot);
}

// The harness itself, without a boot: the kernel it picks, the modules it unpacks, the
// difference it names.
// Picks the kernel the boots start, unpacked where it can be: run once before them (kernel_image in
// tests/kernel/CMakeLists.txt), so that they share the unpacking.
TEST(KernelHarness, TheKernelToBoot)
{
	Host host = findHost();
	if (!host.why.empty())
		GTEST_SKIP() << "kernel tests skipped: " << host.why;
	EXPECT_TRUE(exists(host.kernel)) << host.kernel;
}

TEST(KernelHarness, TheNewestKernelByVersion)
{
	EXPECT_EQ(newestKernel({"vmlinuz-6.1.0-10-amd64", "vmlinuz-6.1.0-9-amd64"}), "vmlinuz-6.1.0-10-amd64");
	EXPECT_EQ(newestKernel({"vmlinuz-6.1.0-9-amd64", "vmlinuz-5.10.0-28-amd64"}), "vmlinuz-6.1.0-9-amd64");
}

TEST(KernelHarness, CompressedModulesAreUnpacked)
{
	if (access("/bin/busybox", X_OK) != 0 || run("/bin/sh", {"-c", "command -v xz"}, "/").status != 0)
		GTEST_SKIP() << "needs /bin/busybox and xz";
	TempDir dir(false);
	writeBytes(dir.file("plain.ko"), {'k', 'o', '\n'});
	ASSERT_EQ(run("/bin/sh", {"-c", "cp plain.ko packed.ko && xz packed.ko"}, dir.path()).status, 0);
	for (const char *name : {"plain", "packed"}) {
		copyModule(dir.file(name), dir.file(std::string("out/") + name + ".ko"));
		EXPECT_EQ(readBytes(dir.file(std::string("out/") + name + ".ko")),
			  (std::vector<uint8_t>{'k', 'o', '\n'}))
			<< name;
	}
}

TEST(KernelHarness, AMismatchNamesTheFirstDifferingAddress)
{
	std::vector<uint8_t> got = cartridge;
	got[0x55] ^= 0x10;
	got[0x300] ^= 0x01;
	char expected[80];
	std::snprintf(expected, sizeof expected, "2 bytes differ, the first at $0455: 0x%02x, not 0x%02x", got[0x55],
		      cartridge[0x55]);
	EXPECT_EQ(difference(got, cartridge), expected);
	EXPECT_EQ(difference(cartridge, cartridge), "");
}

} // namespace
