// SPDX-License-Identifier: GPL-2.0-or-later
// The run's report: one text, made at the end of the run from what it read and said, and saved
// through a slot of its own as ROM.BIN is (save.cpp), so that an earlier report, or a file that is
// not the tool's, is never left half-written or replaced by it.
#include "dumpreport.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <nettle/md5.h>
#include <nettle/sha1.h>
#include <nettle/sha2.h>

#include "image.h"
#include "known.h"
#include "report.h"
#include "save.h"
#include "st2.h"
#include "stops.h"
#include "text.h"

static char TEXT[REPORTMOST];
static size_t FILLED;

// Appends to the report, as far as it holds.
__attribute__((format(printf, 1, 2))) static void ADD(const char *FORMAT, ...)
{
	if (FILLED + 1 >= sizeof TEXT)
		return;
	va_list ARGUMENTS;
	va_start(ARGUMENTS, FORMAT);
	int WROTE = vsnprintf(TEXT + FILLED, sizeof TEXT - FILLED, FORMAT, ARGUMENTS); // NOLINT
	va_end(ARGUMENTS);
	if (WROTE > 0)
		FILLED += static_cast<size_t>(WROTE) < sizeof TEXT - FILLED ? static_cast<size_t>(WROTE)
									    : sizeof TEXT - FILLED - 1;
}

// The hashes of one window, as preservation databases list them.
struct HASHES {
	uint32_t CRC32;
	char MD5[2 * MD5_DIGEST_SIZE + 1];
	char SHA1[2 * SHA1_DIGEST_SIZE + 1];
	char SHA256[2 * SHA256_DIGEST_SIZE + 1];
};

// The CRC32 and SHA-1 as the known ROMs are held by them (known.cpp), MD5 and SHA-256 besides.
static HASHES HASHESOF(const uint8_t *DATA, size_t SIZE)
{
	HASHES H;
	HASH(DATA, SIZE, &H.CRC32, H.SHA1);
	uint8_t DIGEST[SHA256_DIGEST_SIZE];
	md5_ctx MD5;
	md5_init(&MD5);
	md5_update(&MD5, SIZE, DATA);
	md5_digest(&MD5, MD5_DIGEST_SIZE, DIGEST);
	HEXTEXT(DIGEST, MD5_DIGEST_SIZE, H.MD5);
	sha256_ctx SHA256;
	sha256_init(&SHA256);
	sha256_update(&SHA256, SIZE, DATA);
	sha256_digest(&SHA256, SHA256_DIGEST_SIZE, DIGEST);
	HEXTEXT(DIGEST, SHA256_DIGEST_SIZE, H.SHA256);
	return H;
}

// One window read: its addresses, what became of it, its hashes.
static void WINDOW(unsigned BASE, const uint8_t *DATA, const char *WHERE)
{
	HASHES H = HASHESOF(DATA, ROMSIZE);
	ADD("window 0x%04x-0x%04x: %d bytes, %s\n", BASE, BASE + ROMSIZE - 1, ROMSIZE, WHERE);
	ADD("  CRC32:   %08x\n  MD5:     %s\n  SHA-1:   %s\n  SHA-256: %s\n", static_cast<unsigned>(H.CRC32), H.MD5,
	    H.SHA1, H.SHA256);
}

// The faults the dump's structure shows, as the fault finder sees them.
static void FAULTS(const RUNFACTS &F, const uint8_t *ROM)
{
	const KNOWNROM *KNOWN = KNOWNDUMP(ROM);
	bool BLANK = true;
	for (int I = 1; I < ROMSIZE; I++)
		BLANK = BLANK && ROM[I] == ROM[0];
	if (F.DEMO || KNOWN != nullptr) {
		ADD("faults: none looked for (%s)\n", F.DEMO ? "the demo cartridge" : "a known good ROM");
		return;
	}
	if (BLANK) {
		ADD("faults: the dump is blank, every byte 0x%02X: no cartridge, no adapter, or no power to it\n",
		    ROM[0]);
		return;
	}
	LINEFAULT FOUND[16];
	int COUNT = FINDFAULTS(ROM, FOUND, 16);
	if (COUNT == 0) {
		ADD("faults: none found\n");
		return;
	}
	ADD("faults:");
	for (int I = 0; I < COUNT; I++) {
		const LINEFAULT &L = FOUND[I];
		if (L.KIND == 'D')
			ADD("%s data bit D%d always %d", I > 0 ? ";" : "", L.LINE, L.OTHER);
		else if (L.KIND == 'A')
			ADD("%s address bit A%d changes nothing", I > 0 ? ";" : "", L.LINE);
		else if (L.KIND == 'S')
			ADD("%s address bits A%d and A%d act as one", I > 0 ? ";" : "", L.LINE, L.OTHER);
		else
			ADD("%s the dump repeats every %d bytes", I > 0 ? ";" : "", 1 << L.LINE);
	}
	ADD("\n");
}

// How the run ended, in a line, and why where it failed.
static void OUTCOME(const RUNFACTS &F)
{
	if (F.STATUS == EXITOK) {
		ADD("result: saved %s%s%s (status 0)\n", ROMFILE, F.ST2FILE != nullptr ? " and " : "",
		    F.ST2FILE != nullptr ? F.ST2FILE : "");
		return;
	}
	// What ended it: the message marked so, else the run's first (a port that could not be had).
	const char *WHY = CAUSESAID();
	static char FIRST[600];
	if (WHY == nullptr) {
		const char *SAID = SAIDSOFAR();
		size_t NAME = strlen(PROGRAM);
		if (strncmp(SAID, PROGRAM, NAME) == 0 && SAID[NAME] == ':' && SAID[NAME + 1] == ' ')
			SAID += NAME + 2;
		size_t LENGTH = strcspn(SAID, "\n");
		snprintf(FIRST, sizeof FIRST, "%.*s", static_cast<int>(LENGTH < 599 ? LENGTH : 599), SAID);
		WHY = FIRST[0] != '\0' ? FIRST : "it was not said";
	}
	ADD("result: failed (status %d)%s: %s\n", F.STATUS,
	    F.SAVED ? ", " ROMFILE " saved" : ", nothing saved: any earlier " ROMFILE " is kept as it was", WHY);
}

// The report's text, in TEXT.
static void COMPOSE(const RUNFACTS &F)
{
	FILLED = 0;
	TEXT[0] = '\0';
	time_t NOW = time(nullptr);
	tm UTC;
	char DATE[32] = "unknown";
	if (gmtime_r(&NOW, &UTC) != nullptr)
		strftime(DATE, sizeof DATE, "%Y-%m-%dT%H:%M:%SZ", &UTC);
	ADD("studio2dump report: the dump of an RCA Studio II cartridge\n");
	ADD("program: %s %s (%s)\n", F.PROGRAM, F.VERSION, F.SUMMARY);
	ADD("date: %s\n", DATE);
	ADD("command: %s\n", F.COMMAND);
	if (F.SETTINGS[0] != '\0') {
		// The host and its pause, as the banner gave them.
		ADD("host:\n");
		for (const char *LINE = F.SETTINGS; *LINE != '\0';) {
			size_t LENGTH = strcspn(LINE, "\n");
			ADD("  %.*s\n", static_cast<int>(LENGTH), LINE);
			LINE += LENGTH + (LINE[LENGTH] == '\n' ? 1 : 0);
		}
	} else {
		ADD("host: not reached\n");
	}
	OUTCOME(F);
	if (!F.READ || F.DUMP == nullptr) {
		ADD("reads: the cartridge was not read whole\n");
	} else {
		const DUMPED &D = *F.DUMP;
		ADD("reads: %s\n", !F.TWICE  ? "each window once, not compared"
				   : F.AGREE ? "each window twice, compared: they agree"
					     : "each window twice, compared: they differ");
		char WHERE[600];
		snprintf(WHERE, sizeof WHERE, "%s", F.SAVED ? "saved as " ROMFILE : "read, not saved");
		WINDOW(ROMBASE, D.ROM, WHERE);
		if (F.HIGH) {
			snprintf(WHERE, sizeof WHERE, "%s %s", F.ST2SAVED ? "saved in" : "read for, not saved in",
				 F.ST2FILE);
			WINDOW(HIGHBASE, D.HIGH, WHERE);
		}
		const KNOWNROM *KNOWN = F.DEMO ? nullptr : KNOWNDUMP(D.ROM);
		if (F.DEMO)
			ADD("cartridge: the simulator's built-in demo cartridge, no real ROM\n");
		else if (KNOWN != nullptr)
			ADD("cartridge: %s (%s, %d, %s), a known good %d-byte ROM%s\n", KNOWN->TITLE, KNOWN->PUBLISHER,
			    KNOWN->YEAR, KNOWN->SERIAL, KNOWN->SIZE,
			    KNOWN->SIZE == ROMSIZE ? "" : " in the first half");
		else
			ADD("cartridge: none known: the dump matches no known cartridge ROM\n");
		FAULTS(F, D.ROM);
	}
	ADD("messages, as on standard error:\n");
	const char *SAID = SAIDSOFAR();
	for (const char *LINE = SAID; *LINE != '\0';) {
		size_t LENGTH = strcspn(LINE, "\n");
		ADD("  %.*s\n", static_cast<int>(LENGTH), LINE);
		LINE += LENGTH + (LINE[LENGTH] == '\n' ? 1 : 0);
	}
	if (SAID[0] == '\0')
		ADD("  (none)\n");
	if (F.SAVED && F.DUMP != nullptr) {
		// As MAME's software list for the console (hash/studio2.xml) has a cartridge's ROM: the
		// lines to paste into a <software> entry, its ROM file the saved ROM.BIN.
		HASHES H = HASHESOF(F.DUMP->ROM, ROMSIZE);
		ADD("MAME software list, the part for %s as the rom file:\n", ROMFILE);
		ADD("\t\t<part name=\"cart\" interface=\"studio2_cart\">\n");
		ADD("\t\t\t<dataarea name=\"rom_%03x\" size=\"0x%x\">\n", static_cast<unsigned>(ROMBASE),
		    static_cast<unsigned>(ROMSIZE));
		ADD("\t\t\t\t<rom name=\"%s\" size=\"0x%x\" crc=\"%08x\" sha1=\"%s\"/>\n", ROMFILE,
		    static_cast<unsigned>(ROMSIZE), static_cast<unsigned>(H.CRC32), H.SHA1);
		ADD("\t\t\t</dataarea>\n");
		ADD("\t\t</part>\n");
	}
}

int PREPAREREPORT(const char *PATH)
{
	static char WHAT[PATH_MAX + 20];
	snprintf(WHAT, sizeof WHAT, "the report %s", PATH);
	sigset_t BEFORE;
	HOLDSTOPS(&BEFORE);
	int ERROR = PREPARESAVE(SAVEREPORT, PATH, WHAT, REPORTMOST);
	sigprocmask(SIG_SETMASK, &BEFORE, nullptr);
	return ERROR;
}

int WRITEREPORT(const char *PATH, const RUNFACTS &FACTS)
{
	COMPOSE(FACTS);
	// A stop signal meanwhile waits until the report is in place or gone.
	sigset_t BEFORE;
	HOLDSTOPS(&BEFORE);
	int ERROR = FILLSAVE(SAVEREPORT, PATH, reinterpret_cast<const uint8_t *>(TEXT), FILLED);
	if (ERROR == 0)
		ERROR = PLACESAVE(SAVEREPORT, PATH);
	sigprocmask(SIG_SETMASK, &BEFORE, nullptr);
	return ERROR;
}
