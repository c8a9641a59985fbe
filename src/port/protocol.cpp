// SPDX-License-Identifier: GPL-2.0-or-later
// The conversation with the cartridge adapter: one byte read at one 16-bit address.
//
// The lines, their bits, masks and pins are those of the line map in port.h.
//
// Rest state: PORTBYTE is RESTLINES (0x18: DATALOAD and ADDRPHASE high), except that ADDRDATA keeps
// the last address bit sent, so after READ(A) it is 0x18 | (A & 1). LINESATREST sets it up at start.
//
// One READ, from the rest state; every write changes at most one line, so each edge meets settled
// lines, and every write is followed by one SYSDELAY except where this table says otherwise:
//
//   step                     writes  pauses  what the adapter does
//   raise ADDRPHASE             1       0    nothing yet: the line is already high at rest
//   high byte, 8 times:                      ADDRDATA set (one write even when unchanged),
//     ADDRDATA, ADDRCLOCK up,  24      24     then the rising ADDRCLOCK shifts it in,
//     ADDRCLOCK down                          top bit first
//   extra pause                 0       1    the high byte settles before it is latched
//   HIGHLATCH up, down          2       2    latches the high byte
//   low byte, 8 times          24      24    as for the high byte
//   lower ADDRPHASE             1       1    the address is complete
//   DATALOAD down, up           2       2    the falling edge loads the byte; DATAIN shows bit 7
//   8 times: sample DATAIN,                  each sample is taken before its DATACLOCK pulse,
//     DATACLOCK up, down       16      16     whose rising edge brings up the next lower bit
//   raise ADDRPHASE             1       0    back at rest; the next READ starts at once
//                              --      --
//                              71      70    and 8 status reads
//
// The two pauses before HIGHLATCH and the missing ones after the first and the last write are
// the adapter's own timing: the first write changes nothing, and the last is followed by the
// next read's first write, which changes nothing either. The first sample becomes bit 7 of the
// byte, the sample after the k-th DATACLOCK pulse bit 7 - k; the eighth pulse follows the last
// sample. Nothing is checked or retried: whatever DATAIN shows is the data. The samples are asked
// for in their place in the sequence (PORTSAMPLE) and read off after the read's last write
// (PORTFLUSH), so that a port driven in batches can hand them back together; a port read
// directly reads each where it is asked for, as the table says. READMANY makes the same sequence
// for each of up to READMANYMOST addresses, one after another, and flushes once after the last:
// a port driven in batches then has every read of the block in flight at once.
#include "port.h"
#include "portio.h"

// Shifts the low 8 bits of BYTE out on ADDRDATA/ADDRCLOCK, most significant first:
// 24 writes and 24 pauses. Bits above bit 7 never reach the tested position.
void SENDADDRESS(int16_t BYTE)
{
	for (int N = 0; N < 8; N++) {
		// One write either way, even when ADDRDATA already has that level.
		if (BYTE & 0x80)
			RAISELINE(ADDRDATA);
		else
			LOWERLINE(ADDRDATA);
		SYSDELAY();
		RAISELINE(ADDRCLOCK);
		SYSDELAY();
		LOWERLINE(ADDRCLOCK);
		SYSDELAY();
		BYTE = static_cast<int16_t>(BYTE << 1);
	}
}

// One read's line sequence, from the rest state back to it, its eight samples asked for into
// SAMPLES in their places (they are there after the next PORTFLUSH).
static void READLINES(uint16_t ADDRESS, uint8_t *SAMPLES)
{
	RAISELINE(ADDRPHASE); // no pause: the line is high already
	SENDADDRESS(static_cast<int16_t>(ADDRESS >> 8));
	SYSDELAY(); // the second pause after the last high-byte clock
	RAISELINE(HIGHLATCH);
	SYSDELAY();
	LOWERLINE(HIGHLATCH);
	SYSDELAY();
	SENDADDRESS(static_cast<int16_t>(ADDRESS & 0xFF));
	LOWERLINE(ADDRPHASE);
	SYSDELAY();
	// The low pulse on DATALOAD makes the adapter take the addressed byte.
	LOWERLINE(DATALOAD);
	SYSDELAY();
	RAISELINE(DATALOAD);
	SYSDELAY();
	for (int I = 0; I < 8; I++) {
		// Sample first, then clock: the rising DATACLOCK moves the next bit onto DATAIN.
		PORTSAMPLE(static_cast<uint16_t>(PORT + 1), &SAMPLES[I]);
		RAISELINE(DATACLOCK);
		SYSDELAY();
		LOWERLINE(DATACLOCK);
		SYSDELAY();
	}
	RAISELINE(ADDRPHASE); // no pause: the next read, or the end of the run, follows
}

// The byte eight samples make, the first its bit 7.
static uint8_t BYTEOF(const uint8_t *SAMPLES)
{
	int16_t BYTE = 0;
	for (int I = 0; I < 8; I++) {
		BYTE = static_cast<int16_t>((BYTE << 1) & 0xFF);
		if (SAMPLES[I] & DATAIN)
			BYTE = static_cast<int16_t>(BYTE + 1);
	}
	return static_cast<uint8_t>(BYTE);
}

int READ(uint16_t ADDRESS)
{
	uint8_t SAMPLES[8] = {};
	READLINES(ADDRESS, SAMPLES);
	// A port driven in batches hands the samples back here; one read directly had them at once.
	PORTFLUSH();
	return BYTEOF(SAMPLES);
}

int READMANY(uint16_t FROM, int COUNT, uint8_t *INTO)
{
	// The samples wait here until the flush: a port driven in batches fills them all at once.
	static uint8_t SAMPLES[READMANYMOST][8];
	if (COUNT > READMANYMOST)
		COUNT = READMANYMOST;
	int DONE = 0;
	while (DONE < COUNT && !PORTLOST()) {
		READLINES(static_cast<uint16_t>(FROM + DONE), SAMPLES[DONE]);
		DONE++;
	}
	PORTFLUSH();
	if (PORTLOST())
		return 0;
	for (int I = 0; I < DONE; I++)
		INTO[I] = BYTEOF(SAMPLES[I]);
	return DONE;
}
