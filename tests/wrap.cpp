// SPDX-License-Identifier: GPL-2.0-or-later
// The diverted calls (see wrap.h): each goes to its mock while one is set, else to the real call.
#include "wrap.h"

#include <cerrno>
#include <cstdarg>
#include <fcntl.h>
#include <sys/stat.h>

// Constant-initialised, so calls made before main (by libraries) already find it.
Mocks mock;

void mockReset()
{
	// Sets every pointer to null, which sends all calls back to the real ones.
	mock = Mocks{};
	// Error 0 switches the broken directory off without looking at the path.
	breakList("", 0);
}

// The mode an open's caller passed, where its flags say it passed one.
static mode_t modeOf(int flags, va_list more)
{
	return (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(more, int)) : 0;
}

extern "C" {
// The linker's wrap option turns a reference to open into __wrap_open, and __real_open into the
// original. These names must match exactly, hence extern "C", which keeps C++ from mangling them.
int __wrap_open(const char *path, int flags, ...)
{
	va_list more;
	va_start(more, flags);
	mode_t mode = modeOf(flags, more);
	va_end(more);
	// The mode is handed on in either case; the real open ignores it unless the flags create a
	// file.
	return mock.open ? mock.open(path, flags, mode) : __real_open(path, flags, mode);
}

int __wrap_openat(int dir, const char *path, int flags, ...)
{
	va_list more;
	va_start(more, flags);
	mode_t mode = modeOf(flags, more);
	va_end(more);
	return mock.openat ? mock.openat(dir, path, flags, mode) : __real_openat(dir, path, flags, mode);
}

#if __SIZEOF_POINTER__ == 4
// Where a 32-bit build for large files calls open and openat by these names (tests/CMakeLists.txt
// diverts them there): the same mocks.
__attribute__((weak)) int __real_open64(const char *path, int flags, ...);
__attribute__((weak)) int __real_openat64(int dir, const char *path, int flags, ...);
// Built for large files, struct dirent is readdir64's.
__attribute__((weak)) dirent *__real_readdir64(DIR *dir);

int __wrap_open64(const char *path, int flags, ...)
{
	va_list more;
	va_start(more, flags);
	mode_t mode = modeOf(flags, more);
	va_end(more);
	// Falls back on the 64-bit name and not on __real_open, which is weak and may be null in a
	// program that diverts only open64.
	return mock.open ? mock.open(path, flags, mode) : __real_open64(path, flags, mode);
}

int __wrap_openat64(int dir, const char *path, int flags, ...)
{
	va_list more;
	va_start(more, flags);
	mode_t mode = modeOf(flags, more);
	va_end(more);
	return mock.openat ? mock.openat(dir, path, flags, mode) : __real_openat64(dir, path, flags, mode);
}

dirent *__wrap_readdir64(DIR *dir)
{
	return mock.readdir ? mock.readdir(dir) : __real_readdir64(dir);
}
#endif

int __wrap_close(int fd)
{
	return mock.close ? mock.close(fd) : __real_close(fd);
}

ssize_t __wrap_read(int fd, void *buffer, size_t size)
{
	return mock.read ? mock.read(fd, buffer, size) : __real_read(fd, buffer, size);
}

ssize_t __wrap_write(int fd, const void *buffer, size_t size)
{
	return mock.write ? mock.write(fd, buffer, size) : __real_write(fd, buffer, size);
}

int __wrap_fsync(int fd)
{
	return mock.fsync ? mock.fsync(fd) : __real_fsync(fd);
}

int __wrap_renameat(int fromDir, const char *from, int toDir, const char *to)
{
	return mock.renameat ? mock.renameat(fromDir, from, toDir, to) : __real_renameat(fromDir, from, toDir, to);
}

int __wrap_linkat(int fromDir, const char *from, int toDir, const char *to, int flags)
{
	return mock.linkat ? mock.linkat(fromDir, from, toDir, to, flags)
			   : __real_linkat(fromDir, from, toDir, to, flags);
}

int __wrap_ioctl(int fd, unsigned long request, ...)
{
	va_list more;
	va_start(more, request);
	// Fetched as a pointer whatever the request is, so a mock has to cast it to the type that its
	// request uses.
	void *argument = va_arg(more, void *);
	va_end(more);
	return mock.ioctl ? mock.ioctl(fd, request, argument) : __real_ioctl(fd, request, argument);
}

DIR *__wrap_opendir(const char *path)
{
	return mock.opendir ? mock.opendir(path) : __real_opendir(path);
}

dirent *__wrap_readdir(DIR *dir)
{
	return mock.readdir ? mock.readdir(dir) : __real_readdir(dir);
}

unsigned __wrap_alarm(unsigned seconds)
{
	return mock.alarm ? mock.alarm(seconds) : __real_alarm(seconds);
}

int __wrap_ioperm(unsigned long from, unsigned long count, int on)
{
	return mock.ioperm ? mock.ioperm(from, count, on) : __real_ioperm(from, count, on);
}

int __wrap_setresuid(uid_t r, uid_t e, uid_t s)
{
	return mock.setresuid ? mock.setresuid(r, e, s) : __real_setresuid(r, e, s);
}

int __wrap_setresgid(gid_t r, gid_t e, gid_t s)
{
	return mock.setresgid ? mock.setresgid(r, e, s) : __real_setresgid(r, e, s);
}

// The diversion covers objects linked into the program: a clock read inside a shared library, as
// std::chrono does in a shared libstdc++, still gets the real time.
int __wrap_clock_gettime(clockid_t clock, timespec *at)
{
	return mock.clock_gettime ? mock.clock_gettime(clock, at) : __real_clock_gettime(clock, at);
}

// For the product's own routines the linker diverts only undefined references, that is, calls from
// other object files than the one that defines the routine.
void __wrap_OUTBYTE(uint16_t address, uint8_t value)
{
	if (mock.OUTBYTE)
		mock.OUTBYTE(address, value);
	else
		__real_OUTBYTE(address, value);
}

uint8_t __wrap_INBYTE(uint16_t address)
{
	return mock.INBYTE ? mock.INBYTE(address) : __real_INBYTE(address);
}

uint32_t __wrap_COUNTDOWN(uint32_t start)
{
	return mock.COUNTDOWN ? mock.COUNTDOWN(start) : __real_COUNTDOWN(start);
}
}

dirent *realReaddir(DIR *dir)
{
#if __SIZEOF_POINTER__ == 4
	// The weak __real_ name resolves only where the program diverts that call, so a test using
	// this function needs readdir64 among its wraps here, and readdir on other systems.
	return __real_readdir64(dir);
#else
	return __real_readdir(dir);
#endif
}

// Identifies the directory that is to fail; it has a meaning only while brokenError is not 0.
static struct stat brokenDir;
static int brokenError;

void breakList(const char *path, int error)
{
	// The error is tested first, so switching off leaves brokenDir untouched. A path that stat
	// cannot find breaks nothing, so the directory must exist before this call. stat follows
	// links, so a link to the directory selects the directory itself.
	brokenError = error != 0 && stat(path, &brokenDir) == 0 ? error : 0;
}

dirent *brokenReaddir(DIR *dir)
{
	struct stat is;
	// Device and inode are compared together, because an inode number is unique only within one
	// file system. This is what makes the match independent of the path used to open it.
	if (brokenError != 0 && fstat(dirfd(dir), &is) == 0 && is.st_dev == brokenDir.st_dev &&
	    is.st_ino == brokenDir.st_ino) {
		// Null with errno set is how readdir reports a failure; null alone would pass for the end
		// of the list. The first read already fails, so no entry of this directory is returned,
		// and listDir throws when its readdir is diverted here.
		errno = brokenError;
		return nullptr;
	}
	return realReaddir(dir);
}
