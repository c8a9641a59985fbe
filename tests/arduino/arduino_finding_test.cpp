// SPDX-License-Identifier: GPL-2.0-or-later
// studio2dump-arduino's finding of the board among the serial devices, on a tree laid out as the
// kernel's /sys/class/tty and /sys/devices are (TTYCLASS diverted at link time to it).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "finding.h"
#include "report.h"
#include "testutil.h"

namespace
{

std::string ttyClass;

// A USB serial device NAME of the IDs VENDOR:PRODUCT: its terminal's device link leads to the
// serial port (ttyUSB*, under its interface) or to the interface itself (ttyACM*), the IDs two
// folders or one above.
void plug(const std::string &root, const std::string &name, const std::string &vendor, const std::string &product)
{
	std::string usb = root + "/devices/usb1/1-" + name;
	std::string interface = usb + "/1-" + name + ":1.0";
	std::string port = name.rfind("ttyUSB", 0) == 0 ? interface + "/" + name : interface;
	ASSERT_EQ(system(("mkdir -p '" + port + "' '" + root + "/class/tty/" + name + "'").c_str()), 0);
	writeBytes(usb + "/idVendor", {vendor.begin(), vendor.end()});
	writeBytes(usb + "/idProduct", {product.begin(), product.end()});
	ASSERT_EQ(symlink(port.c_str(), (root + "/class/tty/" + name + "/device").c_str()), 0);
}

} // namespace

extern "C" const char *__wrap__Z8TTYCLASSv()
{
	return ttyClass.c_str();
}

TEST(ArduinoFinding, TheOneBoardByItsUsbIds)
{
	const struct {
		const char *name;
		std::vector<std::vector<std::string>> devices; // NAME, VENDOR, PRODUCT
		int status;
		std::string path;
		std::vector<std::string> said;
	} cases[] = {
		{"no serial device", {}, EXITFAILED, "", {"no Arduino board is plugged in", "--device /dev/ttyUSB0"}},
		{"a CH340 clone beside an FT2232H and another maker's modem",
		 {{"ttyUSB0", "0403", "6010"}, {"ttyUSB1", "1a86", "7523"}, {"ttyACM0", "1234", "5678"}},
		 0,
		 "/dev/ttyUSB1",
		 {}},
		{"an Uno's ATmega16U2", {{"ttyACM0", "2341", "0043"}}, 0, "/dev/ttyACM0", {}},
		{"an older Nano's FT232R", {{"ttyUSB0", "0403", "6001"}}, 0, "/dev/ttyUSB0", {}},
		{"two that may be it: neither opened",
		 {{"ttyACM0", "2341", "0043"}, {"ttyUSB0", "1a86", "7523"}},
		 EXITFAILED,
		 "",
		 {"2 serial devices may be the Arduino board; none was opened", "/dev/ttyACM0: an Arduino",
		  "/dev/ttyUSB0: a CH340, an Arduino clone's chip", "--device"}},
	};
	for (const auto &c : cases) {
		TempDir dir(false);
		ttyClass = dir.file("sys/class/tty");
		ASSERT_EQ(system(("mkdir -p '" + ttyClass + "/ttyS0'").c_str()), 0); // a UART with no USB above it
		for (const auto &d : c.devices)
			ASSERT_NO_FATAL_FAILURE(plug(dir.file("sys"), d[0], d[1], d[2]));
		char path[256] = "";
		testing::internal::CaptureStderr();
		int status = FINDBOARD(path, sizeof path);
		std::string err = testing::internal::GetCapturedStderr();
		EXPECT_EQ(status, c.status) << c.name << "\n" << err;
		EXPECT_EQ(std::string(path), c.path) << c.name;
		for (const std::string &words : c.said)
			EXPECT_NE(err.find(words), std::string::npos) << c.name << ": no '" << words << "' in\n" << err;
	}
}
