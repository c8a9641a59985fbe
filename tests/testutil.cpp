// Test helpers: scratch directories, files, generated images and running executables.
#include "testutil.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <random>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

TempDir::TempDir(bool enter)
{
	const char *base = std::getenv("TMPDIR");
	std::string pattern = std::string(base && *base ? base : "/tmp") + "/studio2dump-test.XXXXXX";
	std::vector<char> name(pattern.begin(), pattern.end());
	name.push_back('\0');
	if (mkdtemp(name.data()) == nullptr)
		throw std::runtime_error("mkdtemp failed");
	path_ = name.data();
	if (enter) {
		char cwd[PATH_MAX];
		if (getcwd(cwd, sizeof cwd) == nullptr || chdir(path_.c_str()) != 0)
			throw std::runtime_error("cannot enter the scratch directory");
		before_ = cwd;
	}
}

static int removeEntry(const char *path, const struct stat *, int, struct FTW *)
{
	chmod(path, 0700);
	return remove(path);
}

TempDir::~TempDir()
{
	if (!before_.empty() && chdir(before_.c_str()) != 0)
		std::perror("chdir back");
	// Restore search rights first so that nothing inside is left behind.
	chmod(path_.c_str(), 0700);
	nftw(path_.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

bool exists(const std::string &path)
{
	struct stat st;
	return lstat(path.c_str(), &st) == 0;
}

std::vector<uint8_t> readBytes(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	if (!in)
		throw std::runtime_error("cannot read " + path);
	return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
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
	DIR *dir = opendir(path.c_str());
	if (dir == nullptr)
		return names;
	while (dirent *entry = readdir(dir)) {
		std::string name = entry->d_name;
		if (name != "." && name != "..")
			names.push_back(name);
	}
	closedir(dir);
	std::sort(names.begin(), names.end());
	return names;
}

std::vector<uint8_t> randomImage(unsigned seed, size_t size)
{
	std::mt19937 generator(seed);
	std::uniform_int_distribution<int> byte(0, 255);
	std::vector<uint8_t> image(size);
	for (uint8_t &b : image)
		b = static_cast<uint8_t>(byte(generator));
	return image;
}

Result run(const std::string &program, const std::vector<std::string> &args, const std::string &dir,
	   const std::function<void()> &setup)
{
	TempDir capture(false);
	std::string outPath = capture.file("stdout"), errPath = capture.file("stderr");
	pid_t child = fork();
	if (child < 0)
		throw std::runtime_error("fork failed");
	if (child == 0) {
		int in = open("/dev/null", O_RDONLY);
		int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
		int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
		if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
		    chdir(dir.c_str()) != 0)
			_exit(126);
		if (setup)
			setup();
		std::vector<char *> argv;
		argv.push_back(const_cast<char *>(program.c_str()));
		for (const std::string &a : args)
			argv.push_back(const_cast<char *>(a.c_str()));
		argv.push_back(nullptr);
		execv(program.c_str(), argv.data());
		_exit(127);
	}
	int wstatus = 0;
	while (waitpid(child, &wstatus, 0) < 0 && errno == EINTR) {
	}
	Result result;
	result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
	result.out = readText(outPath);
	result.err = readText(errPath);
	return result;
}

std::string dumpOutput(bool match)
{
	std::string text = "RCA Studio II Cartridge Dumper - dumps the ROM of an RCA Studio II cartridge\n"
			   "studio2dump, by the studio2dump contributors\n"
			   "Delay factor = 5000\n"
			   "Port Address = 378\n";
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
		if (line.find(": hashes: CRC32 ") == std::string::npos &&
		    line.find(": cartridge: ") == std::string::npos)
			kept += line + "\n";
	return kept;
}
