// studio2dump-sim: the very same dump, run against the simulated adapter with a cartridge
// in its slot; it can also trace the lines for a waveform viewer.
#include <cstdio>
#include <cstring>

#include "../platform/simadapter.h"
#include "../platform/vcd.h"
#include "dump.h"

static const char USAGE[] = "usage: studio2dump-sim [--vcd FILE] [CARTRIDGE]\n";

static int BADUSAGE(const char *WHAT, const char *ARGUMENT)
{
	fprintf(stderr, "studio2dump-sim: %s%s\n%s", WHAT, ARGUMENT, USAGE);
	return 2;
}

int main(int ARGC, char **ARGV)
{
	// Each line out as soon as it is printed, also into a pipe or a log, so progress shows
	// while the dump runs and stays in order with the notices on stderr.
	static char OUTPUT[BUFSIZ];
	setvbuf(stdout, OUTPUT, _IOLBF, sizeof OUTPUT);
	const char *CARTFILE = nullptr;
	const char *TRACEFILE = nullptr;
	bool OPTIONS = true;
	for (int I = 1; I < ARGC; I++) {
		const char *ARGUMENT = ARGV[I];
		if (OPTIONS && strcmp(ARGUMENT, "--") == 0) {
			OPTIONS = false;
		} else if (OPTIONS && (strcmp(ARGUMENT, "-h") == 0 || strcmp(ARGUMENT, "--help") == 0)) {
			fputs(USAGE, stdout);
			return 0;
		} else if (OPTIONS && strcmp(ARGUMENT, "--vcd") == 0) {
			if (I + 1 >= ARGC)
				return BADUSAGE("--vcd needs a file name", "");
			TRACEFILE = ARGV[++I];
		} else if (OPTIONS && strncmp(ARGUMENT, "--vcd=", 6) == 0) {
			TRACEFILE = ARGUMENT + 6;
		} else if (OPTIONS && ARGUMENT[0] == '-' && ARGUMENT[1] != '\0') {
			return BADUSAGE("unknown option ", ARGUMENT);
		} else if (CARTFILE == nullptr) {
			CARTFILE = ARGUMENT;
		} else {
			return BADUSAGE("one cartridge image at most; also given: ", ARGUMENT);
		}
	}

	if (CARTFILE == nullptr) {
		SIMDEMO();
	} else if (int ERROR = SIMPLUG(CARTFILE); ERROR != 0) {
		fprintf(stderr, "studio2dump-sim: cannot read the cartridge image %s: %s\n", CARTFILE, strerror(ERROR));
		return 2;
	}
	if (TRACEFILE != nullptr) {
		if (int ERROR = VCDOPEN(TRACEFILE); ERROR != 0) {
			fprintf(stderr, "studio2dump-sim: cannot create the trace file %s: %s\n", TRACEFILE,
				strerror(ERROR));
			return 2;
		}
	}

	SIMRESET();
	int STATUS = DUMP();
	uint32_t VIOLATIONS = SIMFINISH();

	if (int ERROR = VCDCLOSE(); ERROR != 0) {
		fprintf(stderr, "studio2dump-sim: the trace file %s is incomplete: %s\n", TRACEFILE, strerror(ERROR));
		if (STATUS == 0)
			STATUS = 2;
	}
	if (VIOLATIONS != 0) {
		SIMREPORT(stderr);
		STATUS = 3;
	}
	return STATUS;
}
