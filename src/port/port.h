// SPDX-License-Identifier: GPL-2.0-or-later
// The parallel port as the dump sees it: the two settings, the data-register copy, the line
// operations and the pause, and the adapter's line map and byte read (protocol.cpp tells the rules).
// The engine's returns: what the lines gave (a byte, a count of bytes). It fails in one way, a port
// lost, which the seam marks once for good (PORTLOST); a count read short says so too.
// Written, as romwindow.h and portio.h are, in the C++ that both this machine's compiler and the
// Arduino's (avr-g++ 5.4: C++14, no <cstdint>, no inline variables) take, so that the board can run
// the very read of protocol.cpp and lines.cpp (the test engine_for_avr holds them to it).
#pragma once

#include <stdint.h>
#include <stdio.h>

#include "romwindow.h"

// Built-in settings, fixed when the tool is built (settings.cpp).
extern const uint16_t PORT;     // data register; the status register is PORT + 1
extern const int32_t DELAYTIME; // a pause is DELAYTIME + 1 counter steps

// The banner's lines (banner.cpp): "Delay factor = ..." for any back end that paces the lines with
// the busy count, "Port Address = ..." for one at a port address; ADDRESSSETTINGS both, in that
// order, for a back end whose settings are these two (the parallel port, the simulated one), and
// ADDRESSSUMMARY the same in a few words. Each written to TO: stdout for the banner, or the report.
void DELAYLINE(FILE *TO);
void ADDRESSLINE(FILE *TO);
void ADDRESSSETTINGS(FILE *TO);
const char *ADDRESSSUMMARY();

// The program's copy of the data register: every line change is made here first, then written whole.
extern uint8_t PORTBYTE;

void RAISELINE(uint8_t MASK);
void LOWERLINE(uint8_t MASK);
// The start-up line state: 0x00 written, then ADDRPHASE and DATALOAD raised (three writes, no pause).
void LINESATREST();

// The pause after a line change (sysdelay.cpp): the back end's PORTPAUSE.
void SYSDELAY();
// The busy count of one pause, DELAYTIME + 1 counter steps, for the back ends that drive the lines
// from this PC.
void BUSYPAUSE();
// The port was lost in the middle of the run (lost.cpp, for every back end): says so once, as
// REPORT does, and from then on PORTLOST is true, and the run stops at the end of the read under
// way, saving nothing. PORTFOUND clears it, for a port opened afresh.
void LOSEPORT(int ERROR, const char *FORMAT, ...) __attribute__((format(printf, 2, 3)));
void PORTFOUND();
// The busy count behind it (countdown.cpp, apart from SYSDELAY so that the call between them can
// be diverted at link time: --wrap=COUNTDOWN); returns how many steps it made (START + 1).
extern "C" uint32_t COUNTDOWN(uint32_t START);

// The line map: the one place that says which bit, mask and connector pin each adapter line has.
// Everything else (the trace, the decoder, the wiring tables in docs/wiring.md) follows this order.
//
// This comment is read as data: tools/linemap.py takes each row "//   Dn  0xMM  NAME  PIN" and the
// line "status bit N, 0xMM, NAME, pin P" below with regular expressions, for the scripts, the
// schematic and the tests of the wiring tables, the decoder and the analyser's channels (the tests
// wiring_tables, capture_channels, sigrok_decoder, adapter_schematic and adapter_netlist fail when
// it cannot be read). Keep each row's layout: bit, mask, name, pin, in that order and on one line.
// The other comments here are for people.
//
//   bit  mask  name       DB-25 pin  meaning
//   D0   0x01  ADDRDATA   2          the address bit about to be clocked out
//   D1   0x02  ADDRCLOCK  3          one pulse per address bit; the rising edge shifts ADDRDATA in
//   D2   0x04  DATACLOCK  4          one pulse per data bit, after it was sampled; the rising edge
//                                    brings the next lower bit up to DATAIN
//   D3   0x08  DATALOAD   5          high at rest; its falling edge loads the addressed byte
//   D4   0x10  ADDRPHASE  6          high at rest and while the address goes out, low for the data
//   D5   0x20  HIGHLATCH  7          its rising edge latches the bits shifted in so far as the high byte
//   D6   0x40  -          8          never set: unconnected on the adapter
//   D7   0x80  -          9          never set: unconnected on the adapter
//   status bit 6, 0x40, DATAIN, pin 10 (ACK): the data bit, taken as it reads, not inverted
constexpr uint8_t ADDRDATA = 0x01;
constexpr uint8_t ADDRCLOCK = 0x02;
constexpr uint8_t DATACLOCK = 0x04;
constexpr uint8_t DATALOAD = 0x08;
constexpr uint8_t ADDRPHASE = 0x10;
constexpr uint8_t HIGHLATCH = 0x20;
constexpr uint8_t DATAIN = 0x40; // in the status register, at PORT + 1

// The lines' names in bit order (data bits 0 to 5, then DATAIN), as traces and the decoder give them.
constexpr int LINECOUNT = 7;
constexpr const char *LINENAMES[LINECOUNT] = {"ADDRDATA",  "ADDRCLOCK", "DATACLOCK", "DATALOAD",
					      "ADDRPHASE", "HIGHLATCH", "DATAIN"};

// The rest state between reads (ADDRDATA aside, which keeps the last address bit sent).
constexpr uint8_t RESTLINES = DATALOAD | ADDRPHASE;

void SENDADDRESS(int16_t BYTE);
int READ(uint16_t ADDRESS);
// The bytes at FROM, FROM + 1, ... (COUNT of them, READMANYMOST at the most) into INTO: each read as
// READ makes it, the samples read off after the last (one PORTFLUSH). Returns how many were read:
// COUNT, or 0 once the port is lost (PORTLOST), when INTO holds nothing of the cartridge.
constexpr int READMANYMOST = ROMSIZE;
int READMANY(uint16_t FROM, int COUNT, uint8_t *INTO);
