// SPDX-License-Identifier: GPL-2.0-or-later
// Messages on stderr, all through one routine, so that every line names the program that speaks.
#include "report.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

const char *PROGRAM = "studio2dump";

void REPORT(int ERROR, const char *FORMAT, ...)
{
	va_list ARGUMENTS;
	va_start(ARGUMENTS, FORMAT);
	fprintf(stderr, "%s: ", PROGRAM);
	// The analyser loses track of va_start through GCC's headers; the list is started above.
	vfprintf(stderr, FORMAT, ARGUMENTS); // NOLINT(clang-analyzer-valist.Uninitialized)
	va_end(ARGUMENTS);
	if (ERROR != 0)
		fprintf(stderr, ": %s", strerror(ERROR));
	fputc('\n', stderr);
}

void DETAIL(const char *FORMAT, ...)
{
	va_list ARGUMENTS;
	va_start(ARGUMENTS, FORMAT);
	fputs("  ", stderr);
	vfprintf(stderr, FORMAT, ARGUMENTS); // NOLINT(clang-analyzer-valist.Uninitialized)
	va_end(ARGUMENTS);
	fputc('\n', stderr);
}
