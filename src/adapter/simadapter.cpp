// SPDX-License-Identifier: GPL-2.0-or-later
// A model of the adapter. It acts on line edges as the hardware does (the rules are those of
// src/port/protocol.cpp):
// ADDRCLOCK shifts ADDRDATA into the address register, HIGHLATCH latches the high byte,
// DATALOAD loads the addressed byte into a shift register whose top bit drives DATAIN,
// and DATACLOCK shifts the next bit up. Anything outside the protocol is recorded.
#include "simadapter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "port.h"
#include "rawfile.h"
#include "report.h"

uint8_t CARTRIDGE[ROMSIZE];
uint8_t CARTRIDGEHIGH[ROMSIZE];

// Status register bits other than DATAIN: a fixed mix of ones and zeros, so code that
// looks at any other bit reads wrong data.
static constexpr uint8_t SIMSTATUS = 0xA5;

// The cartridge decodes no A11, so that its first window answers in the second too (SIMMIRROR).
static bool MIRRORED;
// A .st2 image filled a page of the second window: until one does, nothing answers there.
static bool HIGHWINDOW;

// A dirty contact on the cartridge's data bus, planted on request (SIMDIRTY).
static uint8_t DIRTYMASK;
static uint32_t DIRTYFIRST, DIRTYEVERY;

// Lines stuck or shorted, planted on request (SIMSTUCK): data bits and their levels, address
// lines and their levels, and the address lines shorted together.
static uint8_t STUCKDATA, STUCKDATALEVEL, STUCKADDR, STUCKADDRLEVEL, SHORTADDR;

// The adapter's state in a run, set afresh in one statement at each reset (SIMRESET).
static struct {
	uint32_t SIMACCESSES;   // port accesses since the last reset
	uint32_t SIMVIOLATIONS; // protocol violations since the last reset
	uint8_t LINES;          // the data register as the adapter sees it
	uint8_t SHIFTREG;       // address shift register
	uint8_t HIGHBYTE;       // high-address latch
	uint8_t OUTREG;         // parallel-in, serial-out register; bit 7 drives DATAIN
	int ADDRCLOCKS;         // address clocks since the last latch or load
	bool LATCHED;           // the high byte was latched for the read under way
	bool LOADED;            // a byte was loaded and ADDRPHASE has not risen since
	int DATACLOCKS;         // data clocks since the load
	bool SAMPLED;           // DATAIN was read since the last data clock
	bool PACED;             // the back end reports its pauses (SIMPAUSE), so they are judged too
	bool UNPAUSED;          // a line changed, and no pause has come since
	uint32_t LOADS;         // bytes loaded since the last reset
	// The first violations are kept in full; the rest are only counted.
	struct {
		uint32_t ACCESS;
		uint8_t VALUE;
		const char *WHAT;
	} SEEN[16];
} R;

static void VIOLATION(const char *WHAT, uint8_t VALUE)
{
	if (R.SIMVIOLATIONS < sizeof R.SEEN / sizeof R.SEEN[0]) {
		R.SEEN[R.SIMVIOLATIONS].ACCESS = R.SIMACCESSES;
		R.SEEN[R.SIMVIOLATIONS].VALUE = VALUE;
		R.SEEN[R.SIMVIOLATIONS].WHAT = WHAT;
	}
	R.SIMVIOLATIONS++;
}

uint8_t SIMLINES()
{
	return R.LINES;
}

int SIMDATAIN()
{
	return (R.OUTREG & 0x80) ? 1 : 0;
}

// The cartridge byte for a 16-bit address: an empty bus outside its two windows.
static uint8_t SIMBYTE(uint16_t ADDRESS)
{
	if (MIRRORED)
		ADDRESS = static_cast<uint16_t>(ADDRESS & ~0x0800);
	if (ADDRESS >= ROMBASE && ADDRESS < ROMBASE + ROMSIZE)
		return CARTRIDGE[ADDRESS - ROMBASE];
	if (HIGHWINDOW && ADDRESS >= HIGHBASE && ADDRESS < HIGHBASE + ROMSIZE)
		return CARTRIDGEHIGH[ADDRESS - HIGHBASE];
	return 0xFF;
}

// Nothing in either window: the bus reads 0xFF.
static void EMPTYSLOT()
{
	for (uint8_t &BYTE : CARTRIDGE)
		BYTE = 0xFF;
	for (uint8_t &BYTE : CARTRIDGEHIGH)
		BYTE = 0xFF;
	HIGHWINDOW = false;
}

void SIMDEMO()
{
	EMPTYSLOT();
	// Every byte derived from its address, so that a byte read from the wrong address,
	// or with its bits out of order, shows in the image.
	for (unsigned K = 0; K < sizeof CARTRIDGE; K++) {
		unsigned ADDRESS = ROMBASE + K;
		CARTRIDGE[K] = static_cast<uint8_t>((ADDRESS & 0xFF) ^ ((ADDRESS >> 8) * 0x5B) ^ (K >> 3));
	}
}

// Reads up to SIZE bytes of the file at PATH into INTO (*GOT of them). Without blocking: a FIFO that
// no process writes to would hold the run up for ever (ENXIO then). Returns 0 or an errno value.
static int READCART(const char *PATH, uint8_t *INTO, size_t SIZE, size_t *GOT)
{
	*GOT = 0;
	int FD = open(PATH, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
	if (FD < 0)
		return errno;
	// A FIFO reads as ended while no writer holds it, and as "try again" while one does: one with
	// no writer yet is given a moment for one to come.
	struct stat ST;
	for (int STEP = 0; fstat(FD, &ST) == 0 && S_ISFIFO(ST.st_mode); STEP++) {
		ssize_t N = read(FD, INTO, 1);
		if (N > 0 || (N < 0 && errno == EAGAIN)) {
			*GOT = N > 0 ? 1 : 0;
			break;
		}
		if ((N < 0 && errno != EINTR) || (N == 0 && STEP == PARTNERSTEPS)) {
			int ERROR = N == 0 ? ENXIO : errno;
			close(FD);
			return ERROR;
		}
		if (N == 0 && STEP == 0)
			REPORT(0, "the cartridge image %s is a FIFO that no process writes to yet; waiting for one",
			       PATH);
		PARTNERSTEP();
	}
	fcntl(FD, F_SETFL, fcntl(FD, F_GETFL) & ~O_NONBLOCK);
	size_t MOREGOT = 0;
	int ERROR = READFD(FD, INTO + *GOT, SIZE - *GOT, &MOREGOT);
	*GOT += MOREGOT;
	close(FD);
	return ERROR;
}

// The file's bytes as read, for a raw image (the window and one byte more, which tells a longer
// image without reading the rest) or a .st2 image (its header, a block for each page of the two
// windows, and one byte more).
static uint8_t FILEBYTES[ST2BLOCK * (1 + 2 * ROMSIZE / ST2BLOCK) + 1];

int SIMPLUG(const char *PATH, size_t *GOT, bool *LONGER)
{
	EMPTYSLOT();
	int ERROR = READCART(PATH, FILEBYTES, ROMSIZE + 1, GOT);
	*LONGER = *GOT > ROMSIZE;
	*GOT = *GOT > ROMSIZE ? ROMSIZE : *GOT;
	for (size_t K = 0; K < *GOT; K++)
		CARTRIDGE[K] = FILEBYTES[K];
	return ERROR;
}

const char *SIMPLUGST2(const char *PATH, int *ERROR)
{
	static char WHY[160];
	EMPTYSLOT();
	size_t GOT = 0;
	*ERROR = READCART(PATH, FILEBYTES, sizeof FILEBYTES, &GOT);
	if (*ERROR != 0)
		return nullptr;
	const uint8_t *HEADER = FILEBYTES;
	int BLOCKS = HEADER[4], MOST = 1 + 2 * ROMSIZE / ST2BLOCK;
	if (GOT < static_cast<size_t>(ST2BLOCK) * 2)
		snprintf(WHY, sizeof WHY, "it holds %zu bytes, too few for a .st2 image (a %d-byte header and a block)",
			 GOT, ST2BLOCK);
	else if (memcmp(HEADER, "RCA2", 4) != 0)
		snprintf(WHY, sizeof WHY, "it does not begin with RCA2, as a .st2 image does");
	else if (BLOCKS < 2 || BLOCKS > MOST)
		snprintf(WHY, sizeof WHY, "its header counts %d blocks with itself; a cartridge has 2 to %d", BLOCKS,
			 MOST);
	else if (GOT != static_cast<size_t>(BLOCKS) * ST2BLOCK)
		snprintf(WHY, sizeof WHY, "its header counts %d blocks of %d bytes (%d bytes), but it holds %s%zu",
			 BLOCKS, ST2BLOCK, BLOCKS * ST2BLOCK, GOT == sizeof FILEBYTES ? "more than " : "", GOT);
	else
		WHY[0] = '\0';
	for (int BLOCK = 0; WHY[0] == '\0' && BLOCK < BLOCKS - 1; BLOCK++) {
		int PAGE = HEADER[ST2PAGES + BLOCK];
		uint8_t *INTO = PAGE >= ROMBASE >> 8 && PAGE < (ROMBASE + ROMSIZE) >> 8
					? CARTRIDGE + (PAGE << 8) - ROMBASE
				: PAGE >= HIGHBASE >> 8 && PAGE < (HIGHBASE + ROMSIZE) >> 8
					? CARTRIDGEHIGH + (PAGE << 8) - HIGHBASE
					: nullptr;
		for (int OTHER = 0; INTO != nullptr && OTHER < BLOCK; OTHER++)
			if (HEADER[ST2PAGES + OTHER] == PAGE)
				snprintf(WHY, sizeof WHY, "its blocks %d and %d both go to page 0x%02x", OTHER + 1,
					 BLOCK + 1, PAGE);
		if (INTO == nullptr)
			snprintf(WHY, sizeof WHY,
				 "its block %d goes to page 0x%02x, outside the cartridge's windows 0x%04x-0x%04x and "
				 "0x%04x-0x%04x",
				 BLOCK + 1, PAGE, ROMBASE, ROMBASE + ROMSIZE - 1, HIGHBASE, HIGHBASE + ROMSIZE - 1);
		else if (WHY[0] == '\0')
			memcpy(INTO, FILEBYTES + static_cast<size_t>(BLOCK + 1) * ST2BLOCK, ST2BLOCK);
		HIGHWINDOW = HIGHWINDOW || PAGE >= HIGHBASE >> 8;
	}
	if (WHY[0] == '\0')
		return nullptr;
	EMPTYSLOT(); // refused whole: nothing of it plugged
	return WHY;
}

void SIMMIRROR(bool ON)
{
	MIRRORED = ON;
}

void SIMRESET(bool REPORTSPAUSES)
{
	R = {};
	R.PACED = REPORTSPAUSES;
}

void SIMDIRTY(int BIT, uint32_t FIRST, uint32_t EVERY)
{
	DIRTYMASK = static_cast<uint8_t>(BIT >= 0 && BIT < 8 ? 1U << BIT : 0U);
	DIRTYFIRST = FIRST;
	DIRTYEVERY = EVERY;
}

// Reads "D<n>" or "MA<n>" (n 0 to 7) at TEXT: its bit into *BIT, whether it is an address line
// into *ADDRESS; the text after it, or nullptr for none.
static const char *LINEAT(const char *TEXT, int *BIT, bool *ADDRESS)
{
	*ADDRESS = TEXT[0] == 'M' && TEXT[1] == 'A';
	const char *AT = *ADDRESS ? TEXT + 2 : TEXT[0] == 'D' ? TEXT + 1 : nullptr;
	if (AT == nullptr || *AT < '0' || *AT > '7')
		return nullptr;
	*BIT = *AT - '0';
	return AT + 1;
}

bool SIMSTUCK(const char *SPEC)
{
	if (SPEC == nullptr) {
		STUCKDATA = STUCKDATALEVEL = STUCKADDR = STUCKADDRLEVEL = SHORTADDR = 0;
		return true;
	}
	int BIT, OTHER;
	bool ADDRESS, TOADDRESS;
	const char *AT = LINEAT(SPEC, &BIT, &ADDRESS);
	if (AT == nullptr || *AT++ != '=')
		return false;
	uint8_t MASK = static_cast<uint8_t>(1U << BIT);
	if ((AT[0] == '0' || AT[0] == '1') && AT[1] == '\0') {
		uint8_t LEVEL = AT[0] == '1' ? MASK : 0;
		uint8_t &LINES = ADDRESS ? STUCKADDR : STUCKDATA, &LEVELS = ADDRESS ? STUCKADDRLEVEL : STUCKDATALEVEL;
		LINES = static_cast<uint8_t>(LINES | MASK);
		LEVELS = static_cast<uint8_t>((LEVELS & ~MASK) | LEVEL);
		return true;
	}
	const char *END = LINEAT(AT, &OTHER, &TOADDRESS);
	// One pair of address lines: the short a test plants.
	if (!ADDRESS || END == nullptr || !TOADDRESS || *END != '\0' || OTHER == BIT || SHORTADDR != 0)
		return false;
	SHORTADDR = static_cast<uint8_t>(MASK | 1U << OTHER);
	return true;
}

// What the cartridge sees of the byte on MA0-MA7: stuck lines at their level, and a shorted pair
// low unless both are driven high.
static uint8_t ONMALINES(uint8_t BYTE)
{
	BYTE = static_cast<uint8_t>((BYTE & ~STUCKADDR) | STUCKADDRLEVEL);
	if (SHORTADDR != 0 && (BYTE & SHORTADDR) != SHORTADDR)
		BYTE = static_cast<uint8_t>(BYTE & ~SHORTADDR);
	return BYTE;
}

static bool ROSE(uint8_t OLD, uint8_t NEW, uint8_t MASK)
{
	return !(OLD & MASK) && (NEW & MASK);
}

static bool FELL(uint8_t OLD, uint8_t NEW, uint8_t MASK)
{
	return (OLD & MASK) && !(NEW & MASK);
}

// Rising ADDRCLOCK: the adapter shifts ADDRDATA in. Only while ADDRPHASE is high, the address phase.
static void ONADDRCLOCK(uint8_t VALUE)
{
	if (!(VALUE & ADDRPHASE))
		VIOLATION("ADDRCLOCK pulsed while ADDRPHASE is low", VALUE);
	R.SHIFTREG = static_cast<uint8_t>((R.SHIFTREG << 1) | (VALUE & ADDRDATA));
	R.ADDRCLOCKS++;
}

// Rising HIGHLATCH: latches the eight bits shifted in so far as the high byte, once per read.
static void ONHIGHLATCH(uint8_t VALUE)
{
	if (!(VALUE & ADDRPHASE))
		VIOLATION("HIGHLATCH pulsed while ADDRPHASE is low", VALUE);
	if (R.ADDRCLOCKS != 8 || R.LATCHED)
		VIOLATION("HIGHLATCH pulse not after exactly 8 address clocks", VALUE);
	R.HIGHBYTE = ONMALINES(R.SHIFTREG);
	R.LATCHED = true;
	R.ADDRCLOCKS = 0;
}

// Falling DATALOAD: loads the addressed byte, once the address is complete (latched high byte,
// 8 low-byte clocks) and ADDRPHASE is low. DATAIN then shows bit 7.
static void ONDATALOAD(uint8_t VALUE)
{
	if (VALUE & ADDRPHASE)
		VIOLATION("DATALOAD lowered while ADDRPHASE is high", VALUE);
	if (!R.LATCHED || R.ADDRCLOCKS != 8)
		VIOLATION("byte loaded before a latched high byte and 8 low address clocks", VALUE);
	R.OUTREG = SIMBYTE(static_cast<uint16_t>(R.HIGHBYTE << 8 | ONMALINES(R.SHIFTREG)));
	if (DIRTYMASK != 0 && R.LOADS >= DIRTYFIRST &&
	    (DIRTYEVERY == 0 ? R.LOADS == DIRTYFIRST : (R.LOADS - DIRTYFIRST) % DIRTYEVERY == 0))
		R.OUTREG ^= DIRTYMASK;
	R.OUTREG = static_cast<uint8_t>((R.OUTREG & ~STUCKDATA) | STUCKDATALEVEL);
	R.LOADS++;
	R.LOADED = true;
	R.LATCHED = false;
	R.ADDRCLOCKS = 0;
	R.DATACLOCKS = 0;
	R.SAMPLED = false;
}

// Rising DATACLOCK: brings the next lower bit up to DATAIN. Only in the data phase, with the load
// pulse over, and only after DATAIN was sampled, or that bit is lost.
static void ONDATACLOCK(uint8_t VALUE)
{
	if (!R.LOADED || (VALUE & ADDRPHASE))
		VIOLATION("DATACLOCK pulsed outside the data phase", VALUE);
	else if (!(VALUE & DATALOAD))
		VIOLATION("DATACLOCK pulsed while DATALOAD holds the load", VALUE);
	else if (!R.SAMPLED)
		VIOLATION("DATACLOCK pulsed before DATAIN was read: a bit is lost", VALUE);
	R.OUTREG = static_cast<uint8_t>(R.OUTREG << 1);
	R.DATACLOCKS++;
	R.SAMPLED = false;
}

// Rising ADDRPHASE: ends the data phase of a loaded byte, which takes exactly 8 DATACLOCK pulses.
static void ONADDRPHASE(uint8_t VALUE)
{
	if (!R.LOADED)
		return;
	if (R.DATACLOCKS != 8)
		VIOLATION("not exactly 8 DATACLOCK pulses for one loaded byte", VALUE);
	R.LOADED = false;
}

void SIMWRITE(uint16_t IOADDRESS, uint8_t VALUE)
{
	R.SIMACCESSES++;
	if (IOADDRESS != PORT) {
		VIOLATION("write to a register other than the data register", VALUE);
		return;
	}
	uint8_t OLD = R.LINES;
	uint8_t CHANGED = static_cast<uint8_t>(OLD ^ VALUE);
	R.LINES = VALUE;

	if (VALUE & 0xC0)
		VIOLATION("data bit 6 or 7 set; the adapter leaves pins 8 and 9 unconnected", VALUE);
	// Every write changes at most one line, so each edge meets settled lines.
	if ((CHANGED & ADDRCLOCK) && (CHANGED & ADDRDATA))
		VIOLATION("ADDRCLOCK edge in the same write as a change of ADDRDATA", VALUE);
	else if (CHANGED & (CHANGED - 1))
		VIOLATION("more than one line changed in one write", VALUE);

	// Each line change settles through a pause before the next change or sample. Two changes go
	// without one: the rise of ADDRPHASE that ends a read (the next read begins at once, its first
	// write changing nothing), and the rise of DATALOAD that puts the lines at rest at start-up.
	if (CHANGED != 0) {
		if (R.PACED && R.UNPAUSED)
			VIOLATION("a line changed with no pause after the change before it", VALUE);
		R.UNPAUSED = !ROSE(OLD, VALUE, ADDRPHASE) && !(ROSE(OLD, VALUE, DATALOAD) && !R.LOADED);
	}

	if (ROSE(OLD, VALUE, ADDRCLOCK))
		ONADDRCLOCK(VALUE);
	if (ROSE(OLD, VALUE, HIGHLATCH))
		ONHIGHLATCH(VALUE);
	if (FELL(OLD, VALUE, DATALOAD))
		ONDATALOAD(VALUE);
	if (ROSE(OLD, VALUE, DATACLOCK))
		ONDATACLOCK(VALUE);
	if (ROSE(OLD, VALUE, ADDRPHASE))
		ONADDRPHASE(VALUE);
}

// DATAIN is sampled once per bit: in the data phase (ADDRPHASE low, the load pulse over),
// before that bit's DATACLOCK pulse, and not after the eighth.
uint8_t SIMREAD(uint16_t IOADDRESS)
{
	R.SIMACCESSES++;
	if (IOADDRESS != PORT + 1) {
		VIOLATION("read of a register other than the status register", R.LINES);
		return 0xFF;
	}
	if (R.PACED && R.UNPAUSED) {
		VIOLATION("DATAIN read with no pause after a line change", R.LINES);
		R.UNPAUSED = false; // said once: the clock that follows is not said again
	} else if (!R.LOADED || (R.LINES & ADDRPHASE) || !(R.LINES & DATALOAD))
		VIOLATION("DATAIN read outside the data phase", R.LINES);
	else if (R.SAMPLED)
		VIOLATION("DATAIN read twice without a DATACLOCK pulse between", R.LINES);
	else if (R.DATACLOCKS >= 8)
		VIOLATION("DATAIN read after all 8 bits were shifted out", R.LINES);
	R.SAMPLED = true;
	return static_cast<uint8_t>((SIMSTATUS & ~DATAIN) | (SIMDATAIN() ? DATAIN : 0));
}

int SIMSAMPLED()
{
	if (R.LOADED)
		R.SAMPLED = true;
	return SIMDATAIN();
}

void SIMPAUSE()
{
	R.UNPAUSED = false;
}

uint32_t SIMFINISH()
{
	if (R.LOADED || R.LATCHED || R.ADDRCLOCKS != 0)
		VIOLATION("the run ended in the middle of a read", R.LINES);
	return R.SIMVIOLATIONS;
}

void SIMREPORT()
{
	uint32_t LISTED =
		R.SIMVIOLATIONS < sizeof R.SEEN / sizeof R.SEEN[0] ? R.SIMVIOLATIONS : sizeof R.SEEN / sizeof R.SEEN[0];
	for (uint32_t I = 0; I < LISTED; I++)
		REPORT(0, "protocol violation at port access %lu (data 0x%02x): %s",
		       static_cast<unsigned long>(R.SEEN[I].ACCESS), R.SEEN[I].VALUE, R.SEEN[I].WHAT);
	if (R.SIMVIOLATIONS > LISTED)
		REPORT(0, "... and %lu more protocol violations", static_cast<unsigned long>(R.SIMVIOLATIONS - LISTED));
}
