// SPDX-License-Identifier: GPL-2.0-or-later
// The USB machine's rows: the FTDI boards, emulated in the guest, on the kernel's USB core,
// libusb and libftdi.
#include <gtest/gtest.h>

#include <algorithm>

#include "harness.h"
#ifdef FTDI_PATH
#include "chipsettings.h"
#endif

#ifdef FTDI_PATH
namespace
{

// The USB machine: the kernel's USB core, vhci_hcd and ftdi_sio, with FT232R boards emulated in
// the guest (ftdiemu) and plugged in and out through vhci_hcd; the guest's own libusb and
// libftdi drive them. Users tester (in plugdev) and stranger (not).

// The most round trips a window of the cartridge costs: the run's nine blocks of reads (up to each
// progress line), each in round trips of whole 64-byte packets of answers as one 16384-byte read
// transfer takes and a quarter of a second on the wire allows; an FT232R's read, its writes and its
// pauses' idle bytes.
long tripsAWindow()
{
	const FTDICHIP &chip = *chipNamed("FT232R");
	const long perRead = 71 + 70L * CHIPIDLEBYTES(chip, BUILDWIRETIME);
	const long most = static_cast<long>(
		std::min<int64_t>(16384 / 64 * 62, 250000000000 / CHIPTICKPS(chip, BUILDWIRETIME) / 62 * 62));
	return (127 * perRead + 3 + most - 1) / most + 7 * ((128 * perRead + most - 1) / most) + 1;
}

const Boot usbBoot = {
	0,
	{"usb-common", "usbcore", "usbip-core", "vhci-hcd", "usbserial", "ftdi_sio"},
	{
		// Read twice on the FT232R, many reads a round trip: alike, and with a dirty contact planted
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
		 .maxTrips = 2 * tripsAWindow()},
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
		// as many round trips again, a mirror of the first (the cartridge decodes no A11).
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
		 .maxTrips = 2 * tripsAWindow()},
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
			 "is held by another program: usbhold (process"}},
		// A terminal on the board's serial port (ftdi_sio's /dev/ttyUSBn) is never taken from under
		// its program: root sees every process; a user sees their own, and anyone's lock file.
		{.name = "FT232R whose serial port root's cat has open, root dumping",
		 .script =
			 "plug 0 FT0001 && permit && holdtty\n" + ftdiDump +
			 "; status=$?\nkill -0 $CAT && echo 'cat still has it' >&2\nkill $CAT; unplug 0; exit $status",
		 .status = 1,
		 .err = {"the board FT232R, serial FT0001 at bus 001 device", "is in use: its serial port /dev/ttyUSB",
			 " is held by cat (process ", "nothing was driven on it", "cat still has it"}},
		{.name = "FT232R whose serial port root's cat has open with a UUCP lock file, a user dumping",
		 .script = "plug 0 FT0001 && holdtty && permit\nmkdir -p /run/lock\n"
			   "printf '%10d\\n' $CAT > /run/lock/LCK..$TTY\n" +
			   asTester + ftdiDump +
			   "; status=$?\nkill -0 $CAT && echo 'cat still has it' >&2\n"
			   "kill $CAT; rm /run/lock/LCK..$TTY; unplug 0; exit $status",
		 .status = 1,
		 .err = {"is in use: its serial port /dev/ttyUSB", " is held by cat (process ",
			 "), by its lock file /run/lock/LCK..ttyUSB", "; nothing was driven on it",
			 "cat still has it"}},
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
		// The second an FT231X, which the dump is on.
		{.name = "two boards, none chosen, then one chosen by its serial number: an FT231X",
		 .script = "plug 0 FT0001 && plug 1 FX0002 chip=FT231X && permit\n" + asTester + ftdiDump +
			   "; echo \"none chosen: $?\"\n" + asTester + "'" + ftdiDump +
			   " --board FX0002'; status=$?\nunplug 0; unplug 1; exit $status",
		 .status = 0,
		 .out = {"none chosen: 1\n", "Board = FT231X, serial FX0002 at bus 001 device ",
			 "Complete.\nImage Matches TENNIS Rom.\n"},
		 .err = {"2 boards the tool can drive are plugged in: choose one with --board", "--board FT0001",
			 "--board FX0002"},
		 .rom = Rom::Cartridge,
		 .runs = {""}},
		// The boards hobbyists have: a chip that stops answering, one that loses a packet of
		// samples, clones sharing one serial number, and a clone whose product ID a driver erased
		// beside a JTAG adapter's FT2232H. A run that waited for ever would be ended by the outer
		// bound, and show as status 137.
		{.name = "a chip that stops answering in the middle of a dump",
		 .script = "cp /cart/earlier.bin ROM.BIN\nplug 0 FT0001 silent=5 && permit\ntimeout -s KILL 100 " +
			   asTester + ftdiDump + "; status=$?\nunplug 0; exit $status",
		 .status = 1,
		 .err = {"the board FT232R, serial FT0001 at bus 001 device", "stopped answering (it took",
			 "Unplug it and plug it back in"},
		 .rom = Rom::Earlier,
		 .runs = {"the run ended in the middle of a read"}},
		{.name = "a packet of samples lost in the middle of a dump",
		 .script = "cp /cart/earlier.bin ROM.BIN\nplug 0 FT0001 lose=5 && permit\ntimeout -s KILL 100 " +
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
		// The FT230X chosen first, and refused.
		{.name = "a clone whose product ID was erased to 0000, beside an FT230X, which is refused",
		 .script = "plug 0 FX0001 chip=FT230X && plug 1 A50285BI product=0000 && permit\n" + asTester + "'" +
			   ftdiDump + " --board FX0001'; echo \"FT230X: $?\"\n" + asTester + ftdiDump +
			   "; status=$?\nunplug 0; unplug 1; exit $status",
		 .status = 0,
		 .out = {"FT230X: 1\n",
			 "Board = FT232R whose product ID was erased to 0000, serial A50285BI at bus 001 device ",
			 "Complete.\nImage Matches TENNIS Rom.\n"},
		 .err = {"the board FT230X, serial FX0001 at bus 001 device",
			 "cannot be used: it has four bit-bang lines"},
		 .rom = Rom::Cartridge,
		 .runs = {""}},
		// The rest of the family, each as the chip table has it (the FT231X and the FT230X are
		// above): an FT232H at high speed, its packets 512 bytes; an FT2232H whose channel A a JTAG
		// program holds, dumped on B with A's pins untouched.
		{.name = "an FT232H on a high-speed port",
		 .script = "plug 0 UART01 chip=FT232H && permit\n" + asTester + ftdiDump +
			   "; status=$?\nunplug 0; exit $status",
		 .status = 0,
		 .out = {"Board = FT232H, serial UART01 at bus 001 device ", "Complete.\nImage Matches TENNIS Rom.\n",
			 chipSettings(*chipNamed("FT232H"), BUILDWIRETIME)},
		 .rom = Rom::Cartridge,
		 .runs = {""},
		 .maxTrips = tripsAWindow()},
		{.name = "an FT2232H whose channel A another program holds: A refused, B dumped, named or not",
		 .script = "plug 0 JTAG01 chip=FT2232H adapter=B && permit\n: > /tmp/holding\n" + asTester +
			   "\"usbhold $(node JTAG01)\" > /tmp/holding &\n"
			   "for i in $(seq 1200); do grep -q holding /tmp/holding && break; sleep 0.05; done\n" +
			   asTester + "'" + ftdiDump + " --board JTAG01:A'; echo \"A chosen: $?\"\n" + asTester +
			   ftdiDump + "; status=$?\nkill $!; unplug 0; exit $status",
		 .status = 0,
		 .out = {"A chosen: 1\n", "Board = FT2232H, serial JTAG01 at bus 001 device ", ", channel B\n",
			 "Complete.\nImage Matches TENNIS Rom.\n"},
		 .err = {"channel A of the board FT2232H, serial JTAG01 at bus 001 device",
			 "is held by another program: usbhold (process", "--board JTAG01:B"},
		 .rom = Rom::Cartridge,
		 .runs = {""},
		 .maxTrips = tripsAWindow(),
		 .boards = {"channel A: untouched"}},
	},
	true};

} // namespace
#endif

TEST(Kernel, FtdiBoardsOnTheUsbStack)
{
#ifdef FTDI_PATH
	runBoot(usbBoot);
#else
	GTEST_SKIP() << "studio2dump-ftdi is not built here (libftdi1-dev, libusb-1.0-0-dev)";
#endif
}
