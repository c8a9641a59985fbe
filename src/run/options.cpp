// SPDX-License-Identifier: GPL-2.0-or-later
// The command line, read the same way by every program: the options all programs share, then the
// back end's own (THEBACKEND), and its operands; a question answered once the whole line is found
// good; the names of the files the run writes held against the others.
#include "options.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <getopt.h>

#include "backend.h"
#include "files.h"
#include "image.h"
#include "process.h"
#include "report.h"
#include "romwindow.h"

static char USAGE[600];

// What the program does, after its usage line (--help).
static void HELP()
{
	printf("Dumps the ROM of an RCA Studio II cartridge, addresses 0x%04x to 0x%04X,\n"
	       "%s.\n"
	       "It compares the first %d bytes with " TENNISFILE " and saves the image as " ROMFILE ",\n"
	       "both in the current directory. With --verify it reads the cartridge twice, and\n"
	       "saves the image only when the two reads agree. --st2 FILE reads the second\n"
	       "window, 0x0C00-0x0FFF, too, and saves both windows as FILE, a .st2 image.\n"
	       "--report FILE writes what the run saw and concluded into FILE, for a record:\n"
	       "the host, the hashes, the cartridge, the messages, MAME software list lines.\n",
	       static_cast<unsigned>(ROMBASE), static_cast<unsigned>(ROMBASE + ROMSIZE - 1), THEBACKEND.THROUGH,
	       REFERENCESIZE);
	if (THEBACKEND.HELP != nullptr)
		THEBACKEND.HELP();
	printf("This build: %s. See %s(1).\n", THEBACKEND.SUMMARY(), THEBACKEND.PROGRAM);
}

// Refused: says so after the words said, with the usage line.
static int REFUSED()
{
	fputs(USAGE, stderr);
	return EXITUSAGE;
}

// Says on stderr what is wrong with the option getopt_long has just turned down, as the user
// typed it (OPTION is ':' for a missing argument, '?' for anything else; LONGOPTIONS is the table
// getopt_long was given), then the usage line. Returns EXITUSAGE.
static int BADOPTION(char **ARGV, int OPTION, const option *LONGOPTIONS)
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
	return REFUSED();
}

// The options every program takes: -h/--help and --version ask a question (the first asked is
// answered, once the whole command line has been read and found good), --verify may come more
// than once, --st2 FILE names the .st2 image to write as well and --report FILE the run's report
// (the last one given holds), and -- ends the options. False when OPTION is none of them; *REFUSE when its value is
// refused (said).
static bool COMMONOPTION(int OPTION, COMMAND *INTO, bool *REFUSE)
{
	if (OPTION == 'a') {
		INTO->VERIFY = true;
	} else if (OPTION == 'S' || OPTION == 'R') {
		const char *NAME = OPTION == 'S' ? "--st2" : "--report";
		(OPTION == 'S' ? INTO->ST2FILE : INTO->REPORTFILE) = optarg;
		if (optarg[0] == '\0') {
			REPORT(0, "%s needs a file name", NAME);
			*REFUSE = true;
		} else if (optarg[0] == '-') {
			// "--st2 --verify" is an option forgotten, far more often than a file of that name.
			REPORT(0,
			       "%s needs a file name, and %s reads as an option; a file whose name begins with '-' "
			       "is named ./%s",
			       NAME, optarg, optarg);
			*REFUSE = true;
		}
	} else if (OPTION == 'h' || OPTION == 'V') {
		INTO->ASKED = INTO->ASKED != 0 ? INTO->ASKED : OPTION;
	} else {
		return false;
	}
	return true;
}

// The status for an answer to --help or --version just printed: EXITFAILED, said on stderr, when
// it could not be written.
static int ANSWERED()
{
	// An answer that did not reach its reader is no answer: a closed stdout reaches no one.
	if (STDOUTWASCLOSED()) {
		REPORT(0, "the answer could not be written: standard output is closed");
		return EXITFAILED;
	}
	if (fflush(stdout) != 0 || ferror(stdout)) {
		REPORT(errno, "the answer could not be written to standard output");
		return EXITFAILED;
	}
	return EXITOK;
}

const char *const VERSION = STUDIO2DUMP_VERSION;

void PRINTVERSION()
{
	printf("%s %s (%s)\n", PROGRAM, VERSION, THEBACKEND.SUMMARY());
}

// What getopt_long gives for the back end's one option that takes a value (VALUEOPTION): no letter.
static constexpr int VALUELETTER = 0x100;

// The letter getopt_long gives for a long option of the back end's.
static bool BACKENDS(int OPTION)
{
	if (OPTION == VALUELETTER)
		return THEBACKEND.VALUEOPTION != nullptr && THEBACKEND.TAKEVALUE != nullptr;
	for (const option *O = THEBACKEND.OPTION != nullptr ? THEBACKEND.OPTIONS : nullptr;
	     O != nullptr && O->name != nullptr; O++)
		if (O->val == OPTION)
			return true;
	return false;
}

int READCOMMAND(int ARGC, char **ARGV, COMMAND *INTO)
{
	const BACKEND &BACK = THEBACKEND;
	*INTO = {};
	// Within 80 columns: the options every program takes, then on a line of its own, under them,
	// --report and the back end's own.
	snprintf(USAGE, sizeof USAGE,
		 "usage: %s [-h | --help | --version] [--verify] [--st2 FILE]\n%*s[--report FILE]%s\n", BACK.PROGRAM,
		 static_cast<int>(strlen(BACK.PROGRAM) + 8), "", BACK.USAGE);
	// The shared options, then the back end's own (those it has a handler for), with room for
	// MOSTOWN of those: a back end with more is refused whole, never cut short.
	constexpr int SHARED = 5, MOSTOWN = 32;
	static option LONGOPTIONS[SHARED + MOSTOWN + 1] = {
		{"help", no_argument, nullptr, 'h'},      {"report", required_argument, nullptr, 'R'},
		{"st2", required_argument, nullptr, 'S'}, {"verify", no_argument, nullptr, 'a'},
		{"version", no_argument, nullptr, 'V'},
	};
	int COUNT = SHARED;
	if (BACK.VALUEOPTION != nullptr && BACK.TAKEVALUE != nullptr)
		LONGOPTIONS[COUNT++] = {BACK.VALUEOPTION, required_argument, nullptr, VALUELETTER};
	for (const option *O = BACK.OPTION != nullptr ? BACK.OPTIONS : nullptr; O != nullptr && O->name != nullptr;
	     O++) {
		if (COUNT == SHARED + MOSTOWN) {
			REPORT(0,
			       "this build's back end has more than %d options of its own, which the command line "
			       "cannot take",
			       MOSTOWN);
			return EXITUSAGE;
		}
		LONGOPTIONS[COUNT++] = *O;
	}
	LONGOPTIONS[COUNT] = {nullptr, 0, nullptr, 0};

	// A dump replaces ROM.BIN and drives the port, so it is what the tool does with no argument;
	// a question is answered once the whole command line is found good.
	opterr = 0; // the messages say it in this tool's words
	// Options and operands in any order, whatever the environment says (POSIXLY_CORRECT would
	// have getopt stop at the first operand): "-" hands each operand back in its place, and the
	// operands are gathered at the front of ARGV, in order, where getopt has done with them.
	int OPERANDS = 1;
	for (int OPTION; (OPTION = getopt_long(ARGC, ARGV, "-:h", LONGOPTIONS, nullptr)) != -1;) {
		if (OPTION == 1) {
			ARGV[OPERANDS++] = optarg;
			continue;
		}
		// A value in the word after its option that begins with '-' is an option forgotten
		// ("--board --verify"), far more often than a value of that form: such a value is given
		// with '=' ("--board=-1"). The .st2 image's name has advice of its own.
		if (OPTION != ':' && OPTION != '?' && OPTION != 'S' && OPTION != 'R' && optarg != nullptr &&
		    optarg == ARGV[optind - 1] && optarg[0] == '-' && optarg[1] != '\0') {
			REPORT(0,
			       "%s needs a value, and %s reads as an option; a value that begins with '-' is given as "
			       "%s=%s",
			       ARGV[optind - 2], optarg, ARGV[optind - 2], optarg);
			return REFUSED();
		}
		bool REFUSE = false;
		if (COMMONOPTION(OPTION, INTO, &REFUSE)) {
			if (REFUSE)
				return REFUSED();
		} else if (!BACKENDS(OPTION)) {
			return BADOPTION(ARGV, OPTION, LONGOPTIONS);
		} else if ((OPTION == VALUELETTER ? BACK.TAKEVALUE(optarg) : BACK.OPTION(OPTION, optarg)) != EXITOK) {
			return REFUSED();
		}
	}
	// Those after "--".
	while (optind < ARGC)
		ARGV[OPERANDS++] = ARGV[optind++];
	if (BACK.OPERANDS != nullptr) {
		if (BACK.OPERANDS(OPERANDS - 1, ARGV + 1) != EXITOK)
			return REFUSED();
	} else if (OPERANDS > 1) {
		REPORT(0, "takes no arguments, and '%s' is no option; nothing was done", ARGV[1]);
		return REFUSED();
	}
	if (INTO->ASKED == 'h') {
		fputs(USAGE, stdout);
		HELP();
		return ANSWERED();
	}
	if (INTO->ASKED == 'V') {
		PRINTVERSION();
		return ANSWERED();
	}
	// The files the run writes must be none of those it reads or writes besides, the back end's
	// own among them (after the shared ones it names, before the two of fixed names).
	int OWN = 0;
	const RUNFILE *ITS = BACK.FILES != nullptr ? BACK.FILES(&OWN) : nullptr;
	if (OWN > MOSTFILES) {
		REPORT(0, "this build's back end names more than %d files of its own, which the checks cannot take",
		       MOSTFILES);
		return EXITUSAGE;
	}
	RUNFILE FILES[4 + MOSTFILES] = {
		{INTO->ST2FILE, "the .st2 image", false, true},
		{INTO->REPORTFILE, "the report", false, true},
	};
	int NAMED = 2;
	for (int I = 0; I < OWN; I++)
		FILES[NAMED++] = ITS[I];
	FILES[NAMED++] = {ROMFILE, ROMFILE ", where the dump saves the image", true, true};
	FILES[NAMED++] = {TENNISFILE, TENNISFILE ", the reference image", true, false};
	if (DISTINCTFILES(FILES, NAMED) != EXITOK)
		return REFUSED();
	return EXITOK;
}
