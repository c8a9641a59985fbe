// SPDX-License-Identifier: GPL-2.0-or-later
// The stand-in driver (see standin.h). It keeps ppdev's rules for the calls the tool makes: data
// access only while the port is claimed, no second claim; and it shows
// the status register as a real port does: DATAIN from the adapter, the other inputs pulled up,
// BUSY inverted.
#include "standin.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "port.h"
#include "simadapter.h"
#include "wrap.h"

Standin standin;

namespace
{

struct SharedLog {
	size_t length;
	size_t dataLine; // where the last line starts when it counts data accesses, else SIZE_MAX
	long dataCount;
	char text[1 << 16];
};

SharedLog *shared()
{
	static SharedLog *log = [] {
		void *memory =
			mmap(nullptr, sizeof(SharedLog), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
		return static_cast<SharedLog *>(memory);
	}();
	return log;
}

void append(const char *line)
{
	SharedLog *log = shared();
	int n = std::snprintf(log->text + log->length, sizeof log->text - log->length, "%s\n", line);
	if (n > 0)
		log->length = std::min(sizeof log->text - 1, log->length + static_cast<size_t>(n));
	log->dataLine = SIZE_MAX;
}

void dataAccess()
{
	SharedLog *log = shared();
	if (log->dataLine == SIZE_MAX) {
		log->dataLine = log->length;
		log->dataCount = 0;
	}
	log->dataCount++;
	int n = std::snprintf(log->text + log->dataLine, sizeof log->text - log->dataLine, "data x%ld\n",
			      log->dataCount);
	log->length = log->dataLine + static_cast<size_t>(n);
}

int deviceFd = -1;
bool claimed;
long accesses;
bool failed;

// A real port's status register around DATAIN: ERROR, SELECT and PAPEROUT read 1 through their
// pull-ups, BUSY reads 0 through the port's inverter, bits 0 to 2 read 1.
uint8_t status()
{
	return static_cast<uint8_t>(0x3F | (SIMREAD(static_cast<uint16_t>(PORT + 1)) & DATAIN));
}

// Counts one register access; true when it is the one that fails.
bool access()
{
	if (failed) {
		append("access after the failure");
		return true;
	}
	if (++accesses == standin.failAt) {
		failed = true;
		append("access fails");
		return true;
	}
	dataAccess();
	return false;
}

const char procTree[] = "/proc/sys/dev/parport";

// The stand-in tree's path for a /proc path, or nullptr when the path is not in /proc's tree.
const char *redirect(const char *path, char *buffer, size_t size)
{
	if (std::strncmp(path, procTree, sizeof procTree - 1) != 0)
		return nullptr;
	if (standin.tree.empty())
		return "/nonexistent/parport";
	std::snprintf(buffer, size, "%s%s", standin.tree.c_str(), path + sizeof procTree - 1);
	return buffer;
}

} // namespace

void standinReset()
{
	SharedLog *log = shared();
	log->length = 0;
	log->text[0] = '\0';
	log->dataLine = SIZE_MAX;
	deviceFd = -1;
	claimed = false;
	accesses = 0;
	failed = false;
}

std::string standinLog()
{
	return std::string(shared()->text, shared()->length);
}

void standinNote(const std::string &line)
{
	append(line.c_str());
}

namespace
{

int fakeOpen(const char *path, int flags, mode_t mode)
{
	char buffer[4096];
	if (const char *inTree = redirect(path, buffer, sizeof buffer))
		return __real_open(inTree, flags, mode);
	if (std::strncmp(path, "/dev/parport", 12) == 0) {
		append((std::string("open ") + path).c_str());
		if (standin.openError != 0) {
			errno = standin.openError;
			return -1;
		}
		deviceFd = __real_open("/dev/null", O_RDWR | O_CLOEXEC);
		return deviceFd;
	}
	if (path[0] != '/')
		append((std::string("open ") + path).c_str());
	return __real_open(path, flags, mode);
}

int fakeClose(int fd)
{
	if (fd == deviceFd && fd >= 0) {
		append("close device");
		deviceFd = -1;
		claimed = false;
	}
	return __real_close(fd);
}

int fakeIoctl(int fd, unsigned long request, void *argument)
{
	if (fd != deviceFd || fd < 0)
		return __real_ioctl(fd, request, argument);
	auto refuse = [](int error) {
		errno = error;
		return -1;
	};
	switch (request) {
	case PPCLAIM:
		append("PPCLAIM");
		if (claimed)
			return refuse(EINVAL);
		if (standin.claimBlocks) {
			pause(); // the kernel's wait: only a signal that is let through ends it
			return refuse(EINTR);
		}
		if (standin.claimError != 0)
			return refuse(standin.claimError);
		claimed = true;
		return 0;
	case PPDATADIR:
		append(("PPDATADIR " + std::to_string(*static_cast<int *>(argument))).c_str());
		if (!claimed)
			return refuse(EINVAL);
		return standin.dataDirError != 0 ? refuse(standin.dataDirError) : 0;
	case PPWDATA:
		if (!claimed)
			return refuse(EINVAL);
		if (access())
			return refuse(standin.failError);
		SIMWRITE(PORT, *static_cast<unsigned char *>(argument));
		return 0;
	case PPRSTATUS:
		if (!claimed)
			return refuse(EINVAL);
		if (access())
			return refuse(standin.failError);
		*static_cast<unsigned char *>(argument) = status();
		return 0;
	case PPRELEASE:
		append("PPRELEASE");
		if (!claimed)
			return refuse(EINVAL);
		claimed = false;
		return 0;
	default:
		append("another ioctl");
		return refuse(ENOTTY);
	}
}

DIR *fakeOpendir(const char *path)
{
	char buffer[4096];
	const char *inTree = redirect(path, buffer, sizeof buffer);
	// The list of ports breaks off where the set-up says.
	if (std::strcmp(path, procTree) == 0 && inTree != nullptr)
		breakList(inTree, standin.listError);
	return __real_opendir(inTree != nullptr ? inTree : path);
}

unsigned fakeAlarm(unsigned seconds)
{
	append(("alarm " + std::to_string(seconds)).c_str());
	// Five seconds are a fifth of one here: the tests wait for no real driver.
	ualarm(seconds != 0 ? 200000 : 0, 0);
	return 0;
}

int fakeIoperm(unsigned long from, unsigned long count, int on)
{
	char line[64];
	std::snprintf(line, sizeof line, "ioperm 0x%lx %lu %d", from, count, on);
	append(line);
	if (on && standin.iopermError != 0) {
		errno = standin.iopermError;
		return -1;
	}
	return 0;
}

uint8_t control = 0xFF;

void fakeOutbyte(uint16_t address, uint8_t value)
{
	if (address == PORT) {
		if (!access())
			SIMWRITE(PORT, value);
		return;
	}
	char line[64];
	std::snprintf(line, sizeof line, "%s write 0x%02x", address == PORT + 2 ? "control" : "other register", value);
	append(line);
	if (address == PORT + 2 && standin.portAnswers)
		control = value;
}

uint8_t fakeInbyte(uint16_t address)
{
	if (address == PORT + 1)
		return access() ? 0xFF : status();
	append(address == PORT + 2 ? "control read" : "other register read");
	return address == PORT + 2 && standin.portAnswers ? control : 0xFF;
}

int fakeSetresuid(uid_t r, uid_t e, uid_t s)
{
	append("setresuid");
	return standin.dropPretends ? 0 : __real_setresuid(r, e, s);
}

int fakeSetresgid(gid_t r, gid_t e, gid_t s)
{
	append("setresgid");
	return standin.dropPretends ? 0 : __real_setresgid(r, e, s);
}

} // namespace

void standinInstall()
{
	mock.open = fakeOpen;
	mock.close = fakeClose;
	mock.ioctl = fakeIoctl;
	mock.opendir = fakeOpendir;
	mock.readdir = brokenReaddir;
	mock.alarm = fakeAlarm;
	mock.ioperm = fakeIoperm;
	mock.OUTBYTE = fakeOutbyte;
	mock.INBYTE = fakeInbyte;
	mock.setresuid = fakeSetresuid;
	mock.setresgid = fakeSetresgid;
}

Tree::Tree(long base, const char *holder)
{
	mkdir(dir.file("parport0").c_str(), 0755);
	mkdir(dir.file("parport0/devices").c_str(), 0755);
	std::string address = std::to_string(base) + "\t" + std::to_string(base + 0x400) + "\n";
	writeBytes(dir.file("parport0/base-addr"), {address.begin(), address.end()});
	std::string active = std::string(holder) + "\n";
	writeBytes(dir.file("parport0/devices/active"), {active.begin(), active.end()});
}
