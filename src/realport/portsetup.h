// SPDX-License-Identifier: GPL-2.0-or-later
// The pieces of the real port's set-up that tests drive one by one (realport.cpp).
#pragma once

#include <cstdint>

// Gives up set-user-ID privileges for good: effective and saved IDs become the real ones, and
// root cannot be had back. Returns 0 (also when there is nothing to give up) or an errno value.
int DROPROOT();

// The message for a port that could not be reached: each way tried, why it failed, what to do.
// IOERROR 0 means direct I/O was not tried.
void PORTFAILURE(uint16_t ADDRESS, int PPSTEP, int PPERROR, const char *DEVICE, const char *HOLDER, int IOERROR);
