// SPDX-License-Identifier: GPL-2.0-or-later
// The one main, renamed so that the stand-in test can call it (STUDIO2DUMPMAIN).
#define main STUDIO2DUMPMAIN
#include "../src/run/main.cpp"
