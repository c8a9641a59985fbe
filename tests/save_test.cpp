// SPDX-License-Identifier: GPL-2.0-or-later
// Saving ROM.BIN when the system calls behind it fail or a stop signal arrives: write, fsync,
// close and rename are mocked (wrap.h), so each failure runs the real code.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "dump.h"
#include "fakeport.h"
#include "image.h"
#include "port.h"
#include "rawfile.h"
#include "report.h"
#include "testutil.h"
#include "wrap.h"

namespace
{

// The dump the steps after the reads are handed.
DUMPED dumped;

// While armed, the calls on files (descriptors above 2) are logged, and the one named in
// failing fails with failErrno, or raises stopSignal instead.
bool armed;
std::string calls;
std::string failing;
int failErrno;
int stopSignal;

bool hit(const char *call, int fd)
{
	if (!armed || fd <= 2)
		return false;
	calls += std::string(calls.empty() ? "" : " ") + call;
	if (failing != call)
		return false;
	if (stopSignal != 0) {
		raise(stopSignal);
		return false;
	}
	errno = failErrno;
	return true;
}

ssize_t failingWrite(int fd, const void *buffer, size_t size)
{
	return hit("write", fd) ? -1 : __real_write(fd, buffer, size);
}

int failingFsync(int fd)
{
	return hit("fsync", fd) ? -1 : __real_fsync(fd);
}

int failingClose(int fd)
{
	// A failed close still releases the descriptor on Linux.
	if (hit("close", fd)) {
		__real_close(fd);
		errno = failErrno;
		return -1;
	}
	return __real_close(fd);
}

int failingRenameat(int fromDir, const char *from, int toDir, const char *to)
{
	return hit("rename", 3) ? -1 : __real_renameat(fromDir, from, toDir, to);
}

int failingLinkat(int fromDir, const char *from, int toDir, const char *to, int flags)
{
	return hit("linkat", 3) ? -1 : __real_linkat(fromDir, from, toDir, to, flags);
}

const std::vector<uint8_t> earlier = randomImage(61);

// Saves a fresh image over an earlier ROM.BIN with the given fault; returns what WRITEIMAGE
// returned and what it said on stderr.
std::pair<int, std::string> save(const std::string &call, int error, int signal = 0, bool capture = true)
{
	writeBytes("ROM.BIN", earlier);
	std::vector<uint8_t> image = randomImage(62);
	std::copy(image.begin(), image.end(), dumped.ROM);
	calls.clear();
	failing = call;
	failErrno = error;
	stopSignal = signal;
	if (capture)
		testing::internal::CaptureStderr();
	mock.write = failingWrite;
	mock.fsync = failingFsync;
	mock.close = failingClose;
	mock.renameat = failingRenameat;
	mock.linkat = failingLinkat;
	armed = true;
	int result = WRITEIMAGE(dumped).ROM;
	armed = false;
	mockReset();
	return {result, capture ? testing::internal::GetCapturedStderr() : ""};
}

TEST(Save, WritesSyncsClosesThenRenames)
{
	TempDir dir;
	auto [result, err] = save("", 0);
	EXPECT_EQ(result, 0);
	EXPECT_EQ(err, "");
	// The image reaches the disk before it has a name at all, then takes ROM.BIN's; then the
	// directory is synced.
	EXPECT_EQ(calls, "write fsync linkat close rename fsync close");
	EXPECT_EQ(readBytes("ROM.BIN"), randomImage(62));
	EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"ROM.BIN"}));
}

// Prepared before the dump, the image has no name in the directory: a signal that cannot be
// caught (SIGKILL), or a power cut, during the dump leaves nothing behind.
TEST(Save, ThePreparedImageHasNoNameUntilItIsWhole)
{
	TempDir dir;
	writeBytes("ROM.BIN", earlier);
	ASSERT_EQ(PREPAREIMAGE(), 0);
	EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"ROM.BIN"}));
	std::vector<uint8_t> image = randomImage(64);
	std::copy(image.begin(), image.end(), dumped.ROM);
	EXPECT_EQ(WRITEIMAGE(dumped).ROM, 0);
	EXPECT_EQ(readBytes("ROM.BIN"), image);
	EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"ROM.BIN"}));
}

int namelessError;
int noNamelessFiles(int dir, const char *path, int flags, mode_t mode)
{
	if ((flags & O_TMPFILE) == O_TMPFILE) {
		errno = namelessError;
		return -1;
	}
	return __real_openat(dir, path, flags, mode);
}

// A filesystem without O_TMPFILE gets a named temporary file beside ROM.BIN, with the mode a new
// file gets, and the save goes on as before: whichever way the kernel refuses it (a filesystem
// without it, a kernel older than it, which takes the flag for O_DIRECTORY, or one that says the
// flags are invalid).
TEST(Save, WhereNamelessFilesAreRefusedANamedOneIsUsed)
{
	for (int error : {EOPNOTSUPP, EISDIR, EINVAL}) {
		TempDir dir;
		writeBytes("ROM.BIN", earlier);
		mode_t before = umask(022);
		namelessError = error;
		mock.openat = noNamelessFiles;
		ASSERT_EQ(PREPAREIMAGE(), 0) << error;
		mockReset();
		umask(before);
		std::vector<std::string> names = listDir(dir.path());
		ASSERT_EQ(names.size(), 2u) << error;
		EXPECT_EQ(names[1].rfind("ROM.BIN.", 0), 0u) << names[1];
		struct stat st;
		ASSERT_EQ(stat(names[1].c_str(), &st), 0);
		EXPECT_EQ(st.st_mode & 0777, 0644u) << error;
		std::vector<uint8_t> image = randomImage(65);
		std::copy(image.begin(), image.end(), dumped.ROM);
		EXPECT_EQ(WRITEIMAGE(dumped).ROM, 0) << error;
		EXPECT_EQ(readBytes("ROM.BIN"), image) << error;
		EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"ROM.BIN"})) << error;
	}
}

// In a directory with a default ACL the kernel leaves the umask out of a new file's mode: the
// named temporary file is still made with 0666 less the umask, as a new file is elsewhere.
TEST(Save, TheNamedTemporaryFileInADirectoryWithADefaultAclHasANewFilesMode)
{
	TempDir dir;
	// The default ACL user::rw-, group::rw-, other::rw-, as the kernel stores it.
	struct Entry {
		uint16_t tag, perm;
		uint32_t id;
	};
	struct {
		uint32_t version = 2;
		Entry entries[3] = {{0x01, 6, ~0U}, {0x04, 6, ~0U}, {0x20, 6, ~0U}};
	} acl;
	if (setxattr(dir.path().c_str(), "system.posix_acl_default", &acl, sizeof acl, 0) != 0)
		GTEST_SKIP() << "the filesystem of " << dir.path() << " takes no ACL: " << std::strerror(errno);
	mode_t before = umask(022);
	namelessError = EOPNOTSUPP;
	mock.openat = noNamelessFiles;
	ASSERT_EQ(PREPAREIMAGE(), 0);
	mockReset();
	umask(before);
	std::vector<std::string> names = listDir(dir.path());
	ASSERT_EQ(names.size(), 1u);
	struct stat st;
	ASSERT_EQ(stat(names[0].c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 0777, 0644u);
	EXPECT_EQ(WRITEIMAGE(dumped).ROM, 0);
	ASSERT_EQ(stat("ROM.BIN", &st), 0);
	EXPECT_EQ(st.st_mode & 0777, 0644u);
}

struct FailureCase {
	const char *call;
	int error;
	const char *said;
};

TEST(Save, EachFailureKeepsTheEarlierImageAndLeavesNoTemporaryFile)
{
	const FailureCase cases[] = {
		{"write", ENOSPC, "cannot write the temporary file: No space left on device"},
		{"fsync", EIO, "cannot flush the temporary file to disk: Input/output error"},
		{"linkat", EMLINK, "cannot give the temporary file a name: Too many links"},
		{"close", EIO, "cannot close the temporary file: Input/output error"},
		{"rename", EXDEV, "cannot put the new image in place: Invalid cross-device link"},
	};
	for (const FailureCase &c : cases) {
		TempDir dir;
		auto [result, err] = save(c.call, c.error);
		EXPECT_EQ(result, c.error) << c.call;
		EXPECT_EQ(err, std::string("studio2dump: ROM.BIN not saved (any earlier ROM.BIN is kept as it was): ") +
				       c.said + "\n")
			<< c.call;
		EXPECT_EQ(readBytes("ROM.BIN"), earlier) << c.call;
		EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"ROM.BIN"})) << c.call;
	}
}

// The very last steps, with a .st2 image saved beside ROM.BIN: a ROM.BIN that cannot be named or
// put in place takes the .st2 image with it, so that the two never disagree, and the run fails.
TEST(Save, ARomBinLostAtTheLastStepTakesTheSt2ImageWithIt)
{
	const std::vector<uint8_t> earlierSt2 = randomImage(66, 1280);
	for (const char *call : {"linkat", "rename"}) {
		TempDir dir;
		writeBytes("ROM.BIN", earlier);
		writeBytes("out.st2", earlierSt2);
		ASSERT_EQ(PREPAREIMAGE("out.st2"), 0) << call;
		calls.clear();
		failing = call;
		failErrno = EIO;
		stopSignal = 0;
		mock.linkat = failingLinkat;
		mock.renameat = failingRenameat;
		armed = true;
		testing::internal::CaptureStderr();
		SAVED done = WRITEIMAGE(dumped, "out.st2", randomImage(67, 1280).data(), 1280);
		std::string err = testing::internal::GetCapturedStderr();
		armed = false;
		mockReset();
		EXPECT_EQ(done.ROM, EIO) << call;
		EXPECT_NE(done.ST2, 0) << call;
		EXPECT_NE(err.find("out.st2 not saved (any earlier out.st2 is kept as it was): it is saved only with "
				   "ROM.BIN, which was not\n"),
			  std::string::npos)
			<< call << ": " << err;
		EXPECT_EQ(readBytes("ROM.BIN"), earlier) << call;
		EXPECT_EQ(readBytes("out.st2"), earlierSt2) << call;
		EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"ROM.BIN", "out.st2"})) << call;
	}
}

// A whole run whose image cannot be put in place at the very end, after a good dump read once:
// status 1, ROM.BIN as it was, the .st2 image told once as not saved, the hashes said to be of a
// dump not saved, and no advice about an image that is not there. The cartridge answers bits of
// no pattern: no known ROM, nothing blank or faulty.
TEST(Save, AWholeRunWhoseImageCannotBePutInPlaceFails)
{
	for (const char *st2 : {static_cast<const char *>(nullptr), "out.st2"}) {
		std::string name = st2 != nullptr ? "with --st2" : "ROM.BIN alone";
		TempDir dir;
		writeBytes("ROM.BIN", earlier);
		fakeReset();
		unsigned seed = 12345;
		status = [&seed] {
			seed = seed * 1103515245 + 12345;
			return static_cast<uint8_t>((seed >> 16) & 1 ? DATAIN : 0);
		};
		ASSERT_EQ(PREPAREIMAGE(st2), 0) << name;
		failing = "rename";
		failErrno = EXDEV;
		mock.renameat = failingRenameat;
		armed = true;
		testing::internal::CaptureStdout();
		testing::internal::CaptureStderr();
		int result = DUMP(false, false, st2);
		std::string err = testing::internal::GetCapturedStderr();
		testing::internal::GetCapturedStdout();
		armed = false;
		mockReset();
		fakeReset();
		EXPECT_EQ(result, EXITFAILED) << name;
		EXPECT_EQ(readBytes("ROM.BIN"), earlier) << name;
		EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"ROM.BIN"})) << name;
		EXPECT_NE(err.find("ROM.BIN not saved (any earlier ROM.BIN is kept as it was): cannot put the new "
				   "image in place: Invalid cross-device link\n"),
			  std::string::npos)
			<< name << ": " << err;
		EXPECT_NE(err.find("the hashes below are of the dump just read, which was not saved: ROM.BIN holds "
				   "what it held before\n"),
			  std::string::npos)
			<< name << ": " << err;
		EXPECT_NE(err.find("cartridge: the image matches no known cartridge ROM\n"), std::string::npos)
			<< name << ": " << err;
		EXPECT_EQ(err.find("--verify"), std::string::npos)
			<< name << ": advice for an image not saved: " << err;
		size_t told = 0;
		for (size_t at = err.find("out.st2 not saved"); at != std::string::npos;
		     at = err.find("out.st2 not saved", at + 1))
			told++;
		EXPECT_EQ(told, st2 != nullptr ? 1u : 0u) << name << ": " << err;
		EXPECT_EQ(err.find("saved out.st2"), std::string::npos) << name << ": " << err;
	}
}

// A temporary name that another file has just taken (EEXIST) is no failed save: a fresh name is
// tried.
int takenOnce(int fromDir, const char *from, int toDir, const char *to, int flags)
{
	if (!armed) // once
		return __real_linkat(fromDir, from, toDir, to, flags);
	armed = false;
	errno = EEXIST;
	return -1;
}

TEST(Save, ATemporaryNameTakenIsTriedAfresh)
{
	TempDir dir;
	writeBytes("ROM.BIN", earlier);
	ASSERT_EQ(PREPAREIMAGE(), 0);
	std::vector<uint8_t> image = randomImage(68);
	std::copy(image.begin(), image.end(), dumped.ROM);
	mock.linkat = takenOnce;
	armed = true;
	testing::internal::CaptureStderr();
	int result = WRITEIMAGE(dumped).ROM;
	std::string err = testing::internal::GetCapturedStderr();
	bool tried = !armed;
	armed = false;
	mockReset();
	EXPECT_TRUE(tried) << "the save never named its file";
	EXPECT_EQ(result, 0) << err;
	EXPECT_EQ(err, "");
	EXPECT_EQ(readBytes("ROM.BIN"), image);
	EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"ROM.BIN"}));
}

// A reference that cannot be read is said once, and the run goes on to save.
TEST(Reference, AnUnreadableOneIsSaidOnce)
{
	TempDir dir;
	ASSERT_EQ(mkdir("TENNIS.BIN", 0755), 0);
	testing::internal::CaptureStdout();
	testing::internal::CaptureStderr();
	CHECKREFERENCE(dumped, false);
	std::string err = testing::internal::GetCapturedStderr();
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
	EXPECT_EQ(err, "studio2dump: the image was not compared with the reference: cannot read TENNIS.BIN: Is a "
		       "directory\n");
}

TEST(Save, AStopSignalWhileSyncingEndsTheProgramByThatSignalAndKeepsTheEarlierImage)
{
	for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
		TempDir dir;
		int status = inChild([signal] {
			struct rlimit none = {0, 0};
			setrlimit(RLIMIT_CORE, &none); // SIGQUIT leaves no core file
			// What it says goes to a file: the program ends before a capture could be read.
			dup2(open("said.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644), STDERR_FILENO);
			save("fsync", 0, signal, false);
			return 0; // only reached when the signal did not end the program
		});
		EXPECT_EQ(status, 128 + signal);
		EXPECT_EQ(readBytes("ROM.BIN"), earlier) << signal;
		EXPECT_EQ(saidByTheProgram(readText("said.txt")),
			  "studio2dump: ROM.BIN not saved (any earlier ROM.BIN is kept as it was): "
			  "stopped by a signal\n")
			<< signal;
		EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"ROM.BIN", "said.txt"})) << signal;
	}
}

// With a .st2 image beside it: a stop signal before the renames keeps both earlier files, each
// said; none can come between the two renames.
TEST(Save, AStopSignalKeepsBothEarlierFiles)
{
	TempDir dir;
	const std::vector<uint8_t> earlierSt2 = randomImage(69, 1280);
	int status = inChild([&earlierSt2] {
		dup2(open("said.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644), STDERR_FILENO);
		writeBytes("ROM.BIN", earlier);
		writeBytes("out.st2", earlierSt2);
		if (PREPAREIMAGE("out.st2") != 0)
			return 1;
		failing = "fsync";
		stopSignal = SIGTERM;
		mock.fsync = failingFsync;
		armed = true;
		WRITEIMAGE(dumped, "out.st2", randomImage(70, 1280).data(), 1280);
		return 0; // only reached when the signal did not end the program
	});
	EXPECT_EQ(status, 128 + SIGTERM);
	EXPECT_EQ(readBytes("ROM.BIN"), earlier);
	EXPECT_EQ(readBytes("out.st2"), earlierSt2);
	EXPECT_EQ(saidByTheProgram(readText("said.txt")),
		  "studio2dump: ROM.BIN not saved (any earlier ROM.BIN is kept as it was): stopped by a signal\n"
		  "studio2dump: out.st2 not saved (any earlier out.st2 is kept as it was): stopped by a signal\n");
	EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"ROM.BIN", "out.st2", "said.txt"}));
}

TEST(Save, AnIgnoredHangupDoesNotStopTheSave)
{
	TempDir dir;
	struct sigaction ignore = {}, before = {};
	ignore.sa_handler = SIG_IGN;
	sigaction(SIGHUP, &ignore, &before);
	auto [result, err] = save("fsync", 0, SIGHUP);
	sigaction(SIGHUP, &before, nullptr);
	EXPECT_EQ(result, 0) << err;
	EXPECT_EQ(readBytes("ROM.BIN"), randomImage(62));
	EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"ROM.BIN"}));
}

// A signal that interrupts a read or a write of an image file (EINTR) is no failure: the call is
// made again, and the whole file goes through, a few bytes at a time as the kernel may take them.
int interruptions;

ssize_t interruptedRead(int fd, void *buffer, size_t size)
{
	if (fd > 2 && interruptions++ % 2 == 0) {
		errno = EINTR;
		return -1;
	}
	return __real_read(fd, buffer, size < 100 ? size : 100);
}

ssize_t interruptedWrite(int fd, const void *buffer, size_t size)
{
	if (fd > 2 && interruptions++ % 2 == 0) {
		errno = EINTR;
		return -1;
	}
	return __real_write(fd, buffer, size < 100 ? size : 100);
}

TEST(RawFile, InterruptedReadsAndWritesAreMadeAgain)
{
	TempDir dir;
	std::vector<uint8_t> image = randomImage(63);
	writeBytes("in.bin", image);
	std::vector<uint8_t> read(1024);
	size_t got = 0;
	interruptions = 0;
	mock.read = interruptedRead;
	int readError = READRAW("in.bin", read.data(), read.size(), &got);
	mockReset();
	EXPECT_EQ(readError, 0);
	EXPECT_EQ(got, 1024u);
	EXPECT_EQ(read, image);

	int fd = open("out.bin", O_WRONLY | O_CREAT | O_TRUNC, 0644);
	ASSERT_GE(fd, 0);
	interruptions = 0;
	mock.write = interruptedWrite;
	int writeError = WRITERAW(fd, image.data(), image.size());
	mockReset();
	close(fd);
	EXPECT_EQ(writeError, 0);
	EXPECT_EQ(readBytes("out.bin"), image);
}

} // namespace
