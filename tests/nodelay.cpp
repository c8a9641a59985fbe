// A SYSDELAY that does not wait: for tests that drive the simulated adapter, which sees no time.
#include "../src/port/port.h"

void SYSDELAY() {}
