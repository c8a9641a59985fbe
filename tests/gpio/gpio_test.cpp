// SPDX-License-Identifier: GPL-2.0-or-later
// studio2dump-gpio's back end over the faked libgpiod: the lines found, refused or taken, and the
// pause by the clock; its whole dump and failures are the lifecycle's (lifecycle_gpio.cpp).
#include <gtest/gtest.h>

#include <ctime>
#include <sys/stat.h>

#include "fakegpiod.h"
#include "gpioport.h"
#include "portio.h"
#include "report.h"
#include "testutil.h"
#include "wrap.h"

namespace
{

// GPIOOPEN on the --gpio value CHOSEN (nullptr: none given), its stderr with it.
std::pair<int, std::string> openLines(const char *chosen)
{
	GPIOCHOICE choice;
	if (chosen != nullptr && !PARSEGPIO(chosen, &choice))
		return {EXITUSAGE, ""};
	testing::internal::CaptureStderr();
	int status = GPIOOPEN(chosen != nullptr ? &choice : nullptr);
	return {status, testing::internal::GetCapturedStderr()};
}

const std::vector<std::string> piRequests = {"output 17 studio2dump", "output 27 studio2dump", "output 22 studio2dump",
					     "output 23 studio2dump", "output 24 studio2dump", "output 25 studio2dump",
					     "input 5 studio2dump"};

TEST(GpioLines, ARaspberryPisHeaderWithNoneNamedAndAnyChipByNumberOrName)
{
	for (const char *label : {"pinctrl-bcm2835", "pinctrl-bcm2711", "pinctrl-rp1"}) {
		// The Pi's chip found by its label, after another chip.
		FakeGpioChip other{"gpiochip0", "gpio-other", {{"A", ""}, {"B", ""}}};
		FakeGpioChip pi = piChip(label);
		pi.name = "gpiochip1";
		fakeGpio({other, pi}, nullptr);
		auto [status, err] = openLines(nullptr);
		EXPECT_EQ(status, 0) << label << err;
		EXPECT_EQ(gpio.requests, piRequests) << label;
		GPIOCLOSE();
		EXPECT_EQ(gpio.released, 7) << label;
		EXPECT_EQ(gpio.opened, 0) << label << ": a chip left open";
	}
	// Any chip, its lines by number or by name as gpioinfo shows them; the chip by its number, its
	// node's path, its name or its label.
	for (const char *chosen :
	     {"gpiochip0:17,27,22,23,24,25,5", "pinctrl-bcm2711:GPIO17,GPIO27,GPIO22,GPIO23,GPIO24,GPIO25,GPIO5",
	      "/dev/gpiochip0:17,27,22,23,24,25,5", "0:17,27,22,23,24,25,5"}) {
		fakeGpio({piChip()}, nullptr);
		auto [status, err] = openLines(chosen);
		EXPECT_EQ(status, 0) << chosen << err;
		EXPECT_EQ(gpio.requests, piRequests) << chosen;
		GPIOCLOSE();
	}
	// A label that begins with digits is a label, not a number; a number at the largest a chip's
	// may be is a number; a path elsewhere may hold colons (the chip's part ends at the last one).
	const struct {
		const char *name, *label, *chosen;
	} others[] = {
		{"gpiochip3", "2711-gpio", "2711-gpio:17,27,22,23,24,25,5"},
		{"gpiochip65535", "gpio-far", "65535:17,27,22,23,24,25,5"},
		{"./odd:name", "gpio-odd", "./odd:name:17,27,22,23,24,25,5"},
	};
	for (const auto &o : others) {
		FakeGpioChip chip = piChip(o.label);
		chip.name = o.name;
		fakeGpio({chip}, nullptr);
		auto [status, err] = openLines(o.chosen);
		EXPECT_EQ(status, 0) << o.chosen << err;
		EXPECT_EQ(gpio.requests, piRequests) << o.chosen;
		GPIOCLOSE();
	}
}

// Each refused before any line is taken: nothing driven, nothing held, the chip let go.
TEST(GpioLines, EachWiringThatCannotBeIsRefusedBeforeALineIsTaken)
{
	FakeGpioChip held = piChip();
	held.lines[22].consumer = "spi0 CS";
	FakeGpioChip unnamed = piChip();
	unnamed.lines[25].held = true;
	FakeGpioChip input = piChip();
	input.lines[5].consumer = "w1-gpio";
	// Things in the way that are no GPIO chip, named as the chip.
	TempDir dir;
	writeBytes("file", {1});
	mkdir("adir", 0755);
	mkfifo("fifo", 0600);
	const struct {
		const char *name;
		std::vector<FakeGpioChip> chips;
		const char *chosen;
		std::vector<std::string> said;
		int openError = 0;    // for any chip opened
		int requestError = 0; // for any line requested
	} cases[] = {
		{"no Raspberry Pi's chip, no lines named",
		 {{"gpiochip0", "gpio-other", {{"A", ""}}}},
		 nullptr,
		 {"no Raspberry Pi GPIO header is here", "--gpio CHIP:ADDRDATA,"}},
		{"a chip that is not there",
		 {piChip()},
		 "gpiochip7:1,2,3,4,5,6,7",
		 {"cannot open the GPIO chip gpiochip7"}},
		{"a line the chip does not have",
		 {piChip()},
		 "gpiochip0:17,27,22,23,24,99,5",
		 {"the GPIO chip gpiochip0 (pinctrl-bcm2711) has no line 99 for HIGHLATCH (it has lines 0 to 57)"}},
		{"a line name the chip does not have",
		 {piChip()},
		 "gpiochip0:17,27,22,23,24,25,SDA",
		 {"has no line named SDA for DATAIN"}},
		{"a line named twice",
		 {piChip()},
		 "gpiochip0:17,27,22,23,24,GPIO17,5",
		 {"line 17 of the GPIO chip gpiochip0 (pinctrl-bcm2711) is named for both ADDRDATA and HIGHLATCH"}},
		// The user may not open the chip, named by its node or by its label: libgpiod 1.6's own
		// lookup by label would pass over a chip it cannot open, and tell it as no chip at all.
		{"a chip this user may not open, by its name",
		 {piChip()},
		 "gpiochip0:17,27,22,23,24,25,5",
		 {"cannot open the GPIO chip gpiochip0: Permission denied", "join it"},
		 EACCES},
		{"a chip this user may not open, by its label",
		 {piChip()},
		 "pinctrl-bcm2711:17,27,22,23,24,25,5",
		 {"cannot open the GPIO chip pinctrl-bcm2711: Permission denied", "join it"},
		 EACCES},
		{"a line another consumer holds",
		 {held},
		 nullptr,
		 {"line 22 of the GPIO chip gpiochip0 (pinctrl-bcm2711), for DATACLOCK, is held by another program or "
		  "driver: spi0 CS; nothing was driven"}},
		{"a line a consumer with no name holds",
		 {unnamed},
		 nullptr,
		 {"line 25 of the GPIO chip gpiochip0 (pinctrl-bcm2711), for HIGHLATCH, is held by another program or "
		  "driver: unnamed; nothing was driven"}},
		{"DATAIN's line, another consumer's",
		 {input},
		 nullptr,
		 {"line 5 of the GPIO chip gpiochip0 (pinctrl-bcm2711), for DATAIN, is held by another program or "
		  "driver: w1-gpio"}},
		{"one line for two neighbouring adapter lines",
		 {piChip()},
		 "gpiochip0:17,17,22,23,24,25,5",
		 {"line 17 of the GPIO chip gpiochip0 (pinctrl-bcm2711) is named for both ADDRDATA and ADDRCLOCK"}},
		{"a label named in part",
		 {piChip()},
		 "pinctrl:17,27,22,23,24,25,5",
		 {"cannot open the GPIO chip pinctrl: No such file or directory"}},
		{"a chip the system refuses this user outright, by its label",
		 {piChip()},
		 "pinctrl-bcm2711:17,27,22,23,24,25,5",
		 {"cannot open the GPIO chip pinctrl-bcm2711: Operation not permitted", "join it"},
		 EPERM},
		{"a line the system refuses this user",
		 {piChip()},
		 nullptr,
		 {"cannot take line 17 of the GPIO chip gpiochip0 (pinctrl-bcm2711) for ADDRDATA: Operation not "
		  "permitted",
		  "join it"},
		 0,
		 EPERM},
		{"a file named as the chip",
		 {piChip()},
		 "./file:17,27,22,23,24,25,5",
		 {"./file is a file, not a GPIO chip"}},
		{"a directory named as the chip",
		 {piChip()},
		 "./adir:17,27,22,23,24,25,5",
		 {"./adir is a directory, not a GPIO chip"}},
		{"a FIFO named as the chip",
		 {piChip()},
		 "./fifo:17,27,22,23,24,25,5",
		 {"./fifo is a FIFO, not a GPIO chip"}},
		{"a device that is no GPIO chip",
		 {piChip()},
		 "/dev/null:17,27,22,23,24,25,5",
		 {"/dev/null is a device of another kind, not a GPIO chip", "gpiodetect"}},
	};
	for (const auto &c : cases) {
		fakeGpio(c.chips, nullptr);
		gpio.openError = c.openError;
		gpio.requestError = c.requestError;
		auto [status, err] = openLines(c.chosen);
		EXPECT_EQ(status, EXITFAILED) << c.name;
		for (const std::string &words : c.said)
			EXPECT_NE(err.find(words), std::string::npos) << c.name << ": no '" << words << "' in\n" << err;
		EXPECT_EQ(gpio.requests, std::vector<std::string>{}) << c.name << ": a line was taken";
		EXPECT_EQ(gpio.opened, 0) << c.name << ": the chip was left open";
	}
}

TEST(GpioLines, TheFormsOfAGpioValue)
{
	GPIOCHOICE choice;
	for (const char *value : {"gpiochip0:1,2,3,4,5,6,7", "/dev/gpiochip2:A,B,C,D,E,F,G", "0:17,27,22,23,24,25,5"})
		EXPECT_TRUE(PARSEGPIO(value, &choice)) << value;
	for (const char *value : {"", ":1,2,3,4,5,6,7", "gpiochip0", "gpiochip0:", "gpiochip0:1,2,3,4,5,6",
				  "gpiochip0:1,2,3,4,5,6,7,8", "gpiochip0:1,,3,4,5,6,7", "gpiochip0:1,2,3,4,5,6,7,",
				  "gpio chip:1,2,3,4,5,6,7", "gpiochip0:1,2,3,4,5,6,\x1b", "gpiochip0:1,2,3,4,5,6,G 7"})
		EXPECT_FALSE(PARSEGPIO(value, &choice)) << value;
	// A chip's name as long as the choice holds, and one longer.
	std::string longest(sizeof choice.CHIP - 1, 'c');
	EXPECT_TRUE(PARSEGPIO((longest + ":1,2,3,4,5,6,7").c_str(), &choice));
	EXPECT_EQ(std::string(choice.CHIP), longest);
	EXPECT_FALSE(PARSEGPIO((longest + "c:1,2,3,4,5,6,7").c_str(), &choice));
	EXPECT_TRUE(PARSEGPIO("./a:b:1,2,3,4,5,6,7", &choice));
	EXPECT_EQ(std::string(choice.CHIP), "./a:b");
}

// A clock that goes 100 ns a reading.
long long clockNow;
int steppingClock(clockid_t, timespec *at)
{
	clockNow += 100;
	at->tv_sec = static_cast<time_t>(clockNow / 1000000000);
	at->tv_nsec = static_cast<long>(clockNow % 1000000000);
	return 0;
}

// The pause waits by the clock, however fast the calls: a clock that reads 100 ns more each time
// is read until GPIOPAUSE has passed, and no sooner.
TEST(GpioLines, APauseLastsThePauseByTheClock)
{
	clockNow = 999999500; // a second's end in the middle of the pause
	mock.clock_gettime = steppingClock;
	long long from = clockNow + 100;
	PORTPAUSE();
	long long waited = clockNow - from;
	mockReset();
	EXPECT_GE(waited, GPIOPAUSE);
	EXPECT_LT(waited, GPIOPAUSE + 100);
}

} // namespace
