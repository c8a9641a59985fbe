// SPDX-License-Identifier: GPL-2.0-or-later
// Who holds a device: a process with it open, a lock on it that /proc/locks shows, a UUCP lock
// file, each on a real terminal (a pseudo-terminal's node), held by a real process of its own.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "holder.h"
#include "testutil.h"
#include "wrap.h"

namespace
{

// A pseudo-terminal, its node's path and the descriptor of its other side, which keeps it there.
struct Terminal {
	int master = -1;
	std::string node;
	Terminal()
	{
		master = posix_openpt(O_RDWR | O_NOCTTY);
		if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0)
			node = ptsname(master);
	}
	~Terminal() { close(master); }
};

// A process that opens NODE, takes the lock LOCK on it (0: none), and waits to be ended; a UUCP
// lock file naming it is the caller's. Returns its pid, once it holds the device.
pid_t holder(const std::string &node, int lock)
{
	int ready[2];
	if (pipe(ready) != 0)
		return -1;
	pid_t pid = fork();
	if (pid == 0) {
		int fd = open(node.c_str(), O_RDWR | O_NOCTTY);
		if (fd < 0 || (lock != 0 && flock(fd, lock | LOCK_NB) != 0))
			_exit(1);
		char one = 1;
		if (write(ready[1], &one, 1) != 1)
			_exit(1);
		pause();
		_exit(0);
	}
	close(ready[1]);
	char one = 0;
	bool holds = read(ready[0], &one, 1) == 1;
	close(ready[0]);
	if (!holds && pid > 0) {
		waitpid(pid, nullptr, 0);
		return -1;
	}
	return pid;
}

void end(pid_t pid)
{
	kill(pid, SIGKILL);
	waitpid(pid, nullptr, 0);
}

// As /proc/PID/fd is to a user for another user's process: not theirs to look into.
DIR *othersProcesses(const char *path)
{
	std::string p = path;
	if (p.rfind("/proc/", 0) == 0 && p.size() > 3 && p.compare(p.size() - 3, 3, "/fd") == 0) {
		errno = EACCES;
		return nullptr;
	}
	return __real_opendir(path);
}

// The UUCP lock files, in a scratch directory in place of /run/lock and /var/lock.
std::string lockDir;
int lockFilesHere(const char *path, int flags, mode_t mode)
{
	std::string p = path;
	for (const std::string folder : {"/run/lock/", "/var/lock/"})
		if (p.rfind(folder, 0) == 0)
			return __real_open((lockDir + "/" + p.substr(folder.size())).c_str(), flags, mode);
	return __real_open(path, flags, mode);
}

TEST(Holder, AProcessThatHasTheTerminalOpenIsNamed)
{
	Terminal t;
	ASSERT_FALSE(t.node.empty());
	EXPECT_FALSE(HOLDEROF(t.node.c_str()).HELD) << "our own descriptor is no other holder";
	pid_t pid = holder(t.node, 0);
	ASSERT_GT(pid, 0);
	HOLDING h = HOLDEROF(t.node.c_str());
	EXPECT_TRUE(h.HELD);
	EXPECT_NE(std::string(h.WHO).find("(process " + std::to_string(pid) + ")"), std::string::npos) << h.WHO;
	end(pid);
	EXPECT_FALSE(HOLDEROF(t.node.c_str()).HELD);
	EXPECT_FALSE(HOLDEROF("/nonexistent/tty").HELD);
}

// Where the processes cannot be looked into, a lock still shows, whatever its kind, and so does
// a UUCP lock file of a live process; one whose process is gone holds nothing. Either way the
// holding says that some could not be seen.
TEST(Holder, ALockOrALockFileShowsWhereTheProcessCannotBeSeen)
{
	Terminal t;
	ASSERT_FALSE(t.node.empty());
	mock.opendir = othersProcesses;
	for (int lock : {LOCK_SH, LOCK_EX}) {
		pid_t pid = holder(t.node, lock);
		ASSERT_GT(pid, 0);
		HOLDING h = HOLDEROF(t.node.c_str());
		EXPECT_TRUE(h.HELD) << lock;
		EXPECT_TRUE(h.UNSEEN) << lock;
		EXPECT_NE(std::string(h.WHO).find("(process " + std::to_string(pid) + "), by its flock lock on it"),
			  std::string::npos)
			<< h.WHO;
		end(pid);
	}
	pid_t pid = holder(t.node, 0);
	ASSERT_GT(pid, 0);
	HOLDING h = HOLDEROF(t.node.c_str());
	EXPECT_FALSE(h.HELD) << "an open this user may not see, and no lock: " << h.WHO;
	EXPECT_TRUE(h.UNSEEN);

	TempDir dir;
	lockDir = dir.path();
	mock.open = lockFilesHere;
	std::string name = t.node.substr(t.node.rfind('/') + 1);
	std::string file = "LCK.." + name;
	char text[16];
	snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
	writeBytes(file, std::vector<uint8_t>(text, text + 11));
	h = HOLDEROF(t.node.c_str());
	EXPECT_TRUE(h.HELD);
	EXPECT_NE(std::string(h.WHO).find("(process " + std::to_string(pid) + "), by its lock file /run/lock/" + file),
		  std::string::npos)
		<< h.WHO;
	// The older form: the pid as a 4-byte number, read as one whatever its bytes look like: one
	// past any pid there can be whose first byte is '1' is no lock of process 1's.
	int32_t none = 0x7F000031;
	writeBytes(file, std::vector<uint8_t>(reinterpret_cast<uint8_t *>(&none),
					      reinterpret_cast<uint8_t *>(&none) + sizeof none));
	EXPECT_FALSE(HOLDEROF(t.node.c_str()).HELD) << HOLDEROF(t.node.c_str()).WHO;
	int32_t binary = pid;
	writeBytes(file, std::vector<uint8_t>(reinterpret_cast<uint8_t *>(&binary),
					      reinterpret_cast<uint8_t *>(&binary) + sizeof binary));
	EXPECT_TRUE(HOLDEROF(t.node.c_str()).HELD);
	end(pid);
	// Stale: its process gone.
	EXPECT_FALSE(HOLDEROF(t.node.c_str()).HELD);
	mockReset();
}

// A list that broke off is no proof that nobody holds the device: the holding says so.
TEST(Holder, AListThatBreaksOffIsNotTakenForItsEnd)
{
	Terminal t;
	ASSERT_FALSE(t.node.empty());
	pid_t pid = holder(t.node, 0);
	ASSERT_GT(pid, 0);
	mock.readdir = brokenReaddir;
	for (const std::string &list : {std::string("/proc"), "/proc/" + std::to_string(pid) + "/fd"}) {
		breakList(list.c_str(), EIO);
		HOLDING h = HOLDEROF(t.node.c_str());
		EXPECT_FALSE(h.HELD) << list << ": " << h.WHO;
		EXPECT_TRUE(h.UNSEEN) << list;
	}
	mockReset();
	end(pid);
}

} // namespace
