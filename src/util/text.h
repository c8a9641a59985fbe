// SPDX-License-Identifier: GPL-2.0-or-later
// Small text helpers every layer may use: decimal numbers read from the user's words or from
// system files, text made safe to print, a digest in hex, and the start of a small file.
#pragma once

#include <cstddef>

// A whole decimal number at TEXT, no greater than MOST, up to where its digits end (*AFTER, which
// may be nullptr); false when TEXT does not begin with a digit or the number is greater than MOST.
bool DECIMAL(const char *TEXT, unsigned long MOST, unsigned long *VALUE, const char **AFTER);
// Every byte of TEXT outside printable ASCII becomes '?': text from a device or the user, safe to
// put on a terminal.
void PRINTABLE(char *TEXT);
// The SIZE bytes at BYTES as lower-case hex digits into TEXT (2 x SIZE + 1 bytes with its ending
// zero): a digest as hash lists give it.
void HEXTEXT(const unsigned char *BYTES, size_t SIZE, char *TEXT);
// The start of the small file at PATH (a /proc or /sys file), into TEXT (SIZE bytes with its
// ending zero); false when it cannot be read or is empty.
bool READSMALL(const char *PATH, char *TEXT, size_t SIZE);
