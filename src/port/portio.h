// SPDX-License-Identifier: GPL-2.0-or-later
// The seam between the engine and the port: the two register accesses the run makes, and the pause;
// and the back end's descriptor, through which the one main of src/run opens, announces and closes
// it. Every executable links exactly one back end: the real port (src/realport/, over ppdev or
// direct I/O), the simulated adapter (src/sim/, over the model in simadapter.cpp), the FTDI boards
// (src/ftdi/, over libftdi), or a back end of the tests.
#pragma once

#include <cstdint>
#include <getopt.h>

// Each call is exactly one access of one register, made at once and in program order:
// PORTWRITE writes the data register, PORTREAD reads the status register (the run touches no
// other register). REGISTER names it as the run does, PORT and PORT + 1: on a parallel port its
// I/O address; a back end with no I/O addresses (the FT232R's pins) takes it as the name alone.
// Neither pauses: every pause is an explicit SYSDELAY.
void PORTWRITE(uint16_t REGISTER, uint8_t VALUE);
uint8_t PORTREAD(uint16_t REGISTER);
// A read of the status register, asked for in its place among the writes, whose value is in *INTO
// after the next PORTFLUSH. Where the port is read directly (direct.cpp), it is PORTREAD at once.
void PORTSAMPLE(uint16_t REGISTER, uint8_t *INTO);
// Has everything asked of the port done, and every sample in place, before it returns.
void PORTFLUSH();
// True once the port is lost (a USB board pulled out, a parallel port whose claim or card is gone):
// the back end has said so, and the run stops where it is and saves nothing.
bool PORTLOST();
// One pause, the whole of SYSDELAY: where the lines are driven from this PC, the busy count
// BUSYPAUSE (port.h); a back end that models the adapter also notes that the lines held still.
void PORTPAUSE();

// A back end as the run sees it, one a program: what the program is called and does, its own
// options, and the steps of a run that are the back end's. A step it has nothing to do in is left
// out (nullptr). Each step that returns a status gives EXITOK, or a status after saying why.
struct BACKEND {
	const char *PROGRAM = nullptr; // "studio2dump-ftdi": its messages' name, and its manual page's
	const char *THROUGH = nullptr; // how it reaches the adapter, for --help: "through the adapter..."
	// Its own options and operands, for the usage line after the shared ones (each led by a space,
	// or by a new line and the indent).
	const char *USAGE = nullptr;
	void (*HELP)() = nullptr;        // what its own options do, for --help
	const option *OPTIONS = nullptr; // its own long options, ended by a zero entry; each letter to OPTION
	int (*OPTION)(int LETTER, const char *VALUE) = nullptr;
	// The words after the options (the simulator's cartridge image); nullptr: it takes none.
	int (*OPERANDS)(int COUNT, char *const *WORDS) = nullptr;
	// The files it reads and writes, when given, for the checks of the names the run creates: the
	// cartridge image it reads, the trace it writes.
	const char *(*READS)() = nullptr;
	const char *(*WRITES)() = nullptr;
	int (*OPEN)() = nullptr;  // the port claimed, before any file is made
	int (*START)() = nullptr; // after the image's place is made, before the first line is driven
	// The port let go, also after a failure; the run's status. SAVED names the image the run saved,
	// nullptr when it saved none.
	int (*FINISH)(int STATUS, const char *SAVED) = nullptr;
	void (*STOPPING)() = nullptr;       // a stop signal came: what must be done at once (signal-safe)
	void (*SETTINGS)() = nullptr;       // the settings lines of the run's banner
	const char *(*SUMMARY)() = nullptr; // the same settings in a few words, for --version and --help
	bool (*MADEUP)() = nullptr;         // the cartridge is the simulator's own demo
};
extern const BACKEND THEBACKEND;
