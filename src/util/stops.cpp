// SPDX-License-Identifier: GPL-2.0-or-later
// The stop signals: held back, looked for, caught (stops.h).
#include "stops.h"

void HOLDSTOPS(sigset_t *BEFORE)
{
	sigset_t STOPS;
	sigemptyset(&STOPS);
	for (int SIGNAL : STOPSIGNALS)
		sigaddset(&STOPS, SIGNAL);
	sigprocmask(SIG_BLOCK, &STOPS, BEFORE);
}

// An ignored one (nohup) changes nothing.
bool STOPPENDING()
{
	sigset_t PENDING;
	sigpending(&PENDING);
	for (int SIGNAL : STOPSIGNALS) {
		struct sigaction NOW;
		if (sigismember(&PENDING, SIGNAL) == 1 && sigaction(SIGNAL, nullptr, &NOW) == 0 &&
		    NOW.sa_handler != SIG_IGN)
			return true;
	}
	return false;
}

void CATCHSTOPS(void (*HANDLER)(int))
{
	struct sigaction CATCH = {};
	CATCH.sa_handler = HANDLER;
	sigemptyset(&CATCH.sa_mask);
	for (int SIGNAL : STOPSIGNALS)
		sigaddset(&CATCH.sa_mask, SIGNAL);
	for (int SIGNAL : STOPSIGNALS) {
		// One the caller ignores (nohup) stays ignored.
		struct sigaction NOW;
		if (sigaction(SIGNAL, nullptr, &NOW) == 0 && NOW.sa_handler == SIG_DFL)
			sigaction(SIGNAL, &CATCH, nullptr);
	}
}
