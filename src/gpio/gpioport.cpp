// SPDX-License-Identifier: GPL-2.0-or-later
// The port seam on a GPIO chip's lines through libgpiod (the kernel's GPIO character device): each
// line change is one call, each sample one, and the pause a wait on the monotonic clock between
// them.
#include "gpioport.h"
#include "portio.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/stat.h>

#include "gpiolib.h"
#include "report.h"
#include "text.h"

#if !defined(STUDIO2DUMP_GPIOPAUSE)
#error "STUDIO2DUMP_GPIOPAUSE comes from the build (CMakeLists.txt)"
#endif
const long GPIOPAUSE = STUDIO2DUMP_GPIOPAUSE;

static constexpr char CONSUMER[] = "studio2dump";

// Whether a chip is open, its lines in the line map's order (DATAIN last), the levels last set on
// the outputs.
static struct {
	bool OPEN;
	unsigned OFFSET[LINECOUNT];
	int TAKEN; // lines requested so far, in order
	uint8_t LEVELS;
	char NAME[160]; // the chip as the messages and the banner name it
} G;

bool PARSEGPIO(const char *VALUE, GPIOCHOICE *INTO)
{
	*INTO = {};
	// The chip's part ends at the last colon: a path may hold colons, the lines' part none.
	const char *COLON = strrchr(VALUE, ':');
	if (COLON == nullptr || COLON == VALUE || static_cast<size_t>(COLON - VALUE) >= sizeof INTO->CHIP)
		return false;
	snprintf(INTO->CHIP, sizeof INTO->CHIP, "%.*s", static_cast<int>(COLON - VALUE), VALUE);
	const char *AT = COLON + 1;
	for (int I = 0; I < LINECOUNT; I++) {
		size_t LENGTH = strcspn(AT, ",");
		if (LENGTH == 0 || LENGTH >= sizeof INTO->LINES[I] || (AT[LENGTH] == ',') != (I < LINECOUNT - 1))
			return false;
		snprintf(INTO->LINES[I], sizeof INTO->LINES[I], "%.*s", static_cast<int>(LENGTH), AT);
		for (const char *C = INTO->LINES[I]; *C != '\0'; C++)
			if (*C <= 0x20 || *C > 0x7E)
				return false;
		AT += LENGTH + (AT[LENGTH] == ',' ? 1 : 0);
	}
	for (const char *C = INTO->CHIP; *C != '\0'; C++)
		if (*C <= 0x20 || *C > 0x7E)
			return false;
	return *AT == '\0';
}

// The Raspberry Pi's chip, by its label, among the chips there are.
static bool PICHIP()
{
	for (unsigned N = 0; N < 64; N++) {
		if (!CHIPNUMBER(N))
			continue;
		for (const char *PI : PICHIPS)
			if (strcmp(CHIPLABEL(), PI) == 0)
				return true;
		CHIPCLOSE();
	}
	return false;
}

// Says that the run stops before driving anything, and lets go of what was taken.
static int NOTOPENED()
{
	GPIOCLOSE();
	return EXITFAILED;
}

// What a user without access to the chip must do.
static void ACCESSADVICE()
{
	DETAIL("On Raspberry Pi OS the group gpio has the chips: join it (sudo usermod -aG gpio $USER, then log in");
	DETAIL("again). With this program's udev rules (60-studio2dump-gpio.rules and the 61-studio2dump-gpio-*.rules");
	DETAIL("after it) a Pi header's chip is the group plugdev's and the user's at the machine: join plugdev the");
	DETAIL("same way. For another chip, give it to a group of yours with a rule of your own, or run the dump as");
	DETAIL("root (studio2dump-gpio(1), ACCESS).");
}

// The line named TEXT (a number or a name) of the chip, for the adapter line WHAT, into *OFFSET;
// false after saying why.
static bool FINDLINE(const char *TEXT, const char *WHAT, unsigned *OFFSET)
{
	unsigned long NUMBER;
	const char *AFTER;
	unsigned LINES = CHIPLINES();
	if (DECIMAL(TEXT, 0xFFFF, &NUMBER, &AFTER) && *AFTER == '\0') {
		if (NUMBER >= LINES) {
			REPORT(0, "the GPIO chip %s has no line %lu for %s (it has lines 0 to %u); nothing was driven",
			       G.NAME, NUMBER, WHAT, LINES - 1);
			return false;
		}
		*OFFSET = static_cast<unsigned>(NUMBER);
		return true;
	}
	long FOUND = LINENAMED(TEXT);
	if (FOUND < 0) {
		REPORT(0, "the GPIO chip %s has no line named %s for %s (gpioinfo lists its lines); nothing was driven",
		       G.NAME, TEXT, WHAT);
		return false;
	}
	*OFFSET = static_cast<unsigned>(FOUND);
	return true;
}

int GPIOOPEN(const GPIOCHOICE *CHOSEN)
{
	G = {};
	PORTFOUND();
	errno = 0;
	G.OPEN = CHOSEN != nullptr ? CHIPOPEN(CHOSEN->CHIP) : PICHIP();
	if (!G.OPEN) {
		int ERROR = errno;
		struct stat ST;
		if (CHOSEN != nullptr && (ERROR == ENOTTY || ERROR == ENODEV) && stat(CHOSEN->CHIP, &ST) == 0) {
			// libgpiod opens only a GPIO chip's character device.
			REPORT(0, "%s is %s, not a GPIO chip", CHOSEN->CHIP,
			       S_ISREG(ST.st_mode)    ? "a file"
			       : S_ISDIR(ST.st_mode)  ? "a directory"
			       : S_ISFIFO(ST.st_mode) ? "a FIFO"
			       : S_ISCHR(ST.st_mode)  ? "a device of another kind"
						      : "something else");
			DETAIL("gpiodetect (package gpiod) lists the chips this machine has.");
		} else if (CHOSEN != nullptr) {
			REPORT(ERROR, "cannot open the GPIO chip %s", CHOSEN->CHIP);
			if (ERROR == EACCES || ERROR == EPERM)
				ACCESSADVICE();
			else
				DETAIL("gpiodetect (package gpiod) lists the chips this machine has.");
		} else {
			REPORT(0, "no Raspberry Pi GPIO header is here (no chip labelled %s, %s or %s can be opened)",
			       PICHIPS[0], PICHIPS[1], PICHIPS[2]);
			DETAIL("Name the chip and the adapter's seven lines: --gpio CHIP:ADDRDATA,ADDRCLOCK,DATACLOCK,"
			       "DATALOAD,ADDRPHASE,HIGHLATCH,DATAIN (line numbers or names; gpiodetect and gpioinfo");
			DETAIL("list them). Where the chip cannot be opened, the user may lack access to it:");
			ACCESSADVICE();
		}
		return EXITFAILED;
	}
	const char *LABEL = CHIPLABEL();
	snprintf(G.NAME, sizeof G.NAME, "%s (%s)", CHIPNAME(), *LABEL != '\0' ? LABEL : "no label");
	PRINTABLE(G.NAME);
	// Every line found and free before any is taken: nothing is driven on a wiring that cannot be.
	for (int I = 0; I < LINECOUNT; I++) {
		char NUMBER[16];
		snprintf(NUMBER, sizeof NUMBER, "%d", PILINES[I]);
		if (!FINDLINE(CHOSEN != nullptr ? CHOSEN->LINES[I] : NUMBER, LINENAMES[I], &G.OFFSET[I]))
			return NOTOPENED();
		for (int J = 0; J < I; J++)
			if (G.OFFSET[J] == G.OFFSET[I]) {
				REPORT(0, "line %u of the GPIO chip %s is named for both %s and %s; nothing was driven",
				       G.OFFSET[I], G.NAME, LINENAMES[J], LINENAMES[I]);
				return NOTOPENED();
			}
		char HOLDER[64];
		if (LINEHELD(G.OFFSET[I], HOLDER, sizeof HOLDER)) {
			PRINTABLE(HOLDER);
			REPORT(0,
			       "line %u of the GPIO chip %s, for %s, is held by another program or driver: %s; nothing "
			       "was driven",
			       G.OFFSET[I], G.NAME, LINENAMES[I], HOLDER);
			DETAIL("Free it (stop that program, or the overlay that takes it), or wire the adapter to free "
			       "lines and name them with --gpio.");
			return NOTOPENED();
		}
	}
	// The outputs start low, as the run's first write has them; DATAIN is read.
	for (int I = 0; I < LINECOUNT; I++, G.TAKEN++) {
		if (LINETAKE(I, G.OFFSET[I], I < LINECOUNT - 1, CONSUMER) != 0) {
			int ERROR = errno;
			REPORT(ERROR, "cannot take line %u of the GPIO chip %s for %s", G.OFFSET[I], G.NAME,
			       LINENAMES[I]);
			if (ERROR == EACCES || ERROR == EPERM)
				ACCESSADVICE();
			return NOTOPENED();
		}
	}
	return 0;
}

void GPIOCLOSE()
{
	// The outputs keep the levels the run left them at until the lines are let go.
	for (int I = 0; I < G.TAKEN; I++)
		LINELET(I);
	G.TAKEN = 0;
	if (G.OPEN)
		CHIPCLOSE();
	G.OPEN = false;
}

static void LOST(const char *WHAT, int LINE)
{
	LOSEPORT(errno, "the GPIO chip %s failed %s line %u (%s) in the middle of the dump; nothing was saved", G.NAME,
		 WHAT, G.OFFSET[LINE], LINENAMES[LINE]);
}

void PORTWRITE(uint16_t REGISTER, uint8_t VALUE)
{
	(void)REGISTER; // the data register: the six output lines
	for (int BIT = 0; BIT < LINECOUNT - 1 && !PORTLOST(); BIT++) {
		int LEVEL = (VALUE >> BIT) & 1;
		if (LEVEL == ((G.LEVELS >> BIT) & 1))
			continue;
		if (LINESET(BIT, LEVEL) != 0) {
			LOST("to set", BIT);
			return;
		}
		G.LEVELS = static_cast<uint8_t>(G.LEVELS ^ (1U << BIT));
	}
}

uint8_t PORTREAD(uint16_t REGISTER)
{
	(void)REGISTER; // the status register: DATAIN
	if (PORTLOST())
		return 0;
	int LEVEL = LINEGET(LINECOUNT - 1);
	if (LEVEL < 0) {
		LOST("to read", LINECOUNT - 1);
		return 0;
	}
	return LEVEL != 0 ? DATAIN : 0;
}

// Waits until GPIOPAUSE nanoseconds have passed by the monotonic clock: the level set stands that
// long at the least, on a fast machine as on a slow one.
void PORTPAUSE()
{
	timespec FROM, NOW;
	clock_gettime(CLOCK_MONOTONIC, &FROM);
	do
		clock_gettime(CLOCK_MONOTONIC, &NOW);
	while ((static_cast<int64_t>(NOW.tv_sec) - FROM.tv_sec) * 1000000000 + (NOW.tv_nsec - FROM.tv_nsec) <
	       GPIOPAUSE);
}

void GPIOSETTINGS(FILE *TO)
{
	fprintf(TO, "Pause = %ld ns on the wire (by the clock)\n", GPIOPAUSE);
	fprintf(TO, "GPIO = %s, lines", G.NAME);
	for (int I = 0; I < LINECOUNT; I++)
		fprintf(TO, " %u", G.OFFSET[I]);
	fprintf(TO, "\n");
}

const char *GPIOSUMMARY()
{
	static char SUMMARY[80];
	snprintf(SUMMARY, sizeof SUMMARY, "GPIO lines, pause %ld ns on the wire", GPIOPAUSE);
	return SUMMARY;
}
