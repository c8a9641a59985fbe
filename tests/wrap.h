// SPDX-License-Identifier: GPL-2.0-or-later
// The calls a test may fake: system calls and the product's own lowest routines, diverted at link
// time into wrap.cpp, each test program naming its own (WRAPS in tests/CMakeLists.txt). While a
// test sets one of the pointers in `mock`, that call goes there; unset, the real one runs. Each
// test sets the mocks it needs and clears them again (mockReset).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <dirent.h>
#include <sys/types.h>

struct Mocks {
	int (*open)(const char *path, int flags, mode_t mode);
	int (*openat)(int dir, const char *path, int flags, mode_t mode);
	int (*close)(int fd);
	ssize_t (*read)(int fd, void *buffer, size_t size);
	ssize_t (*write)(int fd, const void *buffer, size_t size);
	int (*fsync)(int fd);
	int (*renameat)(int fromDir, const char *from, int toDir, const char *to);
	int (*linkat)(int fromDir, const char *from, int toDir, const char *to, int flags);
	int (*ioctl)(int fd, unsigned long request, void *argument);
	DIR *(*opendir)(const char *path);
	dirent *(*readdir)(DIR *dir);
	unsigned (*alarm)(unsigned seconds);
	int (*ioperm)(unsigned long from, unsigned long count, int on);
	int (*setresuid)(uid_t r, uid_t e, uid_t s);
	int (*setresgid)(gid_t r, gid_t e, gid_t s);
	int (*clock_gettime)(clockid_t clock, timespec *at);
	void (*OUTBYTE)(uint16_t address, uint8_t value);
	uint8_t (*INBYTE)(uint16_t address);
	uint32_t (*COUNTDOWN)(uint32_t start);
};

extern Mocks mock;
void mockReset();
// The real readdir, under the name it has on this system (readdir64 on a 32-bit one built for large
// files), for a mock that passes it on.
dirent *realReaddir(DIR *dir);
// A directory list that breaks off, as readdir fails midway: once breakList(PATH, ERROR) is said,
// brokenReaddir (a mock of readdir) fails with ERROR for the directory at PATH, whatever name it was
// opened by, and reads every other one; ERROR 0 mends it.
void breakList(const char *path, int error);
dirent *brokenReaddir(DIR *dir);

// The real calls, for a mock that passes some of them on. Weak: in a program that does not divert
// a call, its __real_ name stays unresolved (null) and is never called.
extern "C" {
__attribute__((weak)) int __real_open(const char *path, int flags, ...);
__attribute__((weak)) int __real_openat(int dir, const char *path, int flags, ...);
__attribute__((weak)) int __real_close(int fd);
__attribute__((weak)) ssize_t __real_read(int fd, void *buffer, size_t size);
__attribute__((weak)) ssize_t __real_write(int fd, const void *buffer, size_t size);
__attribute__((weak)) int __real_fsync(int fd);
__attribute__((weak)) int __real_renameat(int fromDir, const char *from, int toDir, const char *to);
__attribute__((weak)) int __real_linkat(int fromDir, const char *from, int toDir, const char *to, int flags);
__attribute__((weak)) int __real_ioctl(int fd, unsigned long request, ...);
__attribute__((weak)) DIR *__real_opendir(const char *path);
__attribute__((weak)) dirent *__real_readdir(DIR *dir);
__attribute__((weak)) unsigned __real_alarm(unsigned seconds);
__attribute__((weak)) int __real_ioperm(unsigned long from, unsigned long count, int on);
__attribute__((weak)) int __real_setresuid(uid_t r, uid_t e, uid_t s);
__attribute__((weak)) int __real_setresgid(gid_t r, gid_t e, gid_t s);
__attribute__((weak)) int __real_clock_gettime(clockid_t clock, timespec *at);
__attribute__((weak)) void __real_OUTBYTE(uint16_t address, uint8_t value);
__attribute__((weak)) uint8_t __real_INBYTE(uint16_t address);
__attribute__((weak)) uint32_t __real_COUNTDOWN(uint32_t start);
}
