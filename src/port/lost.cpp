// SPDX-License-Identifier: GPL-2.0-or-later
// A port lost in the middle of the run, for every back end: said once, by the back end that saw
// it, and marked, so that the run stops at the end of the read under way and saves nothing.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "port.h"
#include "report.h"

static bool GONE;

void LOSEPORT(int ERROR, const char *FORMAT, ...)
{
	if (GONE)
		return;
	GONE = true;
	char TEXT[400];
	va_list ARGUMENTS;
	va_start(ARGUMENTS, FORMAT);
	vsnprintf(TEXT, sizeof TEXT, FORMAT, ARGUMENTS); // NOLINT(clang-analyzer-valist.Uninitialized)
	va_end(ARGUMENTS);
	REPORT(ERROR, "%s", TEXT);
	SAIDCAUSE();
}

void PORTFOUND()
{
	GONE = false;
}

bool PORTLOST()
{
	return GONE;
}
