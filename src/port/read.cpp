// The conversation with the cartridge adapter: one byte at one 16-bit address.
// The address goes out serially, high byte first; the byte comes back on DATAIN, top bit first.
#include "port.h"

void SENDADDRESS(int16_t BYTE)
{
	for (int N = 0; N < 8; N++) {
		// One write either way, even when ADDRDATA already has that level.
		if (BYTE & 0x80)
			RAISELINE(ADDRDATA);
		else
			LOWERLINE(ADDRDATA);
		SYSDELAY();
		RAISELINE(ADDRCLOCK);
		SYSDELAY();
		LOWERLINE(ADDRCLOCK);
		SYSDELAY();
		BYTE = static_cast<int16_t>(BYTE << 1);
	}
}

int READ(uint16_t ADDRESS)
{
	RAISELINE(ADDRPHASE);
	SENDADDRESS(static_cast<int16_t>(ADDRESS >> 8));
	SYSDELAY();
	RAISELINE(HIGHLATCH);
	SYSDELAY();
	LOWERLINE(HIGHLATCH);
	SYSDELAY();
	SENDADDRESS(static_cast<int16_t>(ADDRESS & 0xFF));
	LOWERLINE(ADDRPHASE);
	SYSDELAY();
	// The low pulse on DATALOAD makes the adapter take the addressed byte.
	LOWERLINE(DATALOAD);
	SYSDELAY();
	RAISELINE(DATALOAD);
	SYSDELAY();
	int16_t BYTE = 0;
	for (int I = 0; I < 8; I++) {
		BYTE = static_cast<int16_t>((BYTE << 1) & 0xFF);
		if (PORTREAD(static_cast<uint16_t>(PORT + 1)) & DATAIN)
			BYTE = static_cast<int16_t>(BYTE + 1);
		RAISELINE(DATACLOCK);
		SYSDELAY();
		LOWERLINE(DATACLOCK);
		SYSDELAY();
	}
	RAISELINE(ADDRPHASE);
	return BYTE;
}
