// SPDX-License-Identifier: GPL-2.0-or-later
// The process a program runs in: its standard streams made safe at start, and the stop signals
// that end a run, each leaving no temporary file.
#include "process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "report.h"
#include "save.h"

// Standard output was closed when the program started (it is /dev/null now).
static bool STDOUTCLOSED;

void STARTUP(const char *NAME)
{
	// Standard streams closed by whoever started us would hand their numbers to the next files
	// opened: progress text would land in the trace, or in the port device. /dev/null takes them.
	for (int FD = 0; FD <= 2; FD++) {
		if (fcntl(FD, F_GETFD) != -1 || errno != EBADF)
			continue;
		STDOUTCLOSED = STDOUTCLOSED || FD == STDOUT_FILENO;
		if (open("/dev/null", FD == 0 ? O_RDONLY : O_WRONLY) != FD)
			_exit(127); // no stream left to say it on
	}
	PROGRAM = NAME;
	// Each line out as soon as it is printed, also into a pipe or a log, so progress shows
	// while the dump runs and stays in order with the notices on stderr.
	static char OUTPUT[BUFSIZ];
	setvbuf(stdout, OUTPUT, _IOLBF, sizeof OUTPUT);
	// A reader that leaves early (head, grep -q, less) must not cost the image: a write to it
	// fails, and the dump goes on and saves.
	signal(SIGPIPE, SIG_IGN);
}

bool STDOUTWASCLOSED()
{
	return STDOUTCLOSED;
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

void STOPPED(int SIGNAL)
{
	DROPSAVES();
	// Then the signal's own ending, so that the caller sees 128 + its number.
	signal(SIGNAL, SIG_DFL);
	sigset_t THIS;
	sigemptyset(&THIS);
	sigaddset(&THIS, SIGNAL);
	sigprocmask(SIG_UNBLOCK, &THIS, nullptr);
	raise(SIGNAL);
	_exit(128 + SIGNAL);
}
