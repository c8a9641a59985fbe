// SPDX-License-Identifier: GPL-2.0-or-later
// studio2dump-arduino's firmware, for an ATmega328P at 16 MHz (Arduino Uno, Nano and their
// clones): the port between the tool on the serial line and the adapter on the board's pins. The
// line sequence is the tool's; this applies the levels it is sent, holds each for the pause the
// tool set, and takes the samples of DATAIN it is asked for (wire.h says how).
//
// Pins: the six lines on A0 to A5 (PC0 to PC5, the line map's bits 0 to 5, so that one write sets
// them all at once), DATAIN on D2 (PD2), with the pull-up on, so that no adapter reads high.
// Serial: 1,000,000 baud, 8N1.
#include <avr/io.h>
#include <stdint.h>
#include <util/delay_basic.h>

#include "wire.h"

// The pause, in iterations of _delay_loop_2 (4 cycles each, never 0: 0 would be 65,536).
static uint16_t PAUSE = (16 + 3) / 4;
static uint8_t TAKEN;   // bytes taken since the counts started
static uint8_t SAMPLES; // samples since the last flush
static uint8_t SAMPLED[WIREMOSTSAMPLES / 8];
static uint8_t BROKEN;  // a byte it did not understand: nothing until the next hello

static uint8_t RECEIVE(void)
{
	while (!(UCSR0A & _BV(RXC0)))
		;
	return UDR0;
}

static void SEND(uint8_t BYTE)
{
	while (!(UCSR0A & _BV(UDRE0)))
		;
	UDR0 = BYTE;
}

static void HOLD(void)
{
	_delay_loop_2(PAUSE);
}

static void TAKE(void)
{
	if (SAMPLES >= WIREMOSTSAMPLES) {
		BROKEN = 1;
		SEND(WIREERROR);
		return;
	}
	uint8_t BIT = (uint8_t)(0x80 >> (SAMPLES & 7));
	if (PIND & _BV(PD2))
		SAMPLED[SAMPLES >> 3] |= BIT;
	else
		SAMPLED[SAMPLES >> 3] &= (uint8_t)~BIT;
	SAMPLES++;
}

static void FLUSH(void)
{
	SEND(SAMPLES);
	for (uint8_t I = 0; I < (uint8_t)((SAMPLES + 7) / 8); I++)
		SEND(SAMPLED[I]);
	SEND(TAKEN);
	SAMPLES = 0;
	TAKEN = 0;
}

static void HELLO(void)
{
	static const char NAME[] = WIRENAME " ";
	for (const char *C = NAME; *C != '\0'; C++)
		SEND((uint8_t)*C);
	SEND((uint8_t)('0' + WIREVERSION));
	SEND('\n');
	SAMPLES = 0;
	TAKEN = 0;
	BROKEN = 0;
}

int main(void)
{
	PORTC = 0;
	DDRC = WIRELINES;
	DDRD &= (uint8_t)~_BV(PD2);
	PORTD |= _BV(PD2);
	UBRR0 = (uint16_t)(WIRECLOCK / 8 / WIREBAUD - 1);
	UCSR0A = _BV(U2X0);
	UCSR0C = _BV(UCSZ01) | _BV(UCSZ00);
	UCSR0B = _BV(RXEN0) | _BV(TXEN0);
	for (;;) {
		uint8_t BYTE = RECEIVE();
		TAKEN++;
		if (BROKEN && BYTE != WIREHELLO)
			continue;
		if (BYTE & WIRELEVEL) {
			if (BYTE & WIRESAMPLE)
				TAKE();
			PORTC = BYTE & WIRELINES;
			HOLD();
			continue;
		}
		switch (BYTE) {
		case WIREHELLO:
			HELLO();
			break;
		case WIREPAUSE:
			HOLD();
			break;
		case WIRETAKE:
			TAKE();
			break;
		case WIREFLUSH:
			FLUSH();
			break;
		case WIRESETPAUSE: {
			uint16_t CYCLES = RECEIVE();
			CYCLES |= (uint16_t)(RECEIVE() << 8);
			PAUSE = (uint16_t)((CYCLES + 3) / 4);
			if (PAUSE == 0)
				PAUSE = 1;
			SEND(WIRESETPAUSE);
			SAMPLES = 0;
			TAKEN = 0;
			break;
		}
		default:
			BROKEN = 1;
			SEND(WIREERROR);
		}
	}
}
