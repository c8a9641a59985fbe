// The line operations with a wiring fault, for test simulators whose runs must be caught:
// STRAYPIN8 sets bit 6 (pin 8, unconnected on the adapter) on every raise; NOLATCH never drives
// HIGHLATCH. The start-up line state stays clean; the fault shows from the first READ on.
#define RAISELINE CLEANRAISELINE
#include "../src/port/lines.cpp"
#undef RAISELINE

void RAISELINE(uint8_t MASK)
{
#if defined(STRAYPIN8)
	CLEANRAISELINE(static_cast<uint8_t>(MASK | 0x40));
#elif defined(NOLATCH)
	CLEANRAISELINE(static_cast<uint8_t>(MASK & ~HIGHLATCH));
#else
#error "say which fault: STRAYPIN8 or NOLATCH"
#endif
}
