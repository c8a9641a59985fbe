// SPDX-License-Identifier: GPL-2.0-or-later
// Direct I/O on the port's registers (x86 only), for a port the kernel has no driver for.
#pragma once

#include <cstdint>

// Takes the three port registers (data, status, control), checks that a port answers there,
// and sets it up as a ppdev claim would: data lines driven, interrupt off. Returns 0, or an
// errno value: that of ioperm, ENXIO when no port answers, ENOTSUP on anything but x86.
int IOOPEN(uint16_t ADDRESS);
void IOWRITE(uint16_t IOADDRESS, uint8_t VALUE);
uint8_t IOREAD(uint16_t IOADDRESS);
