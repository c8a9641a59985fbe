// SPDX-License-Identifier: GPL-2.0-or-later
// The one main, renamed so that a test can call it in a process of its own (STUDIO2DUMPMAIN).
#define main STUDIO2DUMPMAIN
#include "../src/run/main.cpp"
