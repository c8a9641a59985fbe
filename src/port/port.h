// The parallel port as the dump sees it: the two settings, the data-register copy, the line
// operations and the pause, and the adapter's line map and byte read (protocol.cpp tells the rules).
#pragma once

#include <cstdint>

#include "../platform/portio.h"

// Built-in settings, fixed when the tool is built (settings.cpp).
extern const uint16_t PORT;     // data register; the status register is PORT + 1
extern const int32_t DELAYTIME; // a pause is DELAYTIME + 1 counter steps

// The program's copy of the data register: every line change is made here first, then written whole.
extern uint8_t PORTBYTE;

void RAISELINE(uint8_t MASK);
void LOWERLINE(uint8_t MASK);
// The start-up line state: 0x00 written, then ADDRPHASE and DATALOAD raised (three writes, no pause).
void LINESATREST();

// The pause after a line change (sysdelay.cpp, its own file so tests can count pauses).
void SYSDELAY();
// The busy count behind it (countdown.cpp); returns how many steps it made (START + 1).
// C linkage, so that a test can divert SYSDELAY's call of it at link time (--wrap=COUNTDOWN).
extern "C" uint32_t COUNTDOWN(uint32_t START);

// Data register lines of the adapter (pins 2 to 7 of the connector); bits 6 and 7 stay 0.
inline constexpr uint8_t ADDRDATA = 0x01;  // address bit about to be clocked out
inline constexpr uint8_t ADDRCLOCK = 0x02; // one pulse per address bit
inline constexpr uint8_t DATACLOCK = 0x04; // one pulse per data bit, after it was sampled
inline constexpr uint8_t DATALOAD = 0x08;  // high at rest; a low pulse loads the addressed byte
inline constexpr uint8_t ADDRPHASE = 0x10; // high at rest and while the address goes out
inline constexpr uint8_t HIGHLATCH = 0x20; // pulsed between the high and the low address byte
// Status register input: the acknowledge line, pin 10, not inverted.
inline constexpr uint8_t DATAIN = 0x40;

// The rest state between reads (ADDRDATA aside, which keeps the last address bit sent).
inline constexpr uint8_t RESTLINES = DATALOAD | ADDRPHASE;

// What one READ costs on the port: data-register writes, pauses and status-register reads.
inline constexpr int READWRITES = 71;
inline constexpr int READPAUSES = 70;
inline constexpr int READSAMPLES = 8;

void SENDADDRESS(int16_t BYTE);
int READ(uint16_t ADDRESS);
