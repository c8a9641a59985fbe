// The simulated adapter: a model of the hardware on the port, with a cartridge in its slot,
// strict about the line protocol so that a wrong sequence shows as a violation.
#pragma once

#include <cstdint>
#include <cstdio>

// Byte k is the cartridge byte at address 0x0400 + k, as in ROM.BIN.
extern uint8_t CARTRIDGE[1024];

// Plugs the built-in demo cartridge: address-derived bytes.
void SIMDEMO();
// Plugs a raw image file; a short file leaves the rest reading 0xFF. Returns 0 or an errno value.
int SIMPLUG(const char *PATH);
// Powers the adapter up again: lines low, registers cleared, no violations.
void SIMRESET();
// Checks that the run did not end in the middle of a read; returns the number of violations.
uint32_t SIMFINISH();
// Lists the violations seen (the first ones in full) on FILE.
void SIMREPORT(FILE *OUT);

// The cartridge byte the adapter returns for a 16-bit address: empty bus outside the ROM.
uint8_t SIMBYTE(uint16_t ADDRESS);

// What the model saw so far: port accesses and protocol violations.
extern uint32_t SIMACCESSES;
extern uint32_t SIMVIOLATIONS;

// Status register bits other than DATAIN: a fixed mix of ones and zeros, so code that
// looks at any other bit reads wrong data.
inline constexpr uint8_t SIMSTATUS = 0xA5;
