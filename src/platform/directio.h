// Direct I/O on the port's registers (x86 only), for a port the kernel has no driver for.
#pragma once

#include <cstdint>

// 0 once the three port registers are ours, else an errno value
// (ENOTSUP where it is not built: on anything but x86).
int IOOPEN(uint16_t ADDRESS);
void IOWRITE(uint16_t IOADDRESS, uint8_t VALUE);
uint8_t IOREAD(uint16_t IOADDRESS);
