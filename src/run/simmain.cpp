// studio2dump-sim: the very same dump, run against the simulated adapter with a cartridge
// in its slot; it can also trace the lines for a waveform viewer.
#include <cstdio>
#include <getopt.h>

#include "../platform/report.h"
#include "../platform/simadapter.h"
#include "../platform/vcd.h"
#include "dump.h"

static const char USAGE[] = "usage: studio2dump-sim [-h] [--vcd FILE] [--] [CARTRIDGE]\n";

int main(int ARGC, char **ARGV)
{
	STARTUP("studio2dump-sim");
	static const option LONGOPTIONS[] = {
		{"help", no_argument, nullptr, 'h'},
		{"vcd", required_argument, nullptr, 'v'},
		{nullptr, 0, nullptr, 0},
	};
	const char *TRACEFILE = nullptr;
	opterr = 0; // the messages below say it in this tool's words
	for (int OPTION; (OPTION = getopt_long(ARGC, ARGV, "h", LONGOPTIONS, nullptr)) != -1;) {
		if (OPTION == 'h') {
			fputs(USAGE, stdout);
			return 0;
		}
		if (OPTION == 'v') {
			TRACEFILE = optarg;
			continue;
		}
		if (optopt == 'v')
			REPORT(0, "--vcd needs a file name");
		else
			REPORT(0, "unknown option %s", ARGV[optind - 1]);
		fputs(USAGE, stderr);
		return 2;
	}
	if (ARGC - optind > 1) {
		REPORT(0, "one cartridge image at most; also given: %s", ARGV[optind + 1]);
		fputs(USAGE, stderr);
		return 2;
	}
	const char *CARTFILE = optind < ARGC ? ARGV[optind] : nullptr;

	if (CARTFILE == nullptr) {
		SIMDEMO();
	} else if (int ERROR = SIMPLUG(CARTFILE); ERROR != 0) {
		REPORT(ERROR, "cannot read the cartridge image %s", CARTFILE);
		return 2;
	}
	if (TRACEFILE != nullptr) {
		if (int ERROR = VCDOPEN(TRACEFILE); ERROR != 0) {
			REPORT(ERROR, "cannot create the trace file %s", TRACEFILE);
			return 2;
		}
	}

	SIMRESET();
	int STATUS = DUMP();
	uint32_t VIOLATIONS = SIMFINISH();

	if (int ERROR = VCDCLOSE(); ERROR != 0) {
		REPORT(ERROR, "the trace file %s is incomplete", TRACEFILE);
		if (STATUS == 0)
			STATUS = 2;
	}
	if (VIOLATIONS != 0) {
		SIMREPORT();
		STATUS = 3;
	}
	return STATUS;
}
