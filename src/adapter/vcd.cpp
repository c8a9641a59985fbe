// SPDX-License-Identifier: GPL-2.0-or-later
// Streams the trace through a fixed buffer as the run goes, stamping each change with the
// monotonic time since the trace was opened, so the pauses show at their real length. The buffer
// goes out at whole records only, so that a run stopped by a signal leaves a trace that ends on one.
#include "vcd.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include "port.h"
#include "rawfile.h"
#include "report.h"

static int TRACEFD = -1;
static int TRACEERROR;
static char BUFFER[65536];
static size_t FILLED;
static timespec START;
static uint64_t LASTTIME;
// The lines as last written to the trace: bit I is line I of LINENAMES (port.h), whose order
// also gives each line its identifier character, 'a' onwards.
static uint8_t LAST;
// What a run stopped by a signal says of the trace, made ready while the trace is opened.
static char CUTNOTICE[PATH_MAX + 160];
// The longest record group: a stamp and a change of every line.
static constexpr size_t GROUPROOM = 32 + 4 * LINECOUNT;

static void FLUSH()
{
	// The stop signals wait: their handler (VCDCUT) writes out what is buffered, which must not
	// go out twice.
	sigset_t ALL, BEFORE;
	sigfillset(&ALL);
	sigprocmask(SIG_BLOCK, &ALL, &BEFORE);
	if (TRACEERROR == 0)
		TRACEERROR = WRITERAW(TRACEFD, BUFFER, FILLED);
	FILLED = 0;
	sigprocmask(SIG_SETMASK, &BEFORE, nullptr);
}

// Appends TEXT without its terminating zero: the buffer is raw file content.
static void PUT(const char *TEXT)
{
	for (; *TEXT != '\0'; TEXT++) {
		if (FILLED == sizeof BUFFER)
			FLUSH();
		BUFFER[FILLED++] = *TEXT;
	}
}

static void PUTNUMBER(uint64_t NUMBER)
{
	char DIGITS[24];
	char *AT = DIGITS + sizeof DIGITS - 1;
	*AT = '\0';
	do {
		*--AT = static_cast<char>('0' + NUMBER % 10);
		NUMBER /= 10;
	} while (NUMBER != 0);
	PUT(AT);
}

static void PUTVALUE(int LEVEL, int SIGNAL)
{
	char CHANGE[] = {static_cast<char>(LEVEL ? '1' : '0'), static_cast<char>('a' + SIGNAL), '\n', '\0'};
	PUT(CHANGE);
}

// The data lines keep their bits; DATAIN comes last, as bit 6.
static uint8_t STATE(uint8_t LINES, int DATAINLEVEL)
{
	return static_cast<uint8_t>((LINES & 0x3F) | (DATAINLEVEL ? 1 << (LINECOUNT - 1) : 0));
}

int VCDOPEN(const char *PATH)
{
	// Without blocking: a FIFO that no process reads would hold the run up for ever (ENXIO then),
	// so one with no reader yet is given a moment for one to come.
	for (int STEP = 0;; STEP++) {
		TRACEFD = open(PATH, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
		if (TRACEFD >= 0 || errno != ENXIO || STEP == PARTNERSTEPS)
			break;
		if (STEP == 0)
			REPORT(0, "the trace file %s is a FIFO that no process reads yet; waiting for one", PATH);
		PARTNERSTEP();
	}
	if (TRACEFD < 0)
		return errno;
	// A reader is there: from now on the trace waits for it, as any file's writer does.
	fcntl(TRACEFD, F_SETFL, fcntl(TRACEFD, F_GETFL) & ~O_NONBLOCK);
	snprintf(CUTNOTICE, sizeof CUTNOTICE,
		 "%s: the trace file %s is incomplete: the run was stopped by a signal, and the trace ends where "
		 "it stopped\n",
		 PROGRAM, PATH);
	TRACEERROR = 0;
	FILLED = 0;
	LASTTIME = 0;
	LAST = 0;
	PUT("$version studio2dump-sim $end\n$timescale 1 ns $end\n$scope module adapter $end\n");
	for (int I = 0; I < LINECOUNT; I++) {
		char IDENTIFIER[] = {' ', static_cast<char>('a' + I), ' ', '\0'};
		PUT("$var wire 1");
		PUT(IDENTIFIER);
		PUT(LINENAMES[I]);
		PUT(" $end\n");
	}
	PUT("$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n");
	for (int I = 0; I < LINECOUNT; I++)
		PUTVALUE(0, I);
	PUT("$end\n");
	clock_gettime(CLOCK_MONOTONIC, &START);
	return 0;
}

// A stamp at TIME, never the same twice and never going back: two accesses within one clock tick
// still get times of their own, in order.
static void STAMPAT(uint64_t TIME)
{
	if (TIME <= LASTTIME)
		TIME = LASTTIME + 1;
	LASTTIME = TIME;
	PUT("#");
	PUTNUMBER(TIME);
	PUT("\n");
}

// Nanoseconds since the trace was opened.
static uint64_t NOW()
{
	timespec AT;
	clock_gettime(CLOCK_MONOTONIC, &AT);
	int64_t NANOSECONDS =
		(static_cast<int64_t>(AT.tv_sec) - START.tv_sec) * 1000000000LL + (AT.tv_nsec - START.tv_nsec);
	return NANOSECONDS > 0 ? static_cast<uint64_t>(NANOSECONDS) : 0;
}

void VCDLINESAT(uint8_t LINES, int DATAINLEVEL, uint64_t TIME)
{
	uint8_t STATENOW = STATE(LINES, DATAINLEVEL);
	if (TRACEFD < 0 || STATENOW == LAST)
		return;
	if (FILLED > sizeof BUFFER - GROUPROOM)
		FLUSH();
	STAMPAT(TIME);
	for (int I = 0; I < LINECOUNT; I++)
		if ((STATENOW ^ LAST) & (1 << I))
			PUTVALUE(STATENOW & (1 << I), I);
	LAST = STATENOW;
}

void VCDLINES(uint8_t LINES, int DATAINLEVEL)
{
	// The time read only for a change: most accesses change nothing the trace shows.
	if (TRACEFD >= 0 && STATE(LINES, DATAINLEVEL) != LAST)
		VCDLINESAT(LINES, DATAINLEVEL, NOW());
}

void VCDCUT()
{
	if (TRACEFD < 0)
		return;
	// The records buffered, up to the last whole one; the signal may have come in the middle of
	// the next.
	size_t WHOLE = FILLED;
	while (WHOLE > 0 && BUFFER[WHOLE - 1] != '\n')
		WHOLE--;
	static const char SAYS[] = "$comment the run was stopped by a signal here: this trace is incomplete $end\n";
	if (TRACEERROR == 0 && WRITERAW(TRACEFD, BUFFER, WHOLE) == 0)
		WRITERAW(TRACEFD, SAYS, sizeof SAYS - 1);
	close(TRACEFD);
	TRACEFD = -1;
	WRITERAW(STDERR_FILENO, CUTNOTICE, strlen(CUTNOTICE));
}

int VCDCLOSE()
{
	if (TRACEFD < 0)
		return 0;
	// One more stamp after the last change: a viewer or decoder then sees the final state
	// (the last rise of ADDRPHASE ends the last read) held for a while, not cut off.
	STAMPAT(NOW());
	FLUSH();
	if (close(TRACEFD) != 0 && TRACEERROR == 0)
		TRACEERROR = errno;
	TRACEFD = -1;
	return TRACEERROR;
}
