// The real parallel port on Linux: through the kernel's ppdev device, or by direct I/O on x86.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Sets up port access before any line is written, then gives up set-user-ID root.
// Returns 0, or 1 after saying on stderr what failed and what to do.
int PORTOPEN();
void PORTCLOSE();

// Where the ppdev way stopped.
inline constexpr int PPNOTREE = 1;      // /proc/sys/dev/parport is missing: no parport driver
inline constexpr int PPNOMATCH = 2;     // no port the kernel knows has that base address
inline constexpr int PPOPENFAILED = 3;  // /dev/parportN could not be opened
inline constexpr int PPCLAIMFAILED = 4; // the port could not be claimed
inline constexpr int PPSETUPFAILED = 5; // the data lines could not be set to output

// The N of the parportN under TREE whose base-addr starts with ADDRESS (lowest N wins),
// or -PPNOTREE / -PPNOMATCH.
int FINDPARPORT(const char *TREE, uint16_t ADDRESS);
// Opens and claims the ppdev device for ADDRESS with its data lines as outputs. Returns the
// descriptor, or -PPxxx with *ERROR set to the errno value; DEVICE gets the device's path.
int PPOPEN(const char *TREE, uint16_t ADDRESS, char *DEVICE, size_t SIZE, int *ERROR);
void PPWRITE(int FD, uint8_t VALUE);
uint8_t PPREAD(int FD);
void PPCLOSE(int FD);

// Direct I/O: 0 once the three port registers are ours, else an errno value
// (ENOTSUP where it is not built: on anything but x86).
int IOOPEN(uint16_t ADDRESS);
void IOWRITE(uint16_t IOADDRESS, uint8_t VALUE);
uint8_t IOREAD(uint16_t IOADDRESS);

// Gives up set-user-ID privileges for good: effective and saved IDs become the real ones.
// Returns 0 (also when there is nothing to give up) or an errno value.
int DROPROOT();

// The message for a port that could not be reached: each way tried, why it failed, what to do.
// IOERROR 0 means direct I/O was not tried.
void PORTFAILURE(FILE *OUT, uint16_t ADDRESS, int PPSTEP, int PPERROR, const char *DEVICE, int IOERROR);
