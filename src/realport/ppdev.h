// SPDX-License-Identifier: GPL-2.0-or-later
// The kernel's ppdev driver (/dev/parportN): finding the device for an address, claiming it,
// and the two register accesses through it.
#pragma once

#include <cstddef>
#include <cstdint>

// Where the ppdev way stopped.
inline constexpr int PPNOTREE = 1;      // /proc/sys/dev/parport is missing: no parport driver
inline constexpr int PPNOMATCH = 2;     // no port the kernel knows has that base address
inline constexpr int PPOPENFAILED = 3;  // /dev/parportN could not be opened
inline constexpr int PPHELD = 4;        // another driver holds the port (named in HOLDER)
inline constexpr int PPCLAIMFAILED = 5; // the port could not be claimed
inline constexpr int PPSETUPFAILED = 6; // the data lines could not be set to output
inline constexpr int PPLISTFAILED = 7;  // the kernel's list of ports could not be read to its end

// How long the claim may wait for a port another driver took meanwhile, before it gives up.
inline constexpr unsigned CLAIMSECONDS = 5;

// The N of the parportN under TREE whose base-addr starts with ADDRESS (lowest N wins),
// or -PPNOTREE / -PPNOMATCH, or -PPLISTFAILED with errno set.
int FINDPARPORT(const char *TREE, uint16_t ADDRESS);
// Says, one line each, which ports the kernel knows under TREE and the setting that reaches them.
void LISTPARPORTS(const char *TREE);
// Opens and claims the ppdev device for ADDRESS with its data lines as outputs. Returns the
// descriptor, or -PPxxx with *ERROR set to the errno value; DEVICE gets the device's path, and
// HOLDER the name of the driver that holds the port, when one does.
int PPOPEN(const char *TREE, uint16_t ADDRESS, char *DEVICE, size_t SIZE, char *HOLDER, size_t HOLDERSIZE, int *ERROR);
// One register access each: 0 or an errno value.
int PPWRITE(int FD, uint8_t VALUE);
int PPREAD(int FD, uint8_t *VALUE);
void PPCLOSE(int FD);
