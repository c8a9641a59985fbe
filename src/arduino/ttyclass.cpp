// SPDX-License-Identifier: GPL-2.0-or-later
// Where the kernel lists its terminals, apart so that the tests may show another machine's.
#include "finding.h"

const char *TTYCLASS()
{
	return "/sys/class/tty";
}
