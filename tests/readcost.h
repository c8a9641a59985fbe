// SPDX-License-Identifier: GPL-2.0-or-later
// What one READ costs on the port, as the table atop src/port/protocol.cpp counts it: data-register
// writes, pauses and status-register reads. The tests and the benchmark hold the code to it.
#pragma once

inline constexpr int READWRITES = 71;
inline constexpr int READPAUSES = 70;
inline constexpr int READSAMPLES = 8;
