// After the dump: the reference check against TENNIS.BIN and the saving of ROM.BIN.
#pragma once

#include <cstdint>

extern uint8_t TENNISROM[512];

// Prints the match line when the first 512 bytes of ROM equal TENNIS.BIN.
void CHECKREFERENCE();
// Warns on stderr when every byte of ROM is the same: what a missing adapter gives.
void CHECKBLANK();
// Replaces ROM.BIN with ROM; returns 0 when saved, 1 when not (and says why on stderr).
int WRITEIMAGE();
