// SPDX-License-Identifier: GPL-2.0-or-later
// studio2dump-arduino's descriptor: its one option, --device, and the steps the one main takes.
#include <cstdio>
#include <cstring>

#include "arduinoport.h"
#include "backend.h"
#include "report.h"
#include "text.h"

// The device asked for, read once; none given: nullptr, the one board found.
static char DEVICE[256];
static const char *CHOSEN;

static int DEVICEOPTION(const char *VALUE)
{
	if (VALUE[0] == '\0' || strlen(VALUE) >= sizeof DEVICE) {
		REPORT(0, "--device wants the path of a serial device, such as /dev/ttyUSB0");
		return EXITUSAGE;
	}
	snprintf(DEVICE, sizeof DEVICE, "%s", VALUE);
	CHOSEN = DEVICE;
	return EXITOK;
}

static void DEVICEHELP()
{
	printf("The adapter is on an Arduino Uno or Nano (an ATmega328P) running studio2dump's\n"
	       "firmware: the six lines on A0 to A5, DATAIN on D2. With no --device, the one\n"
	       "serial device with an Arduino's or a clone's USB IDs is used.\n");
}

static int DEVICEOPEN()
{
	return ARDUINOOPEN(CHOSEN);
}

const BACKEND THEBACKEND = {
	.PROGRAM = "studio2dump-arduino",
	.THROUGH = "through the adapter on an Arduino board",
	.USAGE = " [--device PATH]",
	.HELP = DEVICEHELP,
	.VALUEOPTION = "device",
	.TAKEVALUE = DEVICEOPTION,
	.OPEN = DEVICEOPEN,
	.CLOSE = ARDUINOCLOSE,
	.SETTINGS = ARDUINOSETTINGS,
	.SUMMARY = ARDUINOSUMMARY,
};
