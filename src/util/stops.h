// SPDX-License-Identifier: GPL-2.0-or-later
// The stop signals, the one home of what a run does with them: which they are, holding them back
// while a file is made or renamed, whether one came meanwhile, and catching them.
#pragma once

#include <csignal>

// The signals that stop a run from the keyboard, a kill or a closed terminal: held back while a
// temporary file is made or renamed; the run removes it when one ends the program.
inline constexpr int STOPSIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Holds the stop signals back (BEFORE gets the mask to go back to); STOPPENDING is true when one
// came meanwhile that will end the program once let through (one not ignored).
void HOLDSTOPS(sigset_t *BEFORE);
bool STOPPENDING();
// Has HANDLER catch the stop signals that are not ignored, each holding the others back.
void CATCHSTOPS(void (*HANDLER)(int));
