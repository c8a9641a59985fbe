// SPDX-License-Identifier: GPL-2.0-or-later
// The simulated adapter behind QEMU's emulated parallel port. Preloaded into qemu-system-x86_64,
// it takes the "ppdev device" QEMU opens for -chardev parallel,path=STUDIO2_ADAPTER and answers
// the ppdev ioctls QEMU sends for each register access of the guest, with the project's adapter
// model (src/sim/simadapter.cpp) on the lines and STUDIO2_CARTRIDGE in its slot. It also takes the
// file QEMU opens for STUDIO2_MARKS, the chardev of an isa-debugcon port that the guest writes
// its case marks to, and reads each byte written there as a mark.
//
// QEMU forwards a data or control write only when the value changes, and answers control reads
// from its own copy after the first control write; the adapter acts on edges, so it sees the same.
// The model judges the dump's own accesses only, not the kernel's probe or a printer driver's:
//   - a run starts where the tool's start-up writes take the lines from 0x00 to 0x10 (ADDRPHASE
//     raised with DATALOAD low), which no step of a read does; the model is powered up there;
//   - the guest marks each case by writing its number to a port of its own (the debugcon), off
//     the parallel port, so that no probe and no fault of the tool can write one; a mark closes
//     the run under way. Every data write inside a run, whatever its value, goes to the model.
// Each closed run is said on stderr: "adapter: mark N run K: A accesses, V violations", with the
// violations listed; each mark says how many accesses came outside runs.
// Outside a run the status register shows what a printer that is online and busy shows, so that
// the printer driver lp, writing, waits with the port held.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <linux/ioctl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/types.h>
#include <sys/uio.h>

#include "port.h"
#include "report.h"
#include "simadapter.h"

namespace
{

int adapterFd = -1;  // the descriptor QEMU holds for the adapter
int marksFd = -1;    // and the one for the marks
uint8_t data = 0xFF; // the data register, as QEMU last wrote it
uint8_t control = 0x0C;

bool running;           // a run is under way: the model judges
unsigned mark;          // the guest's last mark
unsigned runs;          // runs since the mark
unsigned long accesses; // of the run under way
unsigned long outside;  // accesses outside runs since the mark

void count()
{
	(running ? accesses : outside)++;
}

// Online (SELECT), no error (nERROR high), paper in, BUSY (bit 7 reads 0 through the inverter).
constexpr uint8_t PRINTERBUSY = 0x18;

void endRun()
{
	if (!running)
		return;
	uint32_t violations = SIMFINISH();
	REPORT(0, "mark %u run %u: %lu accesses, %lu violations", mark, runs, accesses,
	       static_cast<unsigned long>(violations));
	SIMREPORT();
	running = false;
	accesses = 0;
}

// A write of 0x00 waits for the next access: followed by 0x10 it begins a run, and belongs to it.
bool held;

void judgeHeld()
{
	if (!held)
		return;
	held = false;
	count();
	if (running)
		SIMWRITE(PORT, 0x00);
}

// The guest's next case begins: the run under way, and the case before, are closed and said.
void markCase(uint8_t value)
{
	judgeHeld();
	endRun();
	REPORT(0, "mark %u: %lu accesses outside runs", mark, outside);
	mark = value;
	runs = 0;
	outside = 0;
	REPORT(0, "mark %u", mark);
	// A dirty contact for the case that asks for one (STUDIO2_DIRTY=MARK,BIT,FIRST,EVERY), a clean
	// one for the others.
	unsigned dirtyMark = 0, first = 0, every = 0;
	int bit = -1;
	const char *dirty = std::getenv("STUDIO2_DIRTY");
	if (dirty == nullptr || std::sscanf(dirty, "%u,%d,%u,%u", &dirtyMark, &bit, &first, &every) != 4 ||
	    dirtyMark != mark)
		bit = -1;
	SIMDIRTY(bit, first, every);
	// A cartridge that decodes no A11, for the case that asks for one (STUDIO2_MIRROR=MARK).
	const char *mirror = std::getenv("STUDIO2_MIRROR");
	SIMMIRROR(mirror != nullptr && std::strtoul(mirror, nullptr, 10) == mark);
	// Lines stuck or shorted, likewise (STUDIO2_STUCK=MARK,SPEC[ SPEC]..., as SIMSTUCK takes them).
	SIMSTUCK(nullptr);
	unsigned stuckMark = 0;
	int at = 0;
	const char *stuck = std::getenv("STUDIO2_STUCK");
	if (stuck != nullptr && std::sscanf(stuck, "%u,%n", &stuckMark, &at) == 1 && at > 0 && stuckMark == mark) {
		char fault[16];
		for (const char *next = stuck + at; std::sscanf(next, "%15s%n", fault, &at) == 1; next += at)
			if (!SIMSTUCK(fault))
				REPORT(0, "what line is %s?", fault);
	}
}

void writeData(uint8_t value)
{
	uint8_t before = data;
	data = value;
	if (before == 0x00 && value == ADDRPHASE) {
		held = false;
		endRun();
		SIMRESET(false); // QEMU hands over accesses only, not the time between them
		running = true;
		runs++;
		accesses = 2; // with the 0x00 before it
		SIMWRITE(PORT, value);
		return;
	}
	judgeHeld();
	if (value == 0x00) {
		held = true;
		return;
	}
	count();
	if (running)
		SIMWRITE(PORT, value);
}

uint8_t readStatus()
{
	judgeHeld();
	count();
	return running ? SIMREAD(static_cast<uint16_t>(PORT + 1)) : PRINTERBUSY;
}

uint8_t readData()
{
	judgeHeld();
	count();
	// The latch reads back, as on a real port; in a run the model counts it as a wrong register.
	if (running)
		SIMREAD(PORT);
	return data;
}

int answer(unsigned long request, void *argument)
{
	auto *byte = static_cast<unsigned char *>(argument);
	switch (request) {
	case PPCLAIM:
	case PPRELEASE:
	case PPYIELD:
	case PPEXCL:
		return 0;
	case PPSETMODE:
	case PPNEGOT:
		return 0;
	case PPWDATA:
		writeData(*byte);
		return 0;
	case PPRDATA:
		*byte = readData();
		return 0;
	case PPRSTATUS:
		*byte = readStatus();
		return 0;
	case PPWCONTROL:
		control = *byte;
		return 0;
	case PPRCONTROL:
		*byte = control;
		return 0;
	case PPDATADIR: // the adapter only listens: the direction of the data lines is the port's affair
		return 0;
	default:
		errno = EINVAL;
		return -1;
	}
}

template <typename Function> Function next(const char *name)
{
	return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The adapter's path: its open is answered here with a descriptor of its own (/dev/null).
bool isAdapter(const char *path)
{
	const char *adapter = std::getenv("STUDIO2_ADAPTER");
	return adapter != nullptr && path != nullptr && std::strcmp(path, adapter) == 0;
}

bool isMarks(const char *path)
{
	const char *marks = std::getenv("STUDIO2_MARKS");
	return marks != nullptr && path != nullptr && std::strcmp(path, marks) == 0;
}

int openAdapter()
{
	static auto realOpen = next<int (*)(const char *, int, ...)>("open64");
	PROGRAM = "adapter";
	const char *cartridge = std::getenv("STUDIO2_CARTRIDGE");
	size_t got;
	bool longer;
	if (cartridge == nullptr || SIMPLUG(cartridge, &got, &longer) != 0) {
		REPORT(errno, "no cartridge image in STUDIO2_CARTRIDGE");
		errno = ENODEV;
		return -1;
	}
	adapterFd = realOpen("/dev/null", 02 /* O_RDWR */);
	REPORT(0, "plugged %s", cartridge);
	return adapterFd;
}

int openMarks()
{
	static auto realOpen = next<int (*)(const char *, int, ...)>("open64");
	marksFd = realOpen("/dev/null", 01 /* O_WRONLY */);
	return marksFd;
}

// The device's open, or the marks', answered here; any other goes on to the C library.
template <typename Real> int opened(const char *path, Real real)
{
	if (isAdapter(path))
		return openAdapter();
	if (isMarks(path))
		return openMarks();
	return real();
}

// A write to the marks: each byte is the number of the case that begins.
void marked(const void *bytes, size_t size)
{
	for (size_t i = 0; i < size; i++)
		markCase(static_cast<const uint8_t *>(bytes)[i]);
}

mode_t modeOf(int flags, va_list more)
{
	// O_CREAT and O_TMPFILE take a mode.
	return (flags & 0100) || (flags & 020000000) ? static_cast<mode_t>(va_arg(more, int)) : 0;
}

} // namespace

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT int open64(const char *path, int flags, ...)
{
	static auto real = next<int (*)(const char *, int, ...)>("open64");
	va_list more;
	va_start(more, flags);
	mode_t mode = modeOf(flags, more);
	va_end(more);
	return opened(path, [&] { return real(path, flags, mode); });
}

EXPORT int open(const char *path, int flags, ...)
{
	static auto real = next<int (*)(const char *, int, ...)>("open");
	va_list more;
	va_start(more, flags);
	mode_t mode = modeOf(flags, more);
	va_end(more);
	return opened(path, [&] { return real(path, flags, mode); });
}

EXPORT int __open64_2(const char *path, int flags)
{
	static auto real = next<int (*)(const char *, int)>("__open64_2");
	return opened(path, [&] { return real(path, flags); });
}

EXPORT int openat64(int dir, const char *path, int flags, ...)
{
	static auto real = next<int (*)(int, const char *, int, ...)>("openat64");
	va_list more;
	va_start(more, flags);
	mode_t mode = modeOf(flags, more);
	va_end(more);
	return opened(path, [&] { return real(dir, path, flags, mode); });
}

EXPORT int ioctl(int fd, unsigned long request, ...)
{
	static auto real = next<int (*)(int, unsigned long, ...)>("ioctl");
	va_list more;
	va_start(more, request);
	void *argument = va_arg(more, void *);
	va_end(more);
	if (fd >= 0 && fd == adapterFd)
		return answer(request, argument);
	return real(fd, request, argument);
}

// QEMU's file chardev writes what the debugcon port takes with writev.
EXPORT ssize_t writev(int fd, const struct iovec *parts, int count)
{
	static auto real = next<ssize_t (*)(int, const struct iovec *, int)>("writev");
	if (fd < 0 || fd != marksFd)
		return real(fd, parts, count);
	ssize_t total = 0;
	for (int i = 0; i < count; i++) {
		marked(parts[i].iov_base, parts[i].iov_len);
		total += static_cast<ssize_t>(parts[i].iov_len);
	}
	return total;
}

EXPORT ssize_t write(int fd, const void *bytes, size_t size)
{
	static auto real = next<ssize_t (*)(int, const void *, size_t)>("write");
	if (fd < 0 || fd != marksFd)
		return real(fd, bytes, size);
	marked(bytes, size);
	return static_cast<ssize_t>(size);
}

// At QEMU's exit, the run under way is closed and said too.
__attribute__((destructor)) static void closeAdapter()
{
	if (adapterFd >= 0) {
		judgeHeld();
		endRun();
	}
}
