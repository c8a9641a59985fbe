// SPDX-License-Identifier: GPL-2.0-or-later
// The process a program runs in: its standard streams, and the stop signals.
#pragma once

// What every program does first: make sure descriptors 0, 1 and 2 are open, name the program in
// its messages, print each stdout line the moment it is complete, and have SIGPIPE and SIGXFSZ
// fail the write that meets them in place of ending the program.
void STARTUP(const char *NAME);
// True when standard output was closed when the program started (it is /dev/null now).
bool STDOUTWASCLOSED();
// What a handler ends with: the temporary files removed, a line on stderr saying which signal stopped
// the run and what became of the files, then the program ended by SIGNAL itself.
// Safe in a signal handler.
[[noreturn]] void STOPPED(int SIGNAL);
