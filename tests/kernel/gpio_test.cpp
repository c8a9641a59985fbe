// SPDX-License-Identifier: GPL-2.0-or-later
// The GPIO machine's rows: studio2dump-gpio on the kernel's GPIO character device and the guest's
// own libgpiod, in front of the test module's chip, with the adapter model behind it.
#include <gtest/gtest.h>

#include "harness.h"

#ifdef GPIO_PATH
namespace
{

// The chip and the seven lines as the rows name them: by label, and by name or by number.
std::string wired()
{
	std::string lines;
	for (int i = 0; i < LINECOUNT; i++)
		lines += std::string(i == 0 ? "" : ",") + (i % 2 == 0 ? "GP" : "") + std::to_string(gpioWiring[i]);
	return lines;
}
const std::string gpioChoice = " --gpio " RELAYLABEL ":" + wired();

// One boot: the chip is there while a row's model runs (relay ... unrelay). Users tester (in
// plugdev) and stranger (not).
const Boot gpioBoot = {
	.port = 0,
	.modules = {"gpiorelay"},
	.rows =
		{
			{.name = "a whole dump, the chip by its label, the lines by name and number",
			 .script = "relay && " + gpioDump + gpioChoice + "; status=$?\nunrelay; exit $status",
			 .status = 0,
			 .wholeRun = true,
			 .rom = Rom::Cartridge,
			 .runs = {""},
			 .boards = {"gpio: 7 requests"}},
			{.name = "--verify as a user in plugdev, the node as the udev rule makes it",
			 .script = "relay && permit && " + asTester + "'" + gpioDump + gpioChoice +
				   " --verify'; status=$?\nunrelay; exit $status",
			 .status = 0,
			 .wholeRun = true,
			 .err = {"read twice: all 1024 bytes agree"},
			 .rom = Rom::Cartridge,
			 .runs = {""}},
			{.name = "--st2: the second window read too",
			 .script = "relay && " + gpioDump + gpioChoice +
				   " --st2 whole.st2; status=$?\n"
				   "echo \"whole.st2: $(head -c 4 whole.st2) $(stat -c %s whole.st2)\" >&2\nunrelay; "
				   "exit "
				   "$status",
			 .status = 0,
			 .err = {"reading 0x0c00-0x0fff, the cartridge's second window, for whole.st2",
				 "whole.st2: RCA2 "},
			 .rom = Rom::Cartridge,
			 .runs = {""}},
			// Refused before a line is taken: the model sees the holder's request alone.
			{.name = "a line another program holds",
			 .script = "relay && { gpiohold /dev/gpiochip0 " + std::to_string(gpioWiring[5]) +
				   " busyholder > hold.txt & HOLDER=$!; }\n"
				   "for i in $(seq 600); do grep -q holding hold.txt && break; sleep 0.05; done\n" +
				   gpioDump + gpioChoice +
				   "; status=$?\nkill $HOLDER; wait $HOLDER; rm -f hold.txt\nunrelay; exit $status",
			 .status = 1,
			 .err = {"line " + std::to_string(gpioWiring[5]) +
				 " of the GPIO chip gpiochip0 (" RELAYLABEL
				 "), for HIGHLATCH, is held by another program or driver: busyholder; nothing was "
				 "driven"},
			 .runs = {""},
			 .boards = {"run 1: 0 accesses", "gpio: 1 requests, 0 sets, 0 gets"}},
			{.name = "a line the chip does not have",
			 .script = "relay && " + gpioDump +
				   " --gpio gpiochip0:9,3,14,6,0,11,16; status=$?\nunrelay; exit $status",
			 .status = 1,
			 .err = {"the GPIO chip gpiochip0 (" RELAYLABEL
				 ") has no line 16 for DATAIN (it has lines 0 to 15)"}},
			{.name = "a line named twice",
			 .script = "relay && " + gpioDump +
				   " --gpio gpiochip0:9,3,GP14,6,0,11,14; status=$?\nunrelay; exit $status",
			 .status = 1,
			 .err = {"line 14 of the GPIO chip gpiochip0 (" RELAYLABEL
				 ") is named for both DATACLOCK and DATAIN"}},
			{.name = "a chip that is not there",
			 .script = "relay && " + gpioDump +
				   " --gpio gpiochip7:9,3,14,6,0,11,5; status=$?\nunrelay; exit $status",
			 .status = 1,
			 .err = {"cannot open the GPIO chip gpiochip7", "gpiodetect"}},
			{.name = "no lines named, and no Raspberry Pi's header",
			 .script = "relay && " + gpioDump + "; status=$?\nunrelay; exit $status",
			 .status = 1,
			 .err = {"no Raspberry Pi GPIO header is here", "--gpio CHIP:ADDRDATA,"}},
			// Told as such, by its label too, under either libgpiod.
			{.name = "a user without access to the chip",
			 .script = "relay && permit && su stranger -c '" + gpioDump + gpioChoice +
				   "'; status=$?\nunrelay; exit $status",
			 .status = 1,
			 .err = {"cannot open the GPIO chip " RELAYLABEL ": Permission denied", "join it"}},
			// Mid-dump: the earlier image stays, and the adapter saw the run end inside a read.
			{.name = "a sample that fails in the middle of the dump",
			 .script = "cp /cart/earlier.bin ROM.BIN\nrelay fail=3000 && " + gpioDump + gpioChoice +
				   "; status=$?\nunrelay; exit $status",
			 .status = 1,
			 .err = {"the GPIO chip gpiochip0 (" RELAYLABEL
				 ") failed to read line 5 (DATAIN) in the middle of the "
				 "dump; nothing was saved",
				 "Input/output error"},
			 .rom = Rom::Earlier,
			 .runs = {"the run ended in the middle of a read"}},
			{.name = "the chip gone in the middle of the dump",
			 .script = "cp /cart/earlier.bin ROM.BIN\nrelay vanish=2000 && " + gpioDump + gpioChoice +
				   "; status=$?\nunrelay; exit $status",
			 .status = 1,
			 .err = {"the GPIO chip gpiochip0 (" RELAYLABEL
				 ") failed to read line 5 (DATAIN) in the middle of the "
				 "dump; nothing was saved"},
			 .rom = Rom::Earlier,
			 .runs = {"the run ended in the middle of a read"},
			 .boards = {"gpio: gone at get 2000"}},
		},
	.gpio = true};

} // namespace
#endif

TEST(Kernel, GpioChipOnTheCharacterDevice)
{
#ifdef GPIO_PATH
	runBoot(gpioBoot);
#else
	GTEST_SKIP() << "studio2dump-gpio is not built here (libgpiod-dev)";
#endif
}
