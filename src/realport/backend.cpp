// SPDX-License-Identifier: GPL-2.0-or-later
// studio2dump's descriptor: the dump on the real parallel port, as the one main opens and closes it.
#include "backend.h"
#include "port.h"
#include "realport.h"
#include "report.h"

// studio2dump: the dump on the real parallel port. It reads no environment; the port address and
// the delay factor are fixed when it is built. No line is written before the port is really ours
// (PORTOPEN): a run without access would read 1024 bytes of nothing and call it complete.
const BACKEND THEBACKEND = {
	.PROGRAM = "studio2dump",
	.THROUGH = "through the adapter on the parallel port",
	.USAGE = "",
	.OPEN = PORTOPEN,
	.CLOSE = PORTCLOSE,
	.SETTINGS = ADDRESSSETTINGS,
	.SUMMARY = ADDRESSSUMMARY,
};
