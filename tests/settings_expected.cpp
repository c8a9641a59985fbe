// SPDX-License-Identifier: GPL-2.0-or-later
// What one settings build of the run must show; compiled once for each build (tests/CMakeLists.txt).
#include <cstdint>

extern const uint16_t expectedPort = EXPECTED_PORT;
extern const char expectedPortText[] = EXPECTED_PORT_TEXT;
extern const char expectedDelayText[] = EXPECTED_DELAY_TEXT;
