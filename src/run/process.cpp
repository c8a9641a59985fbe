// SPDX-License-Identifier: GPL-2.0-or-later
// The process a program runs in: its standard streams made safe at start, and the stop signals
// that end a run, each leaving no temporary file.
#include "process.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "image.h"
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
	// A file size limit (ulimit -f) makes a write that passes it fail with EFBIG, which the run
	// says, in place of ending the program without a word.
	signal(SIGXFSZ, SIG_IGN);
}

bool STDOUTWASCLOSED()
{
	return STDOUTCLOSED;
}

// Appends TEXT to the message being made in LINE (of SIZE bytes, *AT used), as room allows.
static void ADD(char *LINE, size_t SIZE, size_t *AT, const char *TEXT)
{
	for (; TEXT != nullptr && *TEXT != '\0' && *AT + 1 < SIZE; TEXT++)
		LINE[(*AT)++] = *TEXT;
}

// What the user reads when a stop signal ends the run: which signal, and what became of the files.
// Made without stdio, in a signal handler.
static void SAYSTOPPED(int SIGNAL)
{
	const char *WHICH = SIGNAL == SIGINT    ? "SIGINT (Ctrl-C)"
			    : SIGNAL == SIGTERM ? "SIGTERM (a request to end)"
			    : SIGNAL == SIGHUP  ? "SIGHUP (the terminal or session closed)"
			    : SIGNAL == SIGQUIT ? "SIGQUIT (Ctrl-\\)"
						: "a signal";
	static char LINE[2 * PATH_MAX + 200];
	size_t AT = 0;
	ADD(LINE, sizeof LINE, &AT, PROGRAM);
	ADD(LINE, sizeof LINE, &AT, ": stopped by ");
	ADD(LINE, sizeof LINE, &AT, WHICH);
	const char *ST2 = SAVEPATH(SAVEST2);
	if (SAVEPLACED(SAVEROM)) {
		// The image went in whole; what came after it was cut short.
		ADD(LINE, sizeof LINE, &AT, " after " ROMFILE);
		if (ST2 != nullptr && SAVEPLACED(SAVEST2)) {
			ADD(LINE, sizeof LINE, &AT, " and ");
			ADD(LINE, sizeof LINE, &AT, ST2);
			ADD(LINE, sizeof LINE, &AT, " were saved\n");
		} else {
			ADD(LINE, sizeof LINE, &AT, " was saved\n");
		}
	} else {
		ADD(LINE, sizeof LINE, &AT, ": nothing was saved, and any earlier " ROMFILE);
		if (ST2 != nullptr) {
			ADD(LINE, sizeof LINE, &AT, " and ");
			ADD(LINE, sizeof LINE, &AT, ST2);
			ADD(LINE, sizeof LINE, &AT, " are kept as they were\n");
		} else {
			ADD(LINE, sizeof LINE, &AT, " is kept as it was\n");
		}
	}
	// A line cut short by names too long still ends as one.
	LINE[AT - 1] = '\n';
	// A stderr gone changes nothing.
	if (write(STDERR_FILENO, LINE, AT) < 0)
		return;
}

void STOPPED(int SIGNAL)
{
	DROPSAVES();
	SAYSTOPPED(SIGNAL);
	// Then the signal's own ending, so that the caller sees 128 + its number.
	signal(SIGNAL, SIG_DFL);
	sigset_t THIS;
	sigemptyset(&THIS);
	sigaddset(&THIS, SIGNAL);
	sigprocmask(SIG_UNBLOCK, &THIS, nullptr);
	raise(SIGNAL);
	_exit(128 + SIGNAL);
}
