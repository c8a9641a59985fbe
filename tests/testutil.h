// SPDX-License-Identifier: GPL-2.0-or-later
// Test helpers: a scratch directory to run in, whole-file reads and writes, generated
// cartridge images, child processes, running a built executable as a user would, and reading
// the adapter's lines (and traces of them) back into addresses and bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Makes a fresh directory under the system's temporary directory and, with enter, works in it;
// removes it again, with everything in it, when the test is done.
class TempDir
{
public:
	explicit TempDir(bool enter = true);
	~TempDir();
	TempDir(const TempDir &) = delete;
	TempDir &operator=(const TempDir &) = delete;
	const std::string &path() const { return path_; }
	std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
	std::string path_;
	std::string before_;
};

bool exists(const std::string &path);
// What PATH itself is (S_IFREG, S_IFIFO...: its st_mode & S_IFMT, links not followed); 0 when absent.
unsigned fileType(const std::string &path);
// Makes a Unix socket at PATH, bound and left with no listener; false when it cannot.
bool makeSocket(const std::string &path);
std::vector<uint8_t> readBytes(const std::string &path);
std::string readText(const std::string &path);
void writeBytes(const std::string &path, const std::vector<uint8_t> &bytes);
std::vector<std::string> listDir(const std::string &path);

// A random cartridge image of the given size; the same seed gives the same image.
std::vector<uint8_t> randomImage(unsigned seed, size_t size = 1024);
// A .st2 cartridge image of 256-byte blocks, each with the page it loads at: the header ("RCA2",
// the count of blocks with itself, each block's page at byte 64), then the blocks.
std::vector<uint8_t> st2Image(const std::vector<std::pair<int, std::vector<uint8_t>>> &blocks);

// Runs body in a child process and waits for it: its return value is the exit status. Returns
// the exit status, 128 + the signal that ended it, or -1 when it outlived timeoutSeconds (it is
// then killed); 0 seconds waits for ever.
int inChild(const std::function<int()> &body, int timeoutSeconds = 0);

// In a child about to run the tool: stdout into the file OUT, stderr into ERR, and DIR entered;
// false when any of it fails.
bool intoFiles(const std::string &out, const std::string &err, const std::string &dir);

// What a program wrote on stderr, less the line qemu-user adds about a signal that ended the
// program it runs (an ARM build's tests under emulation): that one is the emulator's, never the
// program's, and on real hardware there is none to leave out.
std::string saidByTheProgram(const std::string &text);
// True when these tests run under qemu-user (an ARM build on an x86 machine, through binfmt_misc):
// what qemu does not pass on (a terminal's speed above 460800 baud) cannot be seen there.
bool underEmulation();

struct Result {
	int status; // exit status, or 128 + signal
	std::string out;
	std::string err;
};

// Runs the executable with the arguments in directory dir, with stdin from /dev/null;
// setup, if given, runs in the child just before the program starts (limits, umask).
Result run(const std::string &program, const std::vector<std::string> &args, const std::string &dir,
	   const std::function<void()> &setup = {});

// The lines as the adapter sees them after one port access: the data register, and DATAIN.
struct LineState {
	uint8_t lines;
	int datain;
};

// What the adapter makes of a line sequence, decoded here from the line map alone: ADDRDATA at
// each rising ADDRCLOCK, the high byte latched by HIGHLATCH, a byte loaded by DATALOAD falling,
// and DATAIN as it stood before each rising DATACLOCK.
struct Decoded {
	std::vector<int> bits;                       // every address bit clocked in, in order
	std::vector<std::pair<unsigned, int>> reads; // address and byte of each read seen whole
};
Decoded decodeLines(const std::vector<LineState> &states, uint8_t before);

// A Value Change Dump of the adapter's lines, as the simulator's trace writes it (src/adapter/vcd.cpp).
struct VcdTrace {
	std::string timescale;
	std::map<char, std::string> names;                                  // identifier -> line name
	std::map<std::string, int> initial;                                 // line name -> value under $dumpvars
	std::vector<std::pair<uint64_t, std::map<std::string, int>>> steps; // time -> changes
};
// Reads a trace, failing the test on anything malformed.
VcdTrace parseTrace(const std::string &text);
// The trace's lines after each stamp, as the line map packs them (DATAIN apart).
std::vector<LineState> traceStates(const VcdTrace &t);

// What a complete run prints on stdout with this program's settings, with or without the match line;
// SETTINGS, when given, are the settings lines of another back end.
std::string dumpOutput(bool match, std::string settings = "");
// The contract every back end's whole dump is held to, as flashrom holds every programmer to one
// lifecycle: status 0, ROM.BIN the cartridge byte for byte, no rule of the adapter broken, stdout
// the run exactly as this back end's settings make it (with the match line or without), and
// nothing in the directory but the files named (no temporary image left). Each back end's test
// runs it on its own whole dump, and keeps its own rows besides.
struct WholeDump {
	int status;
	std::string out, err;
	unsigned long violations;       // rules of the adapter the run broke, as its model counts them
	std::vector<uint8_t> image;     // ROM.BIN as the run left it
	std::vector<std::string> files; // the directory as the run left it
};
void expectWholeDump(const WholeDump &run, const std::vector<uint8_t> &cartridge, bool matches,
		     const std::string &settings, std::vector<std::string> files, const std::string &context = "");

// Stderr without the lines of the report that ends every dump (the hashes, the cartridge, what the
// reference is and where it differs).
std::string notices(const std::string &err);
