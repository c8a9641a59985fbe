// The one linear run: announce, put the adapter lines at rest, read 0x0400 to 0x07FF, save.
#include "dump.h"

#include <cstdio>

#include "../image/image.h"
#include "../port/port.h"

uint8_t ROM[1024];

int DUMP()
{
	printf("RCA Studio II Cartridge Dumper - dumps the ROM of an RCA Studio II cartridge\n");
	printf("studio2dump, by the studio2dump contributors\n");
	printf("Delay factor = %ld\n", static_cast<long>(DELAYTIME));
	printf("Port Address = %03x\n", static_cast<unsigned>(PORT));

	// Rest state: DATALOAD and ADDRPHASE high, everything else low. No pauses here.
	PORTBYTE = 0;
	PORTWRITE(PORT, PORTBYTE);
	RAISELINE(ADDRPHASE);
	RAISELINE(DATALOAD);

	for (int16_t I = 0x0400; I < 0x0800; I++) {
		if ((I & 0x7F) == 0x7F)
			printf("ROM Reading reached $%04x.\n", I + 1);
		ROM[I - 0x0400] = static_cast<uint8_t>(READ(static_cast<uint16_t>(I)) & 0xFF);
	}
	printf("Complete.\n");

	CHECKREFERENCE();
	CHECKBLANK();
	return WRITEIMAGE();
}
