// SPDX-License-Identifier: GPL-2.0-or-later
// The dump held against the known cartridge ROMs. A ROM is known by its CRC32 and its SHA-1
// both: a CRC32 alone is too easily matched by a bad dump.
#include "known.h"

#include <cstdio>
#include <cstring>
#include <nettle/sha1.h>
#include <zlib.h>

#include "image.h"
#include "report.h"
#include "text.h"

const KNOWNROM KNOWNROMS[] = {
#include "knowncarts.inc"
};
const size_t KNOWNCOUNT = sizeof KNOWNROMS / sizeof KNOWNROMS[0];

void HASH(const uint8_t *DATA, size_t SIZE, uint32_t *CRC32, char SHA1[41])
{
	*CRC32 = static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), DATA, static_cast<uInt>(SIZE)));
	sha1_ctx CONTEXT;
	uint8_t DIGEST[SHA1_DIGEST_SIZE];
	sha1_init(&CONTEXT);
	sha1_update(&CONTEXT, SIZE, DATA);
	sha1_digest(&CONTEXT, sizeof DIGEST, DIGEST);
	HEXTEXT(DIGEST, sizeof DIGEST, SHA1);
}

// The hashes of the image's first half ([0]) and of all of it ([1]).
static void HASHHALVES(const uint8_t *IMAGE, uint32_t CRC[2], char SHA[2][41])
{
	HASH(IMAGE, HALFSIZE, &CRC[0], SHA[0]);
	HASH(IMAGE, ROMSIZE, &CRC[1], SHA[1]);
}

// The ROM of TABLE with those hashes, by CRC32 and SHA-1 both; nullptr for none.
static const KNOWNROM *MATCHKNOWN(const uint32_t CRC[2], const char SHA[2][41], const KNOWNROM *TABLE, size_t COUNT)
{
	// Only ROMs that sit where the dump reads: a second ROM higher up is never in it. Every ROM
	// fills the window or its first half (cmake/knowncarts.cmake refuses any other size).
	for (size_t I = 0; I < COUNT; I++) {
		const KNOWNROM &ROMCHIP = TABLE[I];
		int HALF = ROMCHIP.SIZE == ROMSIZE ? 1 : 0;
		if (ROMCHIP.LOAD == ROMBASE && ROMCHIP.CRC32 == CRC[HALF] && strcmp(ROMCHIP.SHA1, SHA[HALF]) == 0)
			return &ROMCHIP;
	}
	return nullptr;
}

const KNOWNROM *KNOWNDUMP(const uint8_t *IMAGE, const KNOWNROM *TABLE, size_t COUNT)
{
	uint32_t CRC[2];
	char SHA[2][41];
	HASHHALVES(IMAGE, CRC, SHA);
	return MATCHKNOWN(CRC, SHA, TABLE, COUNT);
}

const KNOWNROM *REFERENCEROM()
{
	for (size_t I = 0; I < KNOWNCOUNT; I++)
		if (strcmp(KNOWNROMS[I].ID, "tennis") == 0)
			return &KNOWNROMS[I];
	return nullptr;
}

bool ISROM(const uint8_t *DATA, size_t SIZE, const KNOWNROM &ROMCHIP)
{
	uint32_t CRC;
	char SHA[41];
	HASH(DATA, SIZE, &CRC, SHA);
	return SIZE == ROMCHIP.SIZE && CRC == ROMCHIP.CRC32 && strcmp(SHA, ROMCHIP.SHA1) == 0;
}

const KNOWNROM *KNOWNHALF(const uint8_t *IMAGE, const KNOWNROM *TABLE, size_t COUNT)
{
	const KNOWNROM *FOUND = KNOWNDUMP(IMAGE, TABLE, COUNT);
	return FOUND != nullptr && FOUND->SIZE == HALFSIZE ? FOUND : nullptr;
}

// One hash a line, labelled and aligned, to read and to copy.
static void REPORTHASHES(const uint32_t CRC[2], const char SHA[2][41])
{
	REPORT(0, "CRC32 of all %d bytes:      %08x", ROMSIZE, static_cast<unsigned>(CRC[1]));
	REPORT(0, "SHA-1 of all %d bytes:      %s", ROMSIZE, SHA[1]);
	REPORT(0, "CRC32 of the first %d bytes: %08x", HALFSIZE, static_cast<unsigned>(CRC[0]));
	REPORT(0, "SHA-1 of the first %d bytes: %s", HALFSIZE, SHA[0]);
}

// What the upper half of a dump holds when the cartridge's ROM fills only the lower half.
static const char *UPPERHALF(const uint8_t *IMAGE, bool ADVISE)
{
	bool BLANK = true;
	for (int I = HALFSIZE; I < ROMSIZE; I++)
		BLANK = BLANK && IMAGE[I] == 0xFF;
	if (BLANK)
		return "all 0xFF: nothing answers there, as expected";
	if (memcmp(IMAGE, IMAGE + HALFSIZE, HALFSIZE) == 0)
		return "a copy of the lower half: the cartridge does not decode that address line, as can be";
	return ADVISE ? "other data, worth a second look: dump again with --verify" : "other data, worth a second look";
}

void REPORTKNOWN(const uint8_t *IMAGE, const KNOWNROM *TABLE, size_t COUNT, bool ADVISE, bool WHOLE)
{
	uint32_t CRC[2];
	char SHA[2][41];
	HASHHALVES(IMAGE, CRC, SHA);
	REPORTHASHES(CRC, SHA);

	const KNOWNROM *FOUND = MATCHKNOWN(CRC, SHA, TABLE, COUNT);
	if (FOUND == nullptr) {
		REPORT(0, "cartridge: the image matches no known cartridge ROM%s",
		       ADVISE ? "; read once, it is unverified: dump it again with --verify, which reads the "
				"cartridge twice and compares, before trusting it"
			      : "");
		return;
	}
	// Another chip of the same cartridge lies outside the dumped range.
	const KNOWNROM *OTHER = nullptr;
	for (size_t I = 0; I < COUNT; I++)
		if (&TABLE[I] != FOUND && strcmp(TABLE[I].ID, FOUND->ID) == 0)
			OTHER = &TABLE[I];
	char MORE[160] = "";
	if (OTHER != nullptr && WHOLE)
		snprintf(MORE, sizeof MORE, "; its second ROM, at 0x%04x, was read for the .st2 image",
			 static_cast<unsigned>(OTHER->LOAD));
	else if (OTHER != nullptr)
		snprintf(MORE, sizeof MORE,
			 "; its second ROM, at 0x%04x, is not part of this dump: dump again with --st2 FILE for the "
			 "whole cartridge",
			 static_cast<unsigned>(OTHER->LOAD));
	if (FOUND->SIZE == ROMSIZE)
		REPORT(0, "cartridge: %s (%s, %d, %s), a known good %d-byte ROM%s", FOUND->TITLE, FOUND->PUBLISHER,
		       FOUND->YEAR, FOUND->SERIAL, ROMSIZE, MORE);
	else
		REPORT(0,
		       "cartridge: %s (%s, %d, %s), a known good %d-byte ROM in the first half; the upper half "
		       "holds %s%s",
		       FOUND->TITLE, FOUND->PUBLISHER, FOUND->YEAR, FOUND->SERIAL, HALFSIZE, UPPERHALF(IMAGE, ADVISE),
		       MORE);
}

void IDENTIFY(const DUMPED &D, bool SAVED, bool SUSPECT, bool DEMO, bool VERIFIED, bool WHOLE)
{
	// The hashes are those of ROM.BIN only when it was saved.
	if (!SAVED)
		REPORT(0, "the hashes below are of the dump just read, which was not saved: " ROMFILE
			  " holds what it held before");
	if (DEMO) {
		uint32_t CRC[2];
		char SHA[2][41];
		HASHHALVES(D.ROM, CRC, SHA);
		REPORTHASHES(CRC, SHA);
		REPORT(0, "cartridge: the simulator's built-in demo cartridge, made up from its addresses: no real "
			  "ROM, and nothing to hold it against");
		return;
	}
	// Reading again helps only when this dump was read once, was saved and shows no fault of its own.
	REPORTKNOWN(D.ROM, KNOWNROMS, KNOWNCOUNT, SAVED && !SUSPECT && !VERIFIED, WHOLE);
}
