// SPDX-License-Identifier: GPL-2.0-or-later
// The .st2 image of a dump: the first window whole and, where the second holds ROM of its own, its
// pages up to the last such page, each as a 256-byte block after a header that says where it
// loads, as MAME and Emma 02 read the format.
#include "st2.h"

#include <cstdio>
#include <cstring>

#include "image.h"
#include "report.h"

// The header's fields: the magic, the count of blocks with the header, the format's number, who
// dumped it (two letters), the catalogue number and the title (each ending in a zero byte), and the
// page each following block loads at.
static constexpr int ST2BLOCKS = 4, ST2FORMAT = 5, ST2DUMPER = 10, ST2CATALOGUE = 16, ST2TITLE = 32, ST2PAGES = 64;
static constexpr size_t CATALOGUESIZE = 10, TITLESIZE = 32;

int PAGEHOLDS(const uint8_t *IMAGE, const uint8_t *HIGH, int PAGE)
{
	size_t FROM = static_cast<size_t>(PAGE) * PAGESIZE;
	const uint8_t *AT = HIGH + FROM;
	bool NOTHING = true;
	for (int K = 0; K < PAGESIZE; K++)
		NOTHING = NOTHING && AT[K] == 0xFF;
	if (NOTHING)
		return PAGENOTHING;
	return memcmp(AT, IMAGE + FROM, PAGESIZE) == 0 ? PAGEMIRROR : PAGEROM;
}

size_t BUILDST2(const uint8_t *IMAGE, const uint8_t *HIGH, const KNOWNROM *KNOWN, uint8_t *INTO)
{
	memset(INTO, 0, PAGESIZE);
	static const uint8_t MAGIC[] = {'R', 'C', 'A', '2'}, DUMPER[] = {'S', 'D'}; // studio2dump
	memcpy(INTO, MAGIC, sizeof MAGIC);
	INTO[ST2FORMAT] = 1;
	memcpy(INTO + ST2DUMPER, DUMPER, sizeof DUMPER);
	if (KNOWN != nullptr) {
		snprintf(reinterpret_cast<char *>(INTO + ST2CATALOGUE), CATALOGUESIZE, "%s", KNOWN->SERIAL);
		snprintf(reinterpret_cast<char *>(INTO + ST2TITLE), TITLESIZE, "%s", KNOWN->TITLE);
	}
	int BLOCKS = 0;
	for (int PAGE = 0; PAGE < ROMSIZE / PAGESIZE; PAGE++) {
		INTO[ST2PAGES + BLOCKS] = static_cast<uint8_t>((ROMBASE >> 8) + PAGE);
		memcpy(INTO + static_cast<size_t>(PAGESIZE) * static_cast<size_t>(1 + BLOCKS++),
		       IMAGE + static_cast<size_t>(PAGE) * PAGESIZE, PAGESIZE);
	}
	// Emulators map the second window only from a block at its first page, and then the whole
	// window: with ROM of its own anywhere in it, every page from the first to the last such page
	// goes in as read (a mirror or nothing below it included), so that each answers there as on
	// the cartridge. A window with no ROM of its own stays out.
	int LAST = -1;
	for (int PAGE = 0; PAGE < ROMSIZE / PAGESIZE; PAGE++)
		LAST = PAGEHOLDS(IMAGE, HIGH, PAGE) == PAGEROM ? PAGE : LAST;
	for (int PAGE = 0; PAGE <= LAST; PAGE++) {
		INTO[ST2PAGES + BLOCKS] = static_cast<uint8_t>((HIGHBASE >> 8) + PAGE);
		memcpy(INTO + static_cast<size_t>(PAGESIZE) * static_cast<size_t>(1 + BLOCKS++),
		       HIGH + static_cast<size_t>(PAGE) * PAGESIZE, PAGESIZE);
	}
	INTO[ST2BLOCKS] = static_cast<uint8_t>(1 + BLOCKS);
	return static_cast<size_t>(PAGESIZE) * static_cast<size_t>(1 + BLOCKS);
}

size_t MAKEST2(const DUMPED &D, uint8_t *INTO, const KNOWNROM *TABLE, size_t COUNT)
{
	static const char *const HOLDS[] = {"nothing (it reads 0xFF)", "a mirror of the first window",
					    "ROM of its own"};
	for (int PAGE = 0; PAGE < ROMSIZE / PAGESIZE; PAGE++) {
		unsigned FROM = HIGHBASE + static_cast<unsigned>(PAGE * PAGESIZE);
		REPORT(0, "second window 0x%04x-0x%04x: %s", FROM, FROM + PAGESIZE - 1,
		       HOLDS[PAGEHOLDS(D.ROM, D.HIGH, PAGE)]);
	}
	// A cartridge known to have a second ROM: is this it?
	const KNOWNROM *KNOWN = KNOWNDUMP(D.ROM, TABLE, COUNT);
	for (size_t I = 0; KNOWN != nullptr && I < COUNT; I++)
		if (TABLE[I].LOAD == HIGHBASE && strcmp(TABLE[I].ID, KNOWN->ID) == 0) {
			bool GOOD = ISROM(D.HIGH, TABLE[I].SIZE, TABLE[I]);
			REPORT(0, "second window: %s the known good dump of %s", GOOD ? "holds" : "does not hold",
			       TABLE[I].TITLE);
		}
	return BUILDST2(D.ROM, D.HIGH, KNOWN, INTO);
}
