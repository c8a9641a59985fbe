// SPDX-License-Identifier: GPL-2.0-or-later
// The simulator's signal trace: the adapter lines as a Value Change Dump for GTKWave or PulseView.
#pragma once

#include <cstdint>

// Creates PATH and writes the header; returns 0 or an errno value (ENXIO: a FIFO no process reads).
int VCDOPEN(const char *PATH);
// Records the lines after a port access; only changes are written. Does nothing with no trace open.
void VCDLINES(uint8_t LINES, int DATAINLEVEL);
// The same at TIME nanoseconds after the trace was opened, for lines whose times are not this
// machine's but a model's (the FT232R's clock, in the tests). A TIME not after the last one
// recorded is stamped a nanosecond after it.
void VCDLINESAT(uint8_t LINES, int DATAINLEVEL, uint64_t TIME);
// Writes out what is left and closes; returns 0 or the errno value of the first failed write.
int VCDCLOSE();
// For a run stopped by a signal, and safe in its handler: writes out the whole records buffered
// and a comment that the trace is incomplete, closes, and says so on stderr.
void VCDCUT();
