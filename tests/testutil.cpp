// SPDX-License-Identifier: GPL-2.0-or-later
// Test helpers: scratch directories, files, generated images, child processes, running
// executables, the line decoder and the trace reader.
#include "testutil.h"

#include <gtest/gtest.h>

#include "port.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <random>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

TempDir::TempDir(bool enter)
{
	const char *base = std::getenv("TMPDIR");
	std::string pattern = std::string(base && *base ? base : "/tmp") + "/studio2dump-test.XXXXXX";
	// mkdtemp writes the name it picks over the six X's, so it needs a writable buffer that ends
	// in a null character.
	std::vector<char> name(pattern.begin(), pattern.end());
	name.push_back('\0');
	if (mkdtemp(name.data()) == nullptr)
		throw std::runtime_error("mkdtemp failed");
	path_ = name.data();
	if (enter) {
		char cwd[PATH_MAX];
		if (getcwd(cwd, sizeof cwd) == nullptr || chdir(path_.c_str()) != 0)
			throw std::runtime_error("cannot enter the scratch directory");
		// Set only once the directory has been entered: an empty before_ tells the destructor that
		// there is nowhere to go back to.
		before_ = cwd;
	}
}

static int removeEntry(const char *path, const struct stat *, int type, struct FTW *)
{
	// A directory's own rights, so that it can be emptied; never through a symbolic link, whose
	// target (a test's link to /dev/null, say) is not the test's to change.
	if (type == FTW_DP)
		chmod(path, 0700);
	// A non-zero result ends the walk, so the first entry that cannot be removed leaves the rest
	// in place.
	return remove(path);
}

TempDir::~TempDir()
{
	// Go back before the directory is deleted. A failure is only reported, since a destructor that
	// throws would end the program.
	if (!before_.empty() && chdir(before_.c_str()) != 0)
		std::perror("chdir back");
	// Restore search rights first so that nothing inside is left behind.
	chmod(path_.c_str(), 0700);
	// FTW_DEPTH visits the contents before their directory, because remove takes only an empty
	// one; FTW_PHYS reports a symbolic link itself instead of walking through it. 16 limits the
	// directories held open at once.
	nftw(path_.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

bool exists(const std::string &path)
{
	struct stat st;
	// lstat looks at the link itself, so a symbolic link whose target is gone still counts as
	// existing.
	return lstat(path.c_str(), &st) == 0;
}

unsigned fileType(const std::string &path)
{
	struct stat st;
	return lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

bool makeSocket(const std::string &path)
{
	sockaddr_un at = {};
	at.sun_family = AF_UNIX;
	// The path must be shorter than sun_path: the byte after it stays zero from the initialisation
	// above and ends the string.
	if (path.size() >= sizeof at.sun_path)
		return false;
	std::copy(path.begin(), path.end(), at.sun_path);
	int fd = socket(AF_UNIX, SOCK_STREAM, 0);
	bool made = fd >= 0 && bind(fd, reinterpret_cast<sockaddr *>(&at), sizeof at) == 0;
	// Closing the descriptor does not remove the name that bind made, so the socket file stays for
	// the test.
	if (fd >= 0)
		close(fd);
	return made;
}

std::vector<uint8_t> readBytes(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	if (!in)
		throw std::runtime_error("cannot read " + path);
	return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string saidByTheProgram(const std::string &text)
{
	std::string kept;
	std::istringstream lines(text);
	// Each kept line gets a newline, so a last line that had none gains one.
	for (std::string line; std::getline(lines, line);)
		if (line.rfind("qemu: uncaught target signal ", 0) != 0)
			kept += line + "\n";
	return kept;
}

bool underEmulation()
{
#if defined(__arm__) || defined(__aarch64__)
	// The machine's own kernel runs x86 code: an ARM program here runs only through qemu.
	std::string machine;
	std::ifstream cpu("/proc/sys/kernel/arch");
	if (cpu >> machine)
		return machine.rfind("x86", 0) == 0;
	for (const char *entry : {"/proc/sys/fs/binfmt_misc/qemu-arm", "/proc/sys/fs/binfmt_misc/qemu-aarch64"}) {
		std::ifstream status(entry);
		std::string state;
		if (status >> state && state == "enabled")
			return true;
	}
#endif
	return false;
}

std::string readText(const std::string &path)
{
	std::vector<uint8_t> bytes = readBytes(path);
	return std::string(bytes.begin(), bytes.end());
}

void writeBytes(const std::string &path, const std::vector<uint8_t> &bytes)
{
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
	if (!out)
		throw std::runtime_error("cannot write " + path);
}

std::vector<std::string> listDir(const std::string &path)
{
	std::vector<std::string> names;
	// A directory that cannot be opened gives an empty list; only a read that fails later throws.
	DIR *dir = opendir(path.c_str());
	if (dir == nullptr)
		return names;
	// A read that fails is no end of the directory: a list cut short would pass for what is left.
	errno = 0;
	while (dirent *entry = readdir(dir)) {
		std::string name = entry->d_name;
		if (name != "." && name != "..")
			names.push_back(name);
		// readdir returns null both at the end and on failure, and only errno tells them apart.
		// Clear it again before each call, as the string work above may have set it.
		errno = 0;
	}
	// Saved first, because closedir may change errno.
	int error = errno;
	closedir(dir);
	if (error != 0)
		throw std::runtime_error("cannot read the directory " + path + ": " + std::strerror(error));
	// readdir promises no order; sorting lets a test compare the list with a fixed one.
	std::sort(names.begin(), names.end());
	return names;
}

std::vector<uint8_t> randomImage(unsigned seed, size_t size)
{
	std::mt19937 generator(seed);
	// The standard does not allow uniform_int_distribution over an 8-bit type, so int values are
	// drawn and narrowed.
	std::uniform_int_distribution<int> byte(0, 255);
	std::vector<uint8_t> image(size);
	for (uint8_t &b : image)
		b = static_cast<uint8_t>(byte(generator));
	return image;
}

std::vector<uint8_t> st2Image(const std::vector<std::pair<int, std::vector<uint8_t>>> &blocks)
{
	std::vector<uint8_t> image(256, 0);
	std::copy_n("RCA2", 4, image.begin());
	// The header counts as a block: two blocks give 3 here.
	image[4] = static_cast<uint8_t>(blocks.size() + 1);
	for (size_t i = 0; i < blocks.size(); i++) {
		// Block i has its page in byte 64 + i, so the 256-byte header has room for 192 pages. The
		// blocks are appended as given, without padding.
		image[64 + i] = static_cast<uint8_t>(blocks[i].first);
		image.insert(image.end(), blocks[i].second.begin(), blocks[i].second.end());
	}
	return image;
}

int inChild(const std::function<int()> &body, int timeoutSeconds)
{
	// Empty the stdio buffers before the fork, or text still waiting in them could be written by
	// parent and child both.
	std::fflush(nullptr);
	pid_t child = fork();
	if (child < 0)
		throw std::runtime_error("fork failed");
	// _exit runs no exit handlers and flushes no stdio buffers, so the copies of the test
	// program's state in the child are left alone. A body that prints through stdio has to flush
	// for itself.
	if (child == 0)
		_exit(body());
	int wstatus = 0;
	for (long waited = 0;; waited++) {
		// With a timeout the wait only polls and returns 0 while the child runs; without one it
		// blocks until the child ends.
		pid_t done = waitpid(child, &wstatus, timeoutSeconds > 0 ? WNOHANG : 0);
		if (done == child)
			break;
		if (done < 0 && errno != EINTR)
			throw std::runtime_error("waitpid failed");
		if (timeoutSeconds > 0 && done == 0) {
			// Each round sleeps 10 ms, so 100 rounds make about a second: a timeout of 2 kills the
			// child after some 200 rounds.
			if (waited >= timeoutSeconds * 100L) {
				kill(child, SIGKILL);
				// Collect the killed child too, so that no zombie is left behind.
				waitpid(child, &wstatus, 0);
				return -1;
			}
			usleep(10000);
		}
	}
	// A child ended by SIGKILL from elsewhere gives 128 + 9 = 137, which differs from the -1 of a
	// timeout.
	return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

bool intoFiles(const std::string &out, const std::string &err, const std::string &dir)
{
	// Both files are opened before chdir, so relative names are taken from the directory the child
	// started in, not from DIR.
	int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
	int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
	if (outFd < 0 || errFd < 0 || dup2(outFd, 1) < 0 || dup2(errFd, 2) < 0 || chdir(dir.c_str()) != 0)
		return false;
	close(outFd);
	close(errFd);
	return true;
}

Result run(const std::string &program, const std::vector<std::string> &args, const std::string &dir,
	   const std::function<void()> &setup)
{
	// The captured output goes to a scratch directory of its own, so it never shows up among the
	// files the program leaves in dir. The caller's working directory stays as it is.
	TempDir capture(false);
	std::string outPath = capture.file("stdout"), errPath = capture.file("stderr");
	Result result;
	result.status = inChild([&]() -> int {
		int in = open("/dev/null", O_RDONLY);
		int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
		int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
		// 126 means that the child could not be prepared, 127 below that the program could not be
		// started; a program that exits with either status itself looks the same.
		if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
		    chdir(dir.c_str()) != 0)
			return 126;
		// Runs after the redirection and chdir, so whatever it writes to descriptors 1 and 2 is
		// captured as well.
		if (setup)
			setup();
		std::vector<char *> argv;
		argv.push_back(const_cast<char *>(program.c_str()));
		for (const std::string &a : args)
			argv.push_back(const_cast<char *>(a.c_str()));
		// execv finds the end of the arguments by this null pointer. The others point into program
		// and args, which outlive the call.
		argv.push_back(nullptr);
		execv(program.c_str(), argv.data());
		return 127;
	});
	result.out = readText(outPath);
	result.err = readText(errPath);
	return result;
}

Decoded decodeLines(const std::vector<LineState> &states, uint8_t before)
{
	Decoded decoded;
	LineState last = {before, 0};
	unsigned shift = 0, high = 0, address = 0;
	// bits is -1 until the first load, so data clocks before it are ignored; from 0 to 8 it counts
	// the bits of the current byte.
	int bits = -1, byte = 0;
	for (const LineState &now : states) {
		auto rose = [&](uint8_t mask) { return !(last.lines & mask) && (now.lines & mask); };
		if (rose(ADDRCLOCK)) {
			decoded.bits.push_back(now.lines & ADDRDATA);
			// The masked value is shifted in as it is, which takes ADDRDATA to be the lowest bit.
			// Only the last eight bits stay: clocking in 0x04, latching it, then clocking in 0x23
			// leaves high = 0x04 and shift = 0x23, address 0x0423.
			shift = (shift << 1 | (now.lines & ADDRDATA)) & 0xFF;
		}
		if (rose(HIGHLATCH))
			high = shift;
		if ((last.lines & DATALOAD) && !(now.lines & DATALOAD)) {
			// A new load starts a new byte; a read with fewer than eight clocks before it is
			// dropped and never reaches reads.
			address = high << 8 | shift;
			bits = 0;
			byte = 0;
		}
		if (rose(DATACLOCK) && bits >= 0 && bits < 8) {
			// Takes DATAIN from the state before the clock rose, since the edge itself may bring
			// up the next bit. The first bit is the highest: 1,0,1,0,0,1,0,1 gives 0xA5.
			byte = byte << 1 | last.datain;
			if (++bits == 8)
				decoded.reads.push_back({address, byte});
		}
		last = now;
	}
	return decoded;
}

std::string dumpOutput(bool match, std::string settings)
{
	// The settings lines as this program's settings (the build's, or a test's own) print them.
	if (settings.empty()) {
		char parallel[80];
		std::snprintf(parallel, sizeof parallel, "Delay factor = %ld\nPort Address = %03x\n",
			      static_cast<long>(DELAYTIME), static_cast<unsigned>(PORT));
		settings = parallel;
	}
	std::string text = "RCA Studio II Cartridge Dumper - dumps the ROM of an RCA Studio II cartridge\n"
			   "studio2dump, by the studio2dump contributors\n" +
			   settings;
	// Eight lines, one for each 0x80 bytes of the 1024 from 0x0400; the address shown is the one
	// after the block just read.
	for (int address = 0x0480; address <= 0x0800; address += 0x80) {
		char line[40];
		std::snprintf(line, sizeof line, "ROM Reading reached $%04x.\n", address);
		text += line;
	}
	text += "Complete.\n";
	if (match)
		text += "Image Matches TENNIS Rom.\n";
	return text;
}

std::string notices(const std::string &err)
{
	std::istringstream in(err);
	std::string line, kept;
	while (std::getline(in, line))
		if (line.find(": CRC32 of ") == std::string::npos && line.find(": SHA-1 of ") == std::string::npos &&
		    line.find(": cartridge: ") == std::string::npos && line.find(": reference: ") == std::string::npos)
			kept += line + "\n";
	return kept;
}

VcdTrace parseTrace(const std::string &text)
{
	VcdTrace t;
	std::istringstream in(text);
	std::string word;
	bool definitions = true, dumpvars = false;
	while (in >> word) {
		if (definitions) {
			if (word == "$timescale") {
				std::string unit;
				while (in >> unit && unit != "$end")
					t.timescale += (t.timescale.empty() ? "" : " ") + unit;
			} else if (word == "$var") {
				std::string type, width, id, name, end;
				in >> type >> width >> id >> name >> end;
				// EXPECT and not ASSERT: a fatal assertion returns without a value, which a
				// function with a result cannot do.
				EXPECT_EQ(type, "wire");
				EXPECT_EQ(width, "1");
				EXPECT_EQ(id.size(), 1u);
				EXPECT_EQ(end, "$end");
				t.names[id[0]] = name;
			} else if (word == "$enddefinitions") {
				in >> word;
				EXPECT_EQ(word, "$end");
				definitions = false;
			}
			continue;
		}
		if (word == "$dumpvars") {
			dumpvars = true;
		} else if (word == "$end") {
			dumpvars = false;
		} else if (word[0] == '#') {
			uint64_t time = std::stoull(word.substr(1));
			if (!t.steps.empty()) {
				EXPECT_GT(time, t.steps.back().first) << "times must rise";
			}
			// Every stamp opens a step, even when no change follows, so traceStates gives one
			// state per stamp.
			t.steps.push_back({time, {}});
		} else {
			// A change is a digit with the identifier right behind it: 1 and then the character
			// that $var gave the line.
			EXPECT_EQ(word.size(), 2u) << word;
			EXPECT_TRUE(word[0] == '0' || word[0] == '1') << word;
			EXPECT_EQ(t.names.count(word[1]), 1u) << word;
			const std::string &name = t.names[word[1]];
			if (dumpvars)
				t.initial[name] = word[0] - '0';
			else if (!t.steps.empty())
				t.steps.back().second[name] = word[0] - '0';
		}
	}
	return t;
}

std::vector<LineState> traceStates(const VcdTrace &t)
{
	// Starts from the $dumpvars values and carries each line forward, as a step names only the
	// lines that changed.
	std::map<std::string, int> line = t.initial;
	std::vector<LineState> list;
	for (const auto &[time, changes] : t.steps) {
		for (const auto &[name, value] : changes) {
			EXPECT_NE(line[name], value) << name << " at " << time << ": only changes are written";
			line[name] = value;
		}
		LineState now = {0, line["DATAIN"]};
		// Bit n of the register is the line LINENAMES[n]. The last of the LINECOUNT names is left
		// out of the register.
		for (int bit = 0; bit < LINECOUNT - 1; bit++)
			if (line[LINENAMES[bit]])
				now.lines = static_cast<uint8_t>(now.lines | 1 << bit);
		list.push_back(now);
	}
	return list;
}

void expectWholeDump(const WholeDump &run, const std::vector<uint8_t> &cartridge, bool matches,
		     const std::string &settings, std::vector<std::string> files, const std::string &context)
{
	EXPECT_EQ(run.status, 0) << context << "\n" << run.err;
	EXPECT_EQ(run.image, cartridge) << context << ": ROM.BIN is not the cartridge";
	EXPECT_EQ(run.violations, 0u) << context << ": the run broke a rule of the adapter";
	EXPECT_EQ(run.out, dumpOutput(matches, settings)) << context;
	// Sorted copies, so the order of either list does not matter, but a missing, extra or repeated
	// name does.
	std::vector<std::string> left = run.files;
	std::sort(left.begin(), left.end());
	std::sort(files.begin(), files.end());
	EXPECT_EQ(left, files) << context << ": the files left";
}
