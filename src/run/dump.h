// The dump run shared by every executable: settings report, lines to rest, 1024 reads, image files.
#pragma once

#include <cstdint>

// ROM[k] is the cartridge byte at address 0x0400 + k.
extern uint8_t ROM[1024];

// Runs the whole dump on whatever port the executable links; returns the exit status
// (0 when ROM.BIN was saved, 1 when it was not).
int DUMP();
