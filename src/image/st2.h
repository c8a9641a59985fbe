// SPDX-License-Identifier: GPL-2.0-or-later
// The cartridge's second window, read for a .st2 image, and the .st2 image itself: the form
// emulators load, which carries both windows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "known.h"
#include "romwindow.h"

// What a 256-byte page of the second window holds, by its bytes: nothing (all 0xFF: the bus reads
// high), the same bytes as the first window's page at the same place (a cartridge that does not
// decode A11 answers there again), or ROM of its own.
inline constexpr int PAGESIZE = 256;
inline constexpr int PAGENOTHING = 0, PAGEMIRROR = 1, PAGEROM = 2;
int PAGEHOLDS(const uint8_t *IMAGE, const uint8_t *HIGH, int PAGE);

// Builds the .st2 image of IMAGE (the first window) and, where HIGH holds ROM of its own, its
// pages from the first to the last that does, into INTO (room for ST2MOST bytes): the header names the cartridge by
// KNOWN (nullptr for none). Returns its length.
inline constexpr size_t ST2MOST = static_cast<size_t>(PAGESIZE) * (1 + 2 * ROMSIZE / PAGESIZE);
size_t BUILDST2(const uint8_t *IMAGE, const uint8_t *HIGH, const KNOWNROM *KNOWN, uint8_t *INTO);

struct DUMPED;
// Holds the dump's two reads of the second window against each other; true when they agree, false
// after naming the differences.
bool HIGHAGREE(const DUMPED &D);

// Says on stderr what each page of the dump's second window holds, and, for a cartridge of TABLE
// known to have a second ROM, whether it is the known good one. Then builds the .st2 image of both
// windows into INTO (room for ST2MOST bytes), and returns its length.
size_t MAKEST2(const DUMPED &D, uint8_t *INTO, const KNOWNROM *TABLE = KNOWNROMS, size_t COUNT = KNOWNCOUNT);
