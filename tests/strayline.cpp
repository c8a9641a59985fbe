// Line operations with a wiring-mask fault: every raise also sets bit 6 (pin 8), which the
// adapter leaves unconnected. Linked into a test simulator to see the fault reported.
#include "../src/port/port.h"

uint8_t PORTBYTE = 0;

void RAISELINE(uint8_t MASK)
{
	PORTBYTE = static_cast<uint8_t>(PORTBYTE | MASK | 0x40);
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
