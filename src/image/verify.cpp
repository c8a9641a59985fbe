// SPDX-License-Identifier: GPL-2.0-or-later
// A verified dump: the cartridge read twice, and the two reads held against each other. A dirty or
// badly seated edge connector, or a loose cable, misreads a bit now and then; a dump that reads the
// same twice is one to trust, where a single read proves nothing for a cartridge no list knows.
#include "image.h"

#include <cstdio>

#include "known.h"
#include "report.h"
#include "st2.h"

// The differences named one by one; the rest are counted.
static constexpr int NAMED = 32;

// The data bits of MASK as "D0 D5".
static void BITNAMES(uint8_t MASK, char *TEXT, size_t SIZE)
{
	size_t AT = 0;
	TEXT[0] = '\0';
	for (int BIT = 0; BIT < 8; BIT++)
		if ((MASK >> BIT) & 1)
			AT += static_cast<size_t>(snprintf(TEXT + AT, SIZE - AT, "%sD%d", AT == 0 ? "" : " ", BIT));
}

// Names the addresses of the window at BASE where FIRST and AGAIN differ, each with its bits (the
// first NAMED of them), then which bits changed, and what to do.
static void LISTDIFFERENCES(uint16_t BASE, const uint8_t *FIRST, const uint8_t *AGAIN)
{
	int DIFFERING = 0, SHOWN = 0;
	uint8_t ANYBIT = 0, EVERYBIT = 0xFF;
	for (int K = 0; K < ROMSIZE; K++) {
		uint8_t CHANGED = static_cast<uint8_t>(FIRST[K] ^ AGAIN[K]);
		if (CHANGED == 0)
			continue;
		DIFFERING++;
		ANYBIT = static_cast<uint8_t>(ANYBIT | CHANGED);
		EVERYBIT = static_cast<uint8_t>(EVERYBIT & CHANGED);
		if (SHOWN == NAMED)
			continue;
		char BITS[40];
		BITNAMES(CHANGED, BITS, sizeof BITS);
		DETAIL("$%04x: 0x%02x, then 0x%02x (bit%s %s)", static_cast<unsigned>(BASE + K), FIRST[K], AGAIN[K],
		       (CHANGED & (CHANGED - 1)) != 0 ? "s" : "", BITS);
		SHOWN++;
	}
	if (DIFFERING > SHOWN)
		DETAIL("and %d more", DIFFERING - SHOWN);
	char BITS[40];
	BITNAMES(ANYBIT, BITS, sizeof BITS);
	if (EVERYBIT != 0 && (EVERYBIT & (EVERYBIT - 1)) == 0)
		DETAIL("Every difference is in data bit %s: one contact of the cartridge's edge connector, or one line "
		       "of the adapter, most likely.",
		       BITS);
	else
		DETAIL("The bits that changed: %s.", BITS);
	DETAIL("Such differences come from a dirty or loosely seated cartridge, or the adapter's cable: clean the "
	       "cartridge's contacts (isopropyl alcohol on a cotton bud), seat it firmly, check the cable, and "
	       "dump again with --verify.");
}

bool READSAGREE(const DUMPED &D, const KNOWNROM *TABLE, size_t COUNT)
{
	int DIFFERING = 0, UPPER = 0;
	for (int K = 0; K < ROMSIZE; K++)
		if (D.ROM[K] != D.ROMAGAIN[K]) {
			DIFFERING++;
			UPPER += K >= HALFSIZE ? 1 : 0;
		}
	if (DIFFERING == 0) {
		REPORT(0, "read twice: all %d bytes agree", ROMSIZE);
		return true;
	}
	// A 512-byte ROM leaves the upper half to whatever the bus does: it may read differently each
	// time, and is no part of the cartridge's ROM.
	const KNOWNROM *HALF = KNOWNHALF(D.ROM, TABLE, COUNT);
	if (HALF != nullptr && UPPER == DIFFERING) {
		REPORT(0,
		       "read twice: the %d bytes of %s's ROM agree; %d bytes of 0x%04x-0x%04x differ, which is not "
		       "the cartridge's ROM (nothing drives it there, so it may float): the dump is good",
		       HALFSIZE, HALF->TITLE, DIFFERING, static_cast<unsigned>(ROMBASE + HALFSIZE),
		       static_cast<unsigned>(ROMBASE + ROMSIZE - 1));
		return true;
	}
	REPORT(0,
	       "the two reads differ at %d of the %d addresses: the dump cannot be trusted, and was not saved "
	       "(any earlier " ROMFILE " is kept as it was)",
	       DIFFERING, ROMSIZE);
	SAIDCAUSE();
	LISTDIFFERENCES(ROMBASE, D.ROM, D.ROMAGAIN);
	return false;
}

bool HIGHAGREE(const DUMPED &D)
{
	int DIFFERING = 0;
	for (int K = 0; K < ROMSIZE; K++)
		DIFFERING += D.HIGH[K] != D.HIGHAGAIN[K] ? 1 : 0;
	if (DIFFERING == 0) {
		REPORT(0, "read twice: all %d bytes of 0x%04x-0x%04x agree", ROMSIZE, static_cast<unsigned>(HIGHBASE),
		       static_cast<unsigned>(HIGHBASE + ROMSIZE - 1));
		return true;
	}
	REPORT(0,
	       "the two reads of 0x%04x-0x%04x differ at %d of the %d addresses: the dump cannot be trusted, and "
	       "neither " ROMFILE " nor the .st2 image was saved",
	       static_cast<unsigned>(HIGHBASE), static_cast<unsigned>(HIGHBASE + ROMSIZE - 1), DIFFERING, ROMSIZE);
	SAIDCAUSE();
	LISTDIFFERENCES(HIGHBASE, D.HIGH, D.HIGHAGAIN);
	return false;
}
