// SPDX-License-Identifier: GPL-2.0-or-later
// The simulated adapter: a model of the hardware on the port, with a cartridge in its slot,
// strict about the line protocol so that a wrong sequence shows as a violation.
#pragma once

#include <cstddef>
#include <cstdint>

#include "romwindow.h"

// Byte k is the cartridge byte at address ROMBASE + k, as in ROM.BIN.
extern uint8_t CARTRIDGE[ROMSIZE];
// The cartridge's second window, where a few hold a second ROM: byte k at HIGHBASE + k, as a
// .st2 image fills it; nothing answers there (0xFF) for any other cartridge.
extern uint8_t CARTRIDGEHIGH[ROMSIZE];

// A .st2 image, the form emulators load: a header block ("RCA2", at byte 4 the count of blocks
// with itself, at ST2PAGES the page each following block loads at), then 256-byte blocks.
inline constexpr int ST2BLOCK = 256;
inline constexpr int ST2PAGES = 64;

// Plugs the built-in demo cartridge: address-derived bytes.
void SIMDEMO();
// Plugs a raw image file; a short file leaves the rest reading 0xFF, and *GOT is how many bytes
// the file gave; *LONGER says it holds more than the window, of which only the first ROMSIZE
// bytes are read. Returns 0 or an errno value (ENXIO: a FIFO that no process writes to).
int SIMPLUG(const char *PATH, size_t *GOT, bool *LONGER);
// Plugs a .st2 image, each block at its page of the two windows; what no block fills reads 0xFF.
// Returns nullptr when plugged; else what is wrong with the file (nothing is plugged then), or
// nullptr with *ERROR an errno value when it cannot be read (ENXIO: a FIFO no process writes to).
const char *SIMPLUGST2(const char *PATH, int *ERROR);
// A cartridge that decodes no A11: its first window answers at 0x0C00-0x0FFF as well.
void SIMMIRROR(bool ON);
// A dirty contact on the cartridge's data bus: data bit BIT (0 to 7; anything else: a clean
// contact) reads the other way on the FIRST byte loaded after a reset (counting from 0), and on
// every EVERY-th load after it (EVERY 0: on that load alone). It stays through a reset, as a
// cartridge does.
void SIMDIRTY(int BIT, uint32_t FIRST, uint32_t EVERY);
// A line of the cartridge's bus at fault the same way on every access, as a contact that never
// touches or a solder bridge: SPEC is "D0" to "D7" or "MA0" to "MA7", then "=0" or "=1" for the
// level it is stuck at, or "=MA0" to "=MA7" for another address line it is shorted to (both then
// read low while either is driven low). An address line carries both bytes of the address, the
// bus being multiplexed. Faults add up until SPEC is nullptr, which clears them all; false (and
// nothing changed) for a SPEC that is none of these. They stay through a reset.
bool SIMSTUCK(const char *SPEC);
// Powers the adapter up again: lines low, registers cleared, no violations. REPORTSPAUSES: the
// back end calls SIMPAUSE for every pause, so a line change or sample with no pause after the change
// before it is a violation (where the protocol has one).
void SIMRESET(bool REPORTSPAUSES);
// The lines held still for one pause.
void SIMPAUSE();
// Checks that the run did not end in the middle of a read; returns the number of violations.
uint32_t SIMFINISH();
// Lists the violations seen (the first ones in full) on stderr.
void SIMREPORT();

// The adapter on the port: a write of the data register and a read of the status register,
// judged against the protocol. simport.cpp makes them PORTWRITE/PORTREAD.
void SIMWRITE(uint16_t IOADDRESS, uint8_t VALUE);
uint8_t SIMREAD(uint16_t IOADDRESS);
// DATAIN taken by a chip that samples it at every clock (an FT232R in synchronous bit-bang mode):
// the bit counts as read, with no verdict on when, since the chip cannot know which samples the
// program keeps. Returns the level, like SIMDATAIN.
int SIMSAMPLED();
// The lines as the adapter sees them: the data register last written, and the level on DATAIN.
uint8_t SIMLINES();
int SIMDATAIN();
