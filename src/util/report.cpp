// SPDX-License-Identifier: GPL-2.0-or-later
// Messages on stderr, all through one routine, so that every line names the program that speaks;
// each line kept too, for the run's report.
#include "report.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

const char *PROGRAM = "studio2dump";

// Every line said so far, as on stderr, as far as it holds them; the last REPORT's line, and the
// one marked as what ended the run.
static char SAID[32768];
static size_t SAIDLENGTH;
static char LAST[600], CAUSE[600];

// Keeps one line as said.
static void KEEP(const char *LINE)
{
	size_t LENGTH = strlen(LINE);
	if (SAIDLENGTH + LENGTH + 1 < sizeof SAID) {
		memcpy(SAID + SAIDLENGTH, LINE, LENGTH);
		SAIDLENGTH += LENGTH;
		SAID[SAIDLENGTH++] = '\n';
		SAID[SAIDLENGTH] = '\0';
	}
}

void REPORT(int ERROR, const char *FORMAT, ...)
{
	char LINE[sizeof LAST];
	va_list ARGUMENTS;
	va_start(ARGUMENTS, FORMAT);
	// The analyser loses track of va_start through GCC's headers; the list is started above.
	int AT = vsnprintf(LINE, sizeof LINE, FORMAT, ARGUMENTS); // NOLINT(clang-analyzer-valist.Uninitialized)
	va_end(ARGUMENTS);
	if (AT < 0)
		LINE[0] = '\0';
	if (ERROR != 0 && AT >= 0 && static_cast<size_t>(AT) < sizeof LINE)
		snprintf(LINE + AT, sizeof LINE - static_cast<size_t>(AT), ": %s", strerror(ERROR));
	fprintf(stderr, "%s: %s\n", PROGRAM, LINE);
	snprintf(LAST, sizeof LAST, "%s", LINE);
	char KEPT[sizeof LINE + 64];
	snprintf(KEPT, sizeof KEPT, "%s: %s", PROGRAM, LINE);
	KEEP(KEPT);
}

void DETAIL(const char *FORMAT, ...)
{
	char LINE[sizeof LAST];
	va_list ARGUMENTS;
	va_start(ARGUMENTS, FORMAT);
	if (vsnprintf(LINE, sizeof LINE, FORMAT, ARGUMENTS) < 0) // NOLINT(clang-analyzer-valist.Uninitialized)
		LINE[0] = '\0';
	va_end(ARGUMENTS);
	fprintf(stderr, "  %s\n", LINE);
	char KEPT[sizeof LINE + 4];
	snprintf(KEPT, sizeof KEPT, "  %s", LINE);
	KEEP(KEPT);
}

void SAIDCAUSE()
{
	if (CAUSE[0] == '\0')
		snprintf(CAUSE, sizeof CAUSE, "%s", LAST);
}

const char *SAIDSOFAR()
{
	return SAID;
}

const char *CAUSESAID()
{
	return CAUSE[0] != '\0' ? CAUSE : nullptr;
}
