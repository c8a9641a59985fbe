// SPDX-License-Identifier: GPL-2.0-or-later
// What studio2dump-arduino and its firmware (firmware.c) say on the serial line: one home for both,
// in C, as avr-gcc compiles the firmware. The tool sends the levels and the board applies them,
// each held for the pause, and sends back the samples asked for.
//
//   tool -> board                                     board -> tool
//   WIRELEVEL | [WIRESAMPLE] | the six lines          (nothing: the board applies them)
//     the lines of the line map, bits 0 to 5: DATAIN sampled first where WIRESAMPLE is set, then
//     the six lines set at once, then the pause
//   WIREPAUSE: one pause more                         (nothing)
//   WIRETAKE: DATAIN sampled                          (nothing)
//   WIREFLUSH                                         the count of samples since the last flush,
//                                                     the samples (8 a byte, the first at bit 7),
//                                                     then the count of bytes the board took since
//                                                     then, this one too (mod 256)
//   WIREHELLO                                         WIRENAME, its version and a newline; the
//                                                     counts start again
//   WIRESETPAUSE, cycles low byte, high byte          WIRESETPAUSE; the counts start again
//
// Any other byte, or more samples than WIREMOSTSAMPLES before a flush, is answered with WIREERROR
// and then nothing until the next WIREHELLO.
#ifndef STUDIO2DUMP_WIRE_H
#define STUDIO2DUMP_WIRE_H

#define WIRENAME "studio2dump-arduino"
#ifndef WIREVERSION
#define WIREVERSION 1 // the tests build the firmware of another version, too
#endif
#define WIREBAUD 1000000UL // exact at 16 MHz (U2X, UBRR 1), as 2000000 (UBRR 0) is; common chips take it
#define WIRECLOCK 16000000UL

#define WIRELEVEL 0x80
#define WIRESAMPLE 0x40
#define WIRELINES 0x3F
#define WIREHELLO 0x00
#define WIREPAUSE 0x01
#define WIRETAKE 0x02
#define WIREFLUSH 0x03
#define WIRESETPAUSE 0x04
#define WIREERROR 0x3F

#define WIREMOSTSAMPLES 64

#endif
