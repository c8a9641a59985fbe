// SPDX-License-Identifier: GPL-2.0-or-later
// The cartridge's ROM window, as the adapter addresses it: what the dump reads, and what an image
// file holds, apart from the rest of the engine so that the image files need nothing else of it.
#pragma once

#include <stdint.h>

// The dump reads ROMBASE up to ROMBASE + ROMSIZE - 1, and a cartridge image file holds it in that
// order.
constexpr uint16_t ROMBASE = 0x0400;
constexpr int ROMSIZE = 1024;
// The cartridge's second window, HIGHBASE up to HIGHBASE + ROMSIZE - 1, where a few cartridges
// hold a second ROM; read only for a .st2 image.
constexpr uint16_t HIGHBASE = 0x0C00;
