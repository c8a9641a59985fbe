// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal the kernel's serial driver made of a channel, read from a stand-in for sysfs: found,
// not there, and a list that breaks off, which is no proof that there is none.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "ftdiport.h"
#include "testutil.h"
#include "wrap.h"

namespace
{

const std::string sysfs = "/sys/bus/usb/devices/";
std::string here; // the scratch directory standing for sysfs's devices

DIR *inHere(const char *path)
{
	std::string p = path;
	if (p.rfind(sysfs, 0) == 0)
		p = here + "/" + p.substr(sysfs.size());
	return __real_opendir(p.c_str());
}

TEST(Channels, TheTerminalOfAChannelOrWhyItCannotBeTold)
{
	TempDir dir;
	here = dir.path();
	mkdir(dir.file("1-4:1.0").c_str(), 0755);
	mkdir(dir.file("1-4:1.0/ttyUSB3").c_str(), 0755);
	mkdir(dir.file("1-4:1.1").c_str(), 0755);
	mock.opendir = inHere;
	mock.readdir = brokenReaddir;
	char node[48] = "";
	EXPECT_EQ(CHANNELTTY("1-4", 0, node, sizeof node), 1);
	EXPECT_STREQ(node, "/dev/ttyUSB3");
	EXPECT_EQ(CHANNELTTY("1-4", 1, node, sizeof node), 0) << "a channel the serial driver has not";
	EXPECT_EQ(CHANNELTTY("1-5", 0, node, sizeof node), 0) << "no such board";
	breakList(dir.file("1-4:1.1").c_str(), EIO);
	EXPECT_EQ(CHANNELTTY("1-4", 1, node, sizeof node), -EIO) << "a list that breaks off";
	mockReset();
}

} // namespace
