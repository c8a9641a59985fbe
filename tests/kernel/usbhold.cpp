// SPDX-License-Identifier: GPL-2.0-or-later
// Another program that holds a USB board, for the kernel tests: takes interface 0 of the device
// node from the kernel's driver, claims it, says "holding" and keeps it until it is ended.
//
//   usbhold /dev/bus/usb/BBB/DDD
#include <cstdio>
#include <fcntl.h>
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

int main(int argc, char **argv)
{
	if (argc != 2) {
		fprintf(stderr, "usage: usbhold /dev/bus/usb/BBB/DDD\n");
		return 2;
	}
	int fd = open(argv[1], O_RDWR);
	if (fd < 0) {
		perror(argv[1]);
		return 1;
	}
	usbdevfs_ioctl disconnect = {0, USBDEVFS_DISCONNECT, nullptr};
	ioctl(fd, USBDEVFS_IOCTL, &disconnect); // ftdi_sio lets go; fails harmlessly when it is not bound
	unsigned int interface = 0;
	if (ioctl(fd, USBDEVFS_CLAIMINTERFACE, &interface) != 0) {
		perror("USBDEVFS_CLAIMINTERFACE");
		return 1;
	}
	printf("holding\n");
	fflush(stdout);
	pause();
	return 0;
}
