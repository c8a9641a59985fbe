// SPDX-License-Identifier: GPL-2.0-or-later
// The one linear run: announce, put the adapter lines at rest, read 0x0400 to 0x07FF, save.
#include "dump.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include "image.h"
#include "known.h"
#include "port.h"
#include "rawfile.h"
#include "report.h"
#include "save.h"
#include "st2.h"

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

int BADOPTION(char **ARGV, int OPTION, const option *LONGOPTIONS, const char *USAGE)
{
	// What the user typed for it: the word getopt_long last took, or the letter it stopped at.
	const char *TYPED = ARGV[optind - 1];
	if (OPTION == ':') {
		REPORT(0, "%s needs an argument", TYPED);
	} else if (strncmp(TYPED, "--", 2) == 0) {
		const char *NAME = TYPED + 2, *EQUALS = strchr(NAME, '=');
		size_t LENGTH = EQUALS != nullptr ? static_cast<size_t>(EQUALS - NAME) : strlen(NAME);
		// The long options it may stand for: the one it names whole, or those it begins.
		const option *ONE = nullptr;
		int MATCHES = 0;
		for (const option *O = LONGOPTIONS; O->name != nullptr; O++) {
			if (strncmp(O->name, NAME, LENGTH) != 0)
				continue;
			if (strlen(O->name) == LENGTH) {
				ONE = O;
				MATCHES = 1;
				break;
			}
			ONE = O;
			MATCHES++;
		}
		if (MATCHES == 1 && EQUALS != nullptr && ONE->has_arg == no_argument)
			REPORT(0, "--%s takes no argument, and %s gives it one", ONE->name, TYPED);
		else if (MATCHES > 1)
			REPORT(0, "%.*s is not enough to tell which option is meant", static_cast<int>(LENGTH + 2),
			       TYPED);
		else
			REPORT(0, "unknown option %s", TYPED);
	} else {
		REPORT(0, "unknown option -%c", optopt);
	}
	fputs(USAGE, stderr);
	return EXITUSAGE;
}

bool COMMONOPTION(int OPTION, int *ASKED, bool *VERIFY, const char **ST2FILE)
{
	if (OPTION == 'a')
		*VERIFY = true;
	else if (OPTION == 'S')
		*ST2FILE = optarg; // the last one given
	else if (OPTION == 'h' || OPTION == 'V')
		*ASKED = *ASKED != 0 ? *ASKED : OPTION;
	else
		return false;
	return true;
}

int ANSWERED()
{
	// An answer that did not reach its reader is no answer: a closed stdout reaches no one.
	if (STDOUTCLOSED) {
		REPORT(0, "the answer could not be written: standard output is closed");
		return EXITFAILED;
	}
	if (fflush(stdout) != 0 || ferror(stdout)) {
		REPORT(errno, "the answer could not be written to standard output");
		return EXITFAILED;
	}
	return EXITOK;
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

static bool SAMEINODE(const char *A, const char *B)
{
	struct stat SA, SB;
	return stat(A, &SA) == 0 && stat(B, &SB) == 0 && SA.st_dev == SB.st_dev && SA.st_ino == SB.st_ino;
}

// True when A and B are one file: by device and inode where both exist, else by the same
// name in the same directory (a ROM.BIN that the run is about to create, say).
static bool SAMEFILE(const char *A, const char *B)
{
	if (SAMEINODE(A, B))
		return true;
	char DIRA[PATH_MAX], DIRB[PATH_MAX];
	const char *NAMEA, *NAMEB;
	return SPLITPATH(A, DIRA, sizeof DIRA, &NAMEA) && SPLITPATH(B, DIRB, sizeof DIRB, &NAMEB) &&
	       strcmp(NAMEA, NAMEB) == 0 && SAMEINODE(DIRA, DIRB);
}

// Where PATH leads: through symbolic links, also one that leads nowhere yet (into TARGET), so
// that a link to a ROM.BIN still to be written is seen for what it is. PATH itself when it is no link.
static const char *FOLLOW(const char *PATH, char *TARGET, size_t SIZE)
{
	char LINK[PATH_MAX];
	snprintf(TARGET, SIZE, "%s", PATH);
	for (int HOPS = 0; HOPS < 40; HOPS++) {
		struct stat ST;
		if (lstat(TARGET, &ST) != 0 || !S_ISLNK(ST.st_mode))
			break;
		ssize_t N = readlink(TARGET, LINK, sizeof LINK - 1);
		if (N <= 0)
			break;
		LINK[N] = '\0';
		// A relative link is relative to the directory that holds it.
		const char *SLASH = strrchr(TARGET, '/');
		char NEXT[PATH_MAX];
		int LENGTH = LINK[0] == '/' || SLASH == nullptr
				     ? snprintf(NEXT, sizeof NEXT, "%s", LINK)
				     : snprintf(NEXT, sizeof NEXT, "%.*s/%s", static_cast<int>(SLASH - TARGET), TARGET,
						LINK);
		if (LENGTH < 0 || static_cast<size_t>(LENGTH) >= sizeof NEXT || static_cast<size_t>(LENGTH) >= SIZE)
			break;
		memcpy(TARGET, NEXT, static_cast<size_t>(LENGTH) + 1);
	}
	return TARGET;
}

bool LEADSTOFILE(const char *PATH, const char *OTHER)
{
	char TARGET[PATH_MAX];
	return SAMEFILE(FOLLOW(PATH, TARGET, sizeof TARGET), OTHER);
}

void PRINTVERSION()
{
	printf("%s %s (%s)\n", PROGRAM, STUDIO2DUMP_VERSION, THEBACKEND.SUMMARY());
}

int ANSWER(int ASKED, const char *USAGE, void (*HELP)())
{
	if (ASKED == 'h') {
		fputs(USAGE, stdout);
		HELP();
	} else {
		PRINTVERSION();
	}
	return ANSWERED();
}

// Reads a window of the cartridge, BASE up to BASE + ROMSIZE - 1, into INTO, with the progress
// lines on stdout when PROGRESS; false when the port was lost on the way (the back end has said
// so; what was read is not the cartridge).
static bool READWINDOW(uint16_t BASE, uint8_t *INTO, bool PROGRESS)
{
	for (int I = BASE; I < BASE + ROMSIZE; I++) {
		if (PROGRESS && (I & 0x7F) == 0x7F)
			printf("ROM Reading reached $%04x.\n", I + 1);
		INTO[I - BASE] = static_cast<uint8_t>(READ(static_cast<uint16_t>(I)) & 0xFF);
		if (PORTLOST())
			return false;
	}
	return true;
}

int ST2CHECK(const char *ST2FILE, const char *CARTFILE, const char *TRACEFILE)
{
	const char *CLASH = LEADSTOFILE(ST2FILE, ROMFILE)      ? ROMFILE ", where the dump saves the image"
			    : LEADSTOFILE(ST2FILE, TENNISFILE) ? TENNISFILE ", the reference image"
			    : CARTFILE != nullptr && LEADSTOFILE(ST2FILE, CARTFILE)   ? "the cartridge image"
			    : TRACEFILE != nullptr && LEADSTOFILE(ST2FILE, TRACEFILE) ? "the trace file"
										      : nullptr;
	if (ST2FILE[0] == '\0')
		REPORT(0, "--st2 needs a file name");
	// "--st2 --verify" is an option forgotten, far more often than a file of that name.
	else if (ST2FILE[0] == '-')
		REPORT(0,
		       "--st2 needs a file name, and %s reads as an option; a file whose name begins with '-' is "
		       "named ./%s",
		       ST2FILE, ST2FILE);
	else if (CLASH != nullptr)
		REPORT(0, "the .st2 image %s is %s; choose another name", ST2FILE, CLASH);
	else
		return EXITOK;
	return EXITUSAGE;
}

int DUMP(bool DEMO, bool VERIFY, const char *ST2FILE)
{
	printf("RCA Studio II Cartridge Dumper - dumps the ROM of an RCA Studio II cartridge\n");
	printf("studio2dump, by the studio2dump contributors\n");
	THEBACKEND.SETTINGS();

	LINESATREST();

	if (!READWINDOW(ROMBASE, ROM, true)) {
		DROPSAVES();
		return EXITFAILED;
	}
	printf("Complete.\n");

	// The second window, for the .st2 image, through the same READ; on stderr, so that stdout
	// stays the run as it always was.
	if (ST2FILE != nullptr) {
		REPORT(0, "reading 0x%04x-0x%04x, the cartridge's second window, for %s",
		       static_cast<unsigned>(HIGHBASE), static_cast<unsigned>(HIGHBASE + ROMSIZE - 1), ST2FILE);
		if (!READWINDOW(HIGHBASE, HIGHROM, false)) {
			DROPSAVES();
			return EXITFAILED;
		}
	}
	// Verified: the cartridge read a second time, every address through the same READ, both
	// windows where both were read. The reference is held against a dump only once it is one to
	// trust: the match line never comes before a verdict that ends the run.
	if (VERIFY) {
		REPORT(0, "reading the cartridge again, to verify the dump");
		if (!READWINDOW(ROMBASE, ROMAGAIN, false) ||
		    (ST2FILE != nullptr && !READWINDOW(HIGHBASE, HIGHAGAIN, false))) {
			DROPSAVES();
			return EXITFAILED;
		}
		bool AGREE = READSAGREE();
		if (ST2FILE != nullptr)
			AGREE = HIGHAGREE() && AGREE;
		if (!AGREE) {
			DROPSAVES();
			return EXITDIFFER;
		}
	}
	// A blank dump, or one whose structure shows a line at fault, is no match for any reference.
	bool BLANK = CHECKBLANK();
	bool SUSPECT = BLANK || CHECKFAULTS(VERIFY);
	CHECKREFERENCE(SUSPECT);
	static uint8_t ST2IMAGE[ST2MOST];
	size_t ST2SIZE = ST2FILE != nullptr ? MAKEST2(ST2IMAGE) : 0;
	SAVED DONE = WRITEIMAGE(ST2FILE, ST2IMAGE, ST2SIZE);
	if (ST2FILE != nullptr && DONE.ST2 == 0)
		REPORT(0, "saved %s: a .st2 image of %zu blocks after its header", ST2FILE, ST2SIZE / PAGESIZE - 1);
	int STATUS = DONE.ROM == 0 && DONE.ST2 == 0 ? EXITOK : EXITFAILED;
	// On stderr: stdout stays the run as it always was.
	IDENTIFY(DONE.ROM == 0, SUSPECT, DEMO, VERIFY, ST2FILE != nullptr);
	if (ferror(stdout))
		REPORT(0, "the progress lines could not all be written to standard output; the dump went on");
	return STATUS;
}
