// Test helpers: a scratch directory to run in, whole-file reads and writes, generated
// cartridge images, and running a built executable as a user would.
#pragma once

#include <cstdint>
#include <functional>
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
std::vector<uint8_t> readBytes(const std::string &path);
std::string readText(const std::string &path);
void writeBytes(const std::string &path, const std::vector<uint8_t> &bytes);
std::vector<std::string> listDir(const std::string &path);

// A random cartridge image of the given size; the same seed gives the same image.
std::vector<uint8_t> randomImage(unsigned seed, size_t size = 1024);

struct Result {
	int status; // exit status, or 128 + signal
	std::string out;
	std::string err;
};

// Runs the executable with the arguments in directory dir, with stdin from /dev/null;
// setup, if given, runs in the child just before the program starts (limits, umask).
Result run(const std::string &program, const std::vector<std::string> &args, const std::string &dir,
	   const std::function<void()> &setup = {});

// What a complete run prints on stdout with the default settings, with or without the match line.
std::string dumpOutput(bool match);
// Stderr without the two lines of the hash report that ends every dump.
std::string notices(const std::string &err);
