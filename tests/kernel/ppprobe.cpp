// SPDX-License-Identifier: GPL-2.0-or-later
// Asks the kernel's ppdev driver, in the guest, the questions the stand-in driver of the tests
// answers from our reading of it (tests/realport/standin.cpp): which calls need a claim, what a second
// claim and a release without one do, what devices/active says, and what PPEXCL does beside lp.
// One line per answer: "STEP: ok" or "STEP: <error text>".
// usage: ppprobe /dev/parportN /proc/sys/dev/parport/parportN/devices/active [excl]
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

static void say(const char *step, int result)
{
	std::printf("%s: %s\n", step, result == 0 ? "ok" : std::strerror(errno));
}

static void active(const char *path, const char *when)
{
	char text[64] = "";
	int fd = open(path, O_RDONLY);
	ssize_t n = fd >= 0 ? read(fd, text, sizeof text - 1) : -1;
	if (fd >= 0)
		close(fd);
	text[n > 0 ? n : 0] = '\0';
	text[std::strcspn(text, "\n")] = '\0';
	std::printf("active %s: %s\n", when, text);
}

int main(int argc, char **argv)
{
	if (argc < 3)
		return 2;
	int fd = open(argv[1], O_RDWR);
	if (fd < 0) {
		std::printf("open: %s\n", std::strerror(errno));
		return 1;
	}
	unsigned char byte = 0;
	int direction = 0;
	if (argc > 3) {
		// Exclusive access, asked before the first claim.
		say("PPEXCL", ioctl(fd, PPEXCL));
		say("PPCLAIM after PPEXCL", ioctl(fd, PPCLAIM));
		close(fd);
		return 0;
	}
	active(argv[2], "before the claim");
	say("PPWDATA unclaimed", ioctl(fd, PPWDATA, &byte));
	say("PPRSTATUS unclaimed", ioctl(fd, PPRSTATUS, &byte));
	say("PPDATADIR unclaimed", ioctl(fd, PPDATADIR, &direction));
	say("PPRELEASE unclaimed", ioctl(fd, PPRELEASE));
	say("PPCLAIM", ioctl(fd, PPCLAIM));
	active(argv[2], "while claimed");
	say("PPCLAIM again", ioctl(fd, PPCLAIM));
	say("PPDATADIR 0", ioctl(fd, PPDATADIR, &direction));
	say("PPRELEASE", ioctl(fd, PPRELEASE));
	active(argv[2], "after the release");
	close(fd);
	return 0;
}
