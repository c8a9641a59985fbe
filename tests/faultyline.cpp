// Line operations with a wiring fault the adapter's lines show: HIGHLATCH is never driven, so the
// high address byte is never latched. Linked into a test simulator whose trace must draw warnings
// from the protocol decoder.
#include "../src/port/port.h"

uint8_t PORTBYTE = 0;

void RAISELINE(uint8_t MASK)
{
	PORTBYTE = static_cast<uint8_t>(PORTBYTE | (MASK & ~HIGHLATCH));
	PORTWRITE(PORT, PORTBYTE);
}

void LOWERLINE(uint8_t MASK)
{
	PORTBYTE = static_cast<uint8_t>(PORTBYTE & ~MASK);
	PORTWRITE(PORT, PORTBYTE);
}

void LINESATREST()
{
	PORTBYTE = 0;
	PORTWRITE(PORT, PORTBYTE);
	RAISELINE(ADDRPHASE);
	RAISELINE(DATALOAD);
}
