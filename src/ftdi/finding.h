// SPDX-License-Identifier: GPL-2.0-or-later
// Finding the FTDI boards on the USB bus, and telling the user why one cannot be had.
#pragma once

#include <cstddef>
#include <ftdi.h>
#include <libusb.h>

#include "boards.h"

// The FTDI devices plugged in, each described into SEEN (at most MOST) with its libusb device in
// SEENAT, from the list libusb gave into *DEVICES (the caller frees it). Returns how many, or -1
// after saying that the devices cannot be listed.
int FINDBOARDS(ftdi_context *FTDI, libusb_device ***DEVICES, BOARD *SEEN, libusb_device **SEENAT, int MOST);
// Says why none of SEEN can be had (WHICH: CHOOSEBOARD's verdict), with the program that holds the
// one chosen where one of ours can be seen.
void TELLNOTCHOSEN(int WHICH, const BOARD *SEEN, int COUNT, const BOARDCHOICE *CHOSEN);
// Says why the board could not be opened (OPENING: libftdi's ftdi_usb_open_dev result).
void TELLNOTOPENED(int OPENING, ftdi_context *FTDI, const char *BOARDNAME, const char *NODE);
// The board's device node, /dev/bus/usb/BUS/DEVICE.
void NODEOF(const BOARD *SEEN, char *NODE, size_t SIZE);
// What a user without access to NODE must do.
void ACCESSADVICE(const char *NODE);
