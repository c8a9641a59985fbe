// SPDX-License-Identifier: GPL-2.0-or-later
// The real parallel port on Linux, as studio2dump's main sees it: set up, then released.
#pragma once

// Sets up port access before any line is written (ppdev, or direct I/O where the kernel has no
// port at PORT), then gives up set-user-ID root. Returns EXITOK, or EXITFAILED after saying on
// stderr what failed and what to do.
int PORTOPEN();
// Releases the port; harmless when it was never opened.
void PORTCLOSE();
