// SPDX-License-Identifier: GPL-2.0-or-later
// The calls the GPIO back end makes of libgpiod, the same whichever of its two interfaces the build
// has: 1.6 (Debian bookworm, the kernel's v1 character device) or 2.x (trixie, bookworm-backports,
// Ubuntu 24.04: the v2 character device). One chip at a time, and the lines taken from it by the
// back end's index (the line map's order). Each failing call leaves errno as libgpiod set it.
#pragma once

#include <cstddef>

// Opens the chip named as gpiodetect shows it: its name (gpiochip0), its node's path, its number
// or its label; false when none is.
bool CHIPOPEN(const char *LOOKUP);
// Opens /dev/gpiochipN; false when it cannot.
bool CHIPNUMBER(unsigned N);
// Lets the chip go (and any line still taken); harmless when none is open.
void CHIPCLOSE();
// The open chip's name, label ("" for none) and count of lines.
const char *CHIPNAME();
const char *CHIPLABEL();
unsigned CHIPLINES();
// The offset of the line named NAME on the open chip, or -1.
long LINENAMED(const char *NAME);
// Whether another consumer holds line OFFSET, and who (HOLDER, "unnamed" for a consumer with no
// name).
bool LINEHELD(unsigned OFFSET, char *HOLDER, size_t SIZE);
// Takes line OFFSET as the back end's line INDEX: an output driven low, or an input; 0, or -1.
int LINETAKE(int INDEX, unsigned OFFSET, bool OUTPUT, const char *CONSUMER);
// Lets the line INDEX go.
void LINELET(int INDEX);
// Drives the output INDEX at LEVEL (0 or 1); 0, or -1.
int LINESET(int INDEX, int LEVEL);
// The level on the input INDEX (0 or 1), or -1.
int LINEGET(int INDEX);
