// SPDX-License-Identifier: GPL-2.0-or-later
// Faults that repeat the same way on every read, found from the dump's own structure: a data line
// stuck or open reads the same at every address, and an address line stuck, open or shorted to
// another makes the ROM answer with the same bytes where it should differ. Reading twice cannot
// see them; a ROM's code and data almost never look like that.
#include <cstdio>
#include <cstring>

#include "image.h"
#include "known.h"
#include "report.h"

// The address bits of the window: A0-A9 select its 1024 bytes.
static constexpr int ADDRESSBITS = 10;
// A9 alone mirrored is a 512-byte ROM that does not decode it, as real cartridges can be; the
// report says so (UPPERHALF). Below it, a mirror is a fault of a line.
static constexpr int HALFBIT = 9;

// True when every byte of the window selected by MASK and VALUE equals the one selected by
// OTHER, position by position.
static bool ALIKE(const uint8_t *IMAGE, int MASK, int VALUE, int OTHER)
{
	for (int K = 0; K < ROMSIZE; K++)
		if ((K & MASK) == VALUE && IMAGE[K] != IMAGE[(K & ~MASK) | OTHER])
			return false;
	return true;
}

// True when the bytes selected by MASK and VALUE are not all the same: a stretch of filler (0xFF
// where nothing was programmed) is alike with any other, and proves nothing.
static bool VARIED(const uint8_t *IMAGE, int MASK, int VALUE)
{
	int FIRST = -1;
	for (int K = 0; K < ROMSIZE; K++) {
		if ((K & MASK) != VALUE)
			continue;
		if (FIRST < 0)
			FIRST = IMAGE[K];
		else if (IMAGE[K] != FIRST)
			return true;
	}
	return false;
}

// Flipping address bit BIT changes nothing: the two halves it selects are alike.
static bool DEAD(const uint8_t *IMAGE, int BIT)
{
	return ALIKE(IMAGE, 1 << BIT, 0, 1 << BIT);
}

// Address bits I and J act as one: each of the two quarters where they differ is alike with a
// quarter where they agree (a short makes the ROM see 00 or 11 there), and is not filler.
static bool SHORTED(const uint8_t *IMAGE, int I, int J)
{
	const int MASK = 1 << I | 1 << J, LOW = 0, HIGH = MASK, MIXEDS[] = {1 << I, 1 << J};
	for (int MIXED : MIXEDS) {
		if (!VARIED(IMAGE, MASK, MIXED))
			return false;
		bool ASLOW = VARIED(IMAGE, MASK, LOW) && ALIKE(IMAGE, MASK, MIXED, LOW);
		bool ASHIGH = VARIED(IMAGE, MASK, HIGH) && ALIKE(IMAGE, MASK, MIXED, HIGH);
		if (!ASLOW && !ASHIGH)
			return false;
	}
	return true;
}

int FINDFAULTS(const uint8_t *IMAGE, LINEFAULT *FOUND, int MAX)
{
	int COUNT = 0;
	auto ADD = [&](char KIND, int LINE, int OTHER) {
		if (COUNT < MAX)
			FOUND[COUNT++] = LINEFAULT{KIND, LINE, OTHER};
	};
	uint8_t ALL = 0xFF, ANY = 0;
	for (int K = 0; K < ROMSIZE; K++) {
		ALL = static_cast<uint8_t>(ALL & IMAGE[K]);
		ANY = static_cast<uint8_t>(ANY | IMAGE[K]);
	}
	// Every byte the same is a blank dump, said as such (CHECKBLANK), not as eight stuck lines.
	if (ALL == ANY)
		return 0;
	for (int BIT = 0; BIT < 8; BIT++)
		if (((ALL ^ ANY) >> BIT & 1) == 0)
			ADD('D', BIT, ALL >> BIT & 1);

	// The lowest bit from which up every address bit below A9 changes nothing: the dump repeats.
	int REPEAT = HALFBIT;
	while (REPEAT > 0 && DEAD(IMAGE, REPEAT - 1))
		REPEAT--;
	// Said as a repeat when A9 changes nothing either; else each dead bit is named below.
	if (REPEAT < HALFBIT && DEAD(IMAGE, HALFBIT))
		ADD('R', REPEAT, 0);
	else
		REPEAT = HALFBIT;
	// The bits judged in no pair: those already named, and A9, where a 512-byte ROM mirrors as a
	// short would (a short of its line, MA1, shows at A1 all the same).
	bool GONE[ADDRESSBITS] = {};
	for (int BIT = 0; BIT < ADDRESSBITS; BIT++)
		GONE[BIT] = BIT >= REPEAT || BIT == HALFBIT;
	for (int BIT = 0; BIT < REPEAT; BIT++)
		if (DEAD(IMAGE, BIT)) {
			ADD('A', BIT, 0);
			GONE[BIT] = true;
		}
	for (int I = 0; I < ADDRESSBITS; I++)
		for (int J = I + 1; J < ADDRESSBITS; J++)
			if (!GONE[I] && !GONE[J] && SHORTED(IMAGE, I, J))
				ADD('S', I, J);
	return COUNT;
}

// The cartridge line an address bit travels on: A0-A7 on MA0-MA7, A8 and up on MA0 and up again,
// latched by TPA (the bus is multiplexed).
static void LINENAME(int BIT, char *TEXT, size_t SIZE)
{
	if (BIT < 8)
		snprintf(TEXT, SIZE, "A%d (the cartridge's MA%d)", BIT, BIT);
	else
		snprintf(TEXT, SIZE, "A%d (the cartridge's MA%d, latched by TPA)", BIT, BIT - 8);
}

bool CHECKFAULTS(const DUMPED &D, bool VERIFIED, const KNOWNROM *TABLE, size_t COUNT)
{
	// A known good ROM is what it is, however it looks.
	if (KNOWNDUMP(D.ROM, TABLE, COUNT) != nullptr)
		return false;
	LINEFAULT FOUND[16];
	int FAULTS = FINDFAULTS(D.ROM, FOUND, 16);
	if (FAULTS == 0)
		return false;
	// A real ROM can be so made: a small game mirrored through the window, data that never sets
	// one bit. Either reading is said, and how to tell them apart; the dump matches nothing
	// meanwhile, so that no reference is proved by it.
	REPORT(0,
	       "warning: the dump shows %s that repeat%s the same way at every read, so it cannot be trusted "
	       "as the cartridge's ROM until the line%s named %s ruled out:",
	       FAULTS == 1 ? "a fault" : "faults", FAULTS == 1 ? "s" : "", FAULTS == 1 ? "" : "s",
	       FAULTS == 1 ? "is" : "are");
	for (int I = 0; I < FAULTS; I++) {
		const LINEFAULT &F = FOUND[I];
		char NAME[64], OTHER[64];
		switch (F.KIND) {
		case 'D':
			DETAIL("data bit D%d reads %d at every address: the cartridge's D%d line is stuck or open, or "
			       "the ROM never %s that bit",
			       F.LINE, F.OTHER, F.LINE, F.OTHER == 0 ? "sets" : "clears");
			break;
		case 'A':
			LINENAME(F.LINE, NAME, sizeof NAME);
			DETAIL("address bit %s changes nothing: the halves of the window it selects are alike, as "
			       "when the line is stuck, open or driven by another, or when the ROM holds the same "
			       "bytes "
			       "in both",
			       NAME);
			break;
		case 'S':
			LINENAME(F.LINE, NAME, sizeof NAME);
			LINENAME(F.OTHER, OTHER, sizeof OTHER);
			DETAIL("address bits %s and %s act as one: the two lines are shorted together, or the ROM "
			       "repeats itself so",
			       NAME, OTHER);
			break;
		default:
			DETAIL("the dump repeats every %d bytes: address bits A%d-A9 change nothing; a line stuck or "
			       "open, or a cartridge whose ROM holds only %d bytes",
			       1 << F.LINE, F.LINE, 1 << F.LINE);
			break;
		}
	}
	DETAIL("To tell which: dump another cartridge, one known to be good (the Tennis/Squash TENNIS.BIN came "
	       "from): a line at fault shows the same way in every cartridge's dump, a ROM's own make-up in its "
	       "own alone. Check the adapter's wiring and the cartridge's edge contacts for the line%s named%s.",
	       FAULTS == 1 ? "" : "s",
	       VERIFIED ? "; reading twice cannot catch such a fault, since both reads agree" : "");
	return true;
}
