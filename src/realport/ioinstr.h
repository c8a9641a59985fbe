// SPDX-License-Identifier: GPL-2.0-or-later
// The x86 port instructions, one call each, in a file of their own so that tests can put
// stand-ins in their place at link time (--wrap=OUTBYTE,--wrap=INBYTE).
#pragma once

#include <cstdint>

extern "C" void OUTBYTE(uint16_t IOADDRESS, uint8_t VALUE);
extern "C" uint8_t INBYTE(uint16_t IOADDRESS);
