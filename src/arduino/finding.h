// SPDX-License-Identifier: GPL-2.0-or-later
// The Arduino board among the machine's serial devices.
#pragma once

#include <cstddef>

// Where the kernel lists its terminals (/sys/class/tty): a function of its own, so that the tests
// can show the finding another machine's devices.
const char *TTYCLASS();
// The one serial device whose USB IDs are an Arduino's or a common clone's USB-serial chip's, its
// node's path into PATH: 0; none, or more than one (each named: opening one resets its board,
// which another program may be driving), said on stderr, and EXITFAILED.
int FINDBOARD(char *PATH, size_t SIZE);
