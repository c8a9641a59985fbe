// SPDX-License-Identifier: GPL-2.0-or-later
// The harness itself, without a boot: the kernel it picks, the modules it unpacks, the difference
// it names.
#include <gtest/gtest.h>

#include <unistd.h>

#include "harness.h"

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
