// SPDX-License-Identifier: GPL-2.0-or-later
// The parallel-port machines' rows: direct I/O, then ppdev beside lp, users, signals and the
// printer driver; and a card at another address.
#include <gtest/gtest.h>

#include "harness.h"

namespace
{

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

} // namespace

TEST(Kernel, DirectIoThenPpdevUsersSignalsAndThePrinterDriver)
{
	runBoot(ppdevBoot);
}

TEST(Kernel, ACardElsewhere)
{
	runBoot(cardBoot);
}
