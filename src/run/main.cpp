// studio2dump: the dump on the real parallel port. It takes no options and reads no environment;
// the port address and the delay factor are fixed when it is built.
#include "../platform/realport.h"
#include "dump.h"

int main()
{
	STARTUP("studio2dump");
	// No line is written before the port is really ours: a run without access
	// would read 1024 bytes of nothing and call it complete.
	if (PORTOPEN() != 0)
		return 1;
	int STATUS = DUMP();
	PORTCLOSE();
	return STATUS;
}
