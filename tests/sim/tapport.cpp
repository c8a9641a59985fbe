// SPDX-License-Identifier: GPL-2.0-or-later
// PORTWRITE/PORTREAD on the simulated adapter through a tap (see tapport.h). The faults, chosen
// when the object is built, are wiring faults a real cable could have:
//   STRAYPIN8  pin 8 (bit 6) driven high on every write from the first read on;
//   NOLATCH    HIGHLATCH never reaches the adapter;
//   NOPAUSE    the pauses do not wait: the lines never hold still.
#include "tapport.h"

#include "port.h"
#include "simadapter.h"
#include "vcd.h"

bool tapping;
bool tappingPauses;
std::vector<Access> tapped;

static uint8_t FAULTY(uint8_t VALUE)
{
#if defined(STRAYPIN8)
	// The three start-up writes go out clean; the fault shows from the first read on.
	static unsigned WRITES;
	return ++WRITES > 3 ? static_cast<uint8_t>(VALUE | 0x40) : VALUE;
#elif defined(NOLATCH)
	return static_cast<uint8_t>(VALUE & ~HIGHLATCH);
#else
	return VALUE;
#endif
}

void PORTWRITE(uint16_t REGISTER, uint8_t VALUE)
{
	VALUE = FAULTY(VALUE);
	if (tapping)
		tapped.push_back({true, REGISTER, VALUE});
	SIMWRITE(REGISTER, VALUE);
	VCDLINES(SIMLINES(), SIMDATAIN());
}

void PORTPAUSE()
{
#if !defined(NOPAUSE)
	BUSYPAUSE();
	if (tapping && tappingPauses)
		tapped.push_back({false, 0, 0, true});
	SIMPAUSE();
#endif
}

uint8_t PORTREAD(uint16_t REGISTER)
{
	uint8_t VALUE = SIMREAD(REGISTER);
	if (tapping)
		tapped.push_back({false, REGISTER, VALUE});
	return VALUE;
}
