// SPDX-License-Identifier: GPL-2.0-or-later
// The two settings of the build; CMake passes them in and checks their range first.
#include "port.h"

#if !defined(STUDIO2DUMP_PORT) || !defined(STUDIO2DUMP_DELAYTIME)
#error "STUDIO2DUMP_PORT and STUDIO2DUMP_DELAYTIME come from the build (CMakeLists.txt)"
#endif

// Unsigned, so that PCIe cards at 0x8000 and up (0xD010, say) keep their address.
const uint16_t PORT = STUDIO2DUMP_PORT;
const int32_t DELAYTIME = STUDIO2DUMP_DELAYTIME;
