// SPDX-License-Identifier: GPL-2.0-or-later
// The known cartridge ROMs, and the report that holds a dump against them: the dump's hashes,
// and the cartridge's name when they are those of a known good dump.
#pragma once

#include <cstddef>
#include <cstdint>

#include "romwindow.h"

// A 512-byte ROM fills the first half of the window; nothing drives the second.
inline constexpr int HALFSIZE = ROMSIZE / 2;

// One ROM chip of a known cartridge (data/known-cartridges.tsv, built in when compiled).
struct KNOWNROM {
	const char *ID; // the same for the chips of one cartridge
	const char *TITLE;
	const char *PUBLISHER;
	int YEAR;
	const char *SERIAL;
	uint16_t LOAD; // the cartridge address of its first byte
	uint16_t SIZE; // 512 or 1024
	uint32_t CRC32;
	const char *SHA1; // 40 lower-case hex digits
};

extern const KNOWNROM KNOWNROMS[];
extern const size_t KNOWNCOUNT;

// The CRC32 and SHA-1 (as 40 hex digits) of SIZE bytes of DATA: what a ROM is known by.
void HASH(const uint8_t *DATA, size_t SIZE, uint32_t *CRC32, char SHA1[41]);
// The 512-byte ROM of TABLE that the first half of IMAGE is, by CRC32 and SHA-1; nullptr for none.
const KNOWNROM *KNOWNHALF(const uint8_t *IMAGE, const KNOWNROM *TABLE = KNOWNROMS, size_t COUNT = KNOWNCOUNT);

// The ROM of TABLE that IMAGE is, whole or in its first half, by CRC32 and SHA-1; nullptr for none.
const KNOWNROM *KNOWNDUMP(const uint8_t *IMAGE, const KNOWNROM *TABLE = KNOWNROMS, size_t COUNT = KNOWNCOUNT);
// The known good ROM that the reference image (TENNIS.BIN) is meant to hold: Tennis/Squash.
const KNOWNROM *REFERENCEROM();
// True when the SIZE bytes of DATA are ROMCHIP, by CRC32 and SHA-1 both.
bool ISROM(const uint8_t *DATA, size_t SIZE, const KNOWNROM &ROMCHIP);

// A fault that repeats the same way on every read, seen in the dump's structure (faults.cpp).
struct LINEFAULT {
	char KIND; // 'D' a data bit that never changes, 'A' an address bit that changes nothing,
		   // 'S' two address bits that act as one, 'R' the dump repeats every 2^LINE bytes
	int LINE;  // the bit (data or address)
	int OTHER; // 'D': the level it reads; 'S': the other address bit
};
// Finds such faults in the ROMSIZE bytes of IMAGE, at most MAX of them into FOUND; returns how many.
// A blank image (every byte the same) has none: it is said as blank.
int FINDFAULTS(const uint8_t *IMAGE, LINEFAULT *FOUND, int MAX);
struct DUMPED;
// Says on stderr each such fault in the dump's first window, and that VERIFIED reads could not
// catch it; a known good ROM of TABLE has none. True when the dump showed any.
bool CHECKFAULTS(const DUMPED &D, bool VERIFIED, const KNOWNROM *TABLE = KNOWNROMS, size_t COUNT = KNOWNCOUNT);

// Holds the two reads of a verified dump (ROM and ROMAGAIN) against each other and says on stderr
// how they compare: true when the dump can be trusted (they agree, or differ only in the upper
// half where the first half is a 512-byte ROM of TABLE, which leaves the upper half floating),
// false after naming the differences and what to do.
bool READSAGREE(const DUMPED &D, const KNOWNROM *TABLE = KNOWNROMS, size_t COUNT = KNOWNCOUNT);

// Says on stderr the hashes of IMAGE and of its first half, one a line, and which ROM of TABLE
// it is, or that it is none. ADVISE adds the advice to dump again with --verify, which fits only
// an image read once, saved and not blank; WHOLE says the second window was read too (--st2), and
// else a cartridge known to have a second ROM is told how to dump it whole.
void REPORTKNOWN(const uint8_t *IMAGE, const KNOWNROM *TABLE, size_t COUNT, bool ADVISE, bool WHOLE = false);

// The report for the dump D: saved as ROM.BIN or not, SUSPECT (blank, or with faults that
// repeat: no advice to compare dumps then) or not, read twice alike (VERIFIED) or once, or the simulator's demo
// cartridge, which is no real ROM.
void IDENTIFY(const DUMPED &D, bool SAVED, bool SUSPECT, bool DEMO, bool VERIFIED = false, bool WHOLE = false);
