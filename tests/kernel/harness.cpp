// SPDX-License-Identifier: GPL-2.0-or-later
// studio2dump on the real Linux stacks, the harness: the distribution kernel boots in QEMU (TCG)
// from an initramfs made here of busybox, its own modules and the built binaries, and runs a
// machine's table of cases; on the parallel-port machines the emulated port hands every register
// access to the simulated adapter in adaptershim.cpp, on the USB machine the boards are emulated
// in the guest (ftdiemu.cpp). Each case's output, status and ROM.BIN come back on the guest's
// console, and the adapter's verdict on each run on QEMU's stderr or the emulator's account.
#include <gtest/gtest.h>

#include <iterator>

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "gpiorelay/relay.h"
#include "harness.h"
#ifdef FTDI_PATH
#include "chipsettings.h"
#endif

std::string newestKernel(std::vector<std::string> names)
{
	std::sort(names.begin(), names.end(),
		  [](const std::string &a, const std::string &b) { return strverscmp(a.c_str(), b.c_str()) < 0; });
	return names.back();
}

std::string unpackedKernel(const std::string &bzImage, const std::string &config)
{
	if (run("/bin/sh", {"-c", "grep -q '^CONFIG_PVH=y' \"$1\" && command -v xz", "sh", config}, "/").status != 0)
		return bzImage;
	std::string unpacked = std::string(KERNEL_CACHE) + "/" + bzImage.substr(bzImage.rfind('/') + 1) + ".elf";
	if (exists(unpacked))
		return unpacked;
	// The xz stream starts at its magic; what follows it in the file is not xz's, so xz's status
	// says nothing: the result is judged by its ELF header.
	run("/bin/sh",
	    {"-c",
	     "mkdir -p \"$(dirname \"$2\")\" && offset=$(LC_ALL=C grep -abo \"$(printf '\\3757zXZ')\" \"$1\" | "
	     "head -n 1 | cut -d: -f1) && [ -n \"$offset\" ] && "
	     "tail -c +$((offset + 1)) \"$1\" | xz -dcq > \"$2.$$\" 2>/dev/null; "
	     "[ \"$(head -c 4 \"$2.$$\" | od -An -tx1 | tr -d ' ')\" = 7f454c46 ] && mv \"$2.$$\" \"$2\"; "
	     "rm -f \"$2.$$\"",
	     "sh", bzImage, unpacked},
	    "/");
	return exists(unpacked) ? unpacked : bzImage;
}

Host findHost()
{
	Host h;
#if !defined(__x86_64__)
	// The guest is Debian's x86-64 kernel, which runs this build's programs only where they are
	// x86-64 ones too (a Raspberry Pi's build cannot be its userland).
	h.why = "the guest boots Debian's x86-64 kernel, and this build's programs are not x86-64 ones";
	return h;
#endif
	if (access(h.qemu.c_str(), X_OK) != 0)
		h.why = "no " + h.qemu + " (package qemu-system-x86)";
	else if (run("/bin/sh", {"-c", "ldd " + h.busybox + " 2>&1 | grep -q 'not a dynamic'"}, "/").status != 0)
		h.why = "no static " + h.busybox + " (package busybox-static)";
	std::vector<std::string> kernels;
	for (const std::string &name : listDir("/boot"))
		if (name.rfind("vmlinuz-", 0) == 0 &&
		    exists("/lib/modules/" + name.substr(8) + "/kernel/drivers/parport"))
			kernels.push_back(name);
	if (h.why.empty() && kernels.empty())
		h.why = "no kernel with parport modules in /boot (package linux-image-amd64)";
	if (!h.why.empty())
		return h;
	std::string newest = newestKernel(kernels);
	h.kernel = "/boot/" + newest;
	h.modules = "/lib/modules/" + newest.substr(8) + "/kernel/drivers/";
	if (access(h.kernel.c_str(), R_OK) != 0)
		h.why = "cannot read " + h.kernel + " (run as root)";
	else
		h.kernel = unpackedKernel(h.kernel, "/boot/config-" + newest.substr(8));
	return h;
}

std::string hex(long value)
{
	char text[16];
	std::snprintf(text, sizeof text, "0x%03lx", value);
	return text;
}

std::string parportPc(long port)
{
	return port == 0x378 || port == 0x278 || port == 0x3BC ? "parport_pc" : "parport_pc io=" + hex(port);
}

extern const std::vector<uint8_t> cartridge;
const std::vector<uint8_t> cartridge = randomImage(101);
extern const std::vector<uint8_t> earlier;
const std::vector<uint8_t> earlier = randomImage(102);

// Copies a file into the initramfs tree at the same path, or at to. A caller checks for a fatal
// failure (ASSERT_NO_FATAL_FAILURE), so that a boot stops at the first file it lacks.
void copyIn(const std::string &tree, const std::string &from, std::string to = "")
{
	if (to.empty())
		to = from;
	Result r = run("/bin/sh",
		       {"-c", "mkdir -p \"$(dirname \"$1$3\")\" && cp -L \"$2\" \"$1$3\"", "sh", tree, from, to}, "/");
	ASSERT_EQ(r.status, 0) << from << ": " << r.err;
}

// Copies the kernel module at PATH (without its ending) to TO, unpacked: a distribution may ship
// its modules as .ko, .ko.xz or .ko.zst, and the guest's insmod takes them plain.
void copyModule(const std::string &path, const std::string &to)
{
	std::string unpack;
	if (exists(path + ".ko"))
		unpack = "cat \"$1.ko\"";
	else if (exists(path + ".ko.xz"))
		unpack = "/bin/busybox unxz -c \"$1.ko.xz\"";
	else if (exists(path + ".ko.zst"))
		unpack = "zstd -dcq \"$1.ko.zst\"";
	ASSERT_FALSE(unpack.empty()) << "no module " << path << ".ko, .ko.xz or .ko.zst";
	Result r = run("/bin/sh", {"-c", "mkdir -p \"$(dirname \"$2\")\" && " + unpack + " > \"$2\"", "sh", path, to},
		       "/");
	ASSERT_EQ(r.status, 0) << path << ": " << r.err;
}

// Where two images first differ, as a cartridge address: a mismatch names the byte to look at.
std::string difference(const std::vector<uint8_t> &got, const std::vector<uint8_t> &expected)
{
	if (got.size() != expected.size())
		return "ROM.BIN holds " + std::to_string(got.size()) + " bytes, not " + std::to_string(expected.size());
	size_t differing = 0, first = got.size();
	for (size_t k = 0; k < got.size(); k++)
		if (got[k] != expected[k] && differing++ == 0)
			first = k;
	if (differing == 0)
		return "";
	char text[120];
	std::snprintf(text, sizeof text, "%zu bytes differ, the first at $%04zx: 0x%02x, not 0x%02x", differing,
		      ROMBASE + first, got[first], expected[first]);
	return text;
}

// The shared libraries a binary loads, as ldd names them.
std::vector<std::string> libraries(const std::string &binary)
{
	// Lines such as "libz.so.1 => /lib/x86_64-linux-gnu/libz.so.1 (0x...)": the path before " (0x".
	Result r = run("/usr/bin/ldd", {binary}, "/");
	std::vector<std::string> found;
	std::istringstream lines(r.out);
	for (std::string line; std::getline(lines, line);) {
		size_t end = line.find(" (0x"), start = line.find('/');
		if (end != std::string::npos && start < end)
			found.push_back(line.substr(start, end - start));
	}
	return found;
}

// What an installed udev rule sets for a node: KEY="VALUE" out of the rule file.
[[maybe_unused]] std::string ruleValue(const std::string &path, const std::string &key)
{
	std::string rule = readText(path);
	size_t at = rule.find(", " + key + "=\"");
	if (at == std::string::npos)
		return "";
	at += key.size() + 4;
	return rule.substr(at, rule.find('"', at) - at);
}

// The guest's shell helpers for the USB cases: plug PORT SERIAL [CHIP|FAULT]... (an emulated FT232R,
// or what ftdiemu is asked to be, on vhci port PORT, waiting until its node is there or the
// emulator has ended; the count only bounds a guest that never sees either), unplug PORT (and
// wait for the emulator's account),
// unplugged PORT (only the wait), node SERIAL (the board's device node), permit (the node as
// the installed udev rule leaves it), and holdtty (a cat of root's on the serial port ftdi_sio made
// of port 0's board: its name in TTY, the cat in CAT, once the cat has it open).
std::string usbFunctions()
{
	std::string group, mode;
#ifdef FTDI_PATH
	group = ruleValue(rulePath, "GROUP");
	mode = ruleValue(rulePath, "MODE");
#endif
	return "VHCI=/sys/devices/platform/vhci_hcd.0\n"
	       "node() { for d in /sys/bus/usb/devices/*; do [ \"$(cat $d/serial 2>/dev/null)\" = \"$1\" ] && "
	       "printf '/dev/bus/usb/%03d/%03d\\n' $(cat $d/busnum) $(cat $d/devnum) && return 0; done; return 1; }\n"
	       // vhci_hcd's port P is port P + 1 of bus 1's root hub: USB port path 1-(P + 1).
	       "at() { d=/sys/bus/usb/devices/1-$(($1 + 1)); [ -e $d/devnum ] && "
	       "printf '/dev/bus/usb/%03d/%03d\\n' $(cat $d/busnum) $(cat $d/devnum); }\n"
	       "plug() { p=$1 s=$2; shift 2; ftdiemu $p $s /cart/cart.bin \"$@\" 2>> /tmp/emu.log & eval EMU$p=$!\n"
	       "  for i in $(seq 2400); do n=$(at $p) && [ -e \"$n\" ] && return 0\n"
	       "    eval kill -0 \\$EMU$p 2>/dev/null || break; sleep 0.05; done\n"
	       "  echo \"board $s did not show\" >&2; return 1; }\n"
	       "unplugged() { eval wait \\$EMU$1; }\n"
	       "unplug() { echo $1 > $VHCI/detach; unplugged $1; }\n"
	       "holdtty() { for i in $(seq 2400); do TTY=$(ls /sys/bus/usb/devices/1-1:1.0 2>/dev/null | grep -m1 "
	       "'^ttyUSB') && [ -e /dev/$TTY ] && break; sleep 0.05; done\n"
	       "  cat /dev/$TTY > /dev/null & CAT=$!\n"
	       "  for i in $(seq 2400); do ls -l /proc/$CAT/fd 2>/dev/null | grep -q \"/dev/$TTY\" && return 0\n"
	       "    kill -0 $CAT 2>/dev/null || break; sleep 0.05; done\n"
	       "  echo \"cat did not open /dev/$TTY\" >&2; return 1; }\n"
	       "permit() { for d in /sys/bus/usb/devices/*; do\n"
	       "  case \"$(cat $d/idVendor 2>/dev/null):$(cat $d/idProduct 2>/dev/null)\" in "
	       "0403:6001|0403:0000|0403:6010|0403:6011|0403:6014|0403:6015) ;; "
	       "*) "
	       "continue;; esac\n"
	       "  n=$(printf '/dev/bus/usb/%03d/%03d' $(cat $d/busnum) $(cat $d/devnum))\n"
	       "  chgrp " +
	       group + " $n && chmod " + mode + " $n; done; }\n";
}

// The guest's shell helpers for the GPIO cases: relay [FAULT]... (the model behind the test
// module's chip, wired as gpioWiring says, waiting until the chip is there or the model has ended),
// unrelay (the model ended, and the chip with it), and permit (the chip's node as the installed
// udev rule leaves it).
std::string gpioFunctions()
{
#ifndef GPIO_PATH
	return ""; // no studio2dump-gpio is built, and no GPIO row runs
#else
	std::string group = ruleValue(GPIORULE_PATH, "GROUP"), mode = ruleValue(GPIORULE_PATH, "MODE");
	std::string wiring;
	for (int line : gpioWiring)
		wiring += (wiring.empty() ? "" : ",") + std::to_string(line);
	return "relay() { gpiomodel /cart/cart.bin " + std::to_string(GUESTPAUSE) + " " + wiring +
	       " \"$@\" 2>> /tmp/emu.log & MODEL=$!\n"
	       "  for i in $(seq 2400); do [ -e /dev/gpiochip0 ] && return 0\n"
	       "    kill -0 $MODEL 2>/dev/null || break; sleep 0.05; done\n"
	       "  echo 'the chip did not show' >&2; return 1; }\n"
	       "unrelay() { kill $MODEL 2>/dev/null; wait $MODEL; "
	       "for i in $(seq 2400); do [ -e /dev/gpiochip0 ] || return 0; sleep 0.05; done; }\n"
	       "permit() { chgrp " +
	       group + " /dev/gpiochip0 && chmod " + mode + " /dev/gpiochip0; }\n";
#endif
}

// The guest's /init for one boot and its rows.
std::string initScript(const Boot &boot)
{
	std::ostringstream s;
	bool parallel = !boot.usb && !boot.gpio;
	s << "#!/bin/busybox sh\n"
	     "/bin/busybox --install -s /bin\nexport PATH=/bin\n"
	     "mount -t proc proc /proc; mount -t sysfs sysfs /sys; mount -t devtmpfs devtmpfs /dev\n";
	if (parallel) {
		// First, that QEMU's port answers at all where it was put: its control register keeps what
		// is written (QEMU 7.2 leaves a port at 0x3bc silent, for one).
		s << "printf '\\016' | dd of=/dev/port bs=1 seek=" << boot.port + 2 << " count=1 2>/dev/null\n"
		  << "echo \"@@ control $(dd if=/dev/port bs=1 skip=" << boot.port + 2
		  << " count=1 2>/dev/null | od -An -tx1 | tr -d ' ')\"\n"
		  << "printf '\\014' | dd of=/dev/port bs=1 seek=" << boot.port + 2 << " count=1 2>/dev/null\n";
	}
	if (parallel) {
		// The adapter tells the cases apart by the marks written to a port of their own.
		s << "mark() { printf \"\\\\$(printf %o $1)\" | dd of=/dev/port bs=1 seek=" << MARKPORT
		  << " count=1 2>/dev/null; }\n";
	}
	auto load = [&] {
		for (const std::string &module : boot.modules) {
			std::string name = module.substr(0, module.find(' '));
			s << "insmod /modules/" << name << ".ko" << module.substr(name.size()) << "\n";
		}
		// As udev sets them up on a distribution.
		if (parallel)
			s << "for d in /dev/parport* /dev/lp*; do [ -e \"$d\" ] && chgrp lp \"$d\" && chmod 660 "
			     "\"$d\"; done\n";
	};
	if (boot.modulesBeforeRow == 0)
		load();
	if (boot.usb)
		s << usbFunctions();
	if (boot.gpio)
		s << gpioFunctions();
	s << "echo '@@ booted'\n";
	for (size_t i = 0; i < boot.rows.size(); i++) {
		if (i > 0 && i == boot.modulesBeforeRow) {
			s << "mark " << MODULESMARK << "\n";
			load();
		}
		s << "mkdir /case" << i << "; cd /case" << i << "; cp /cart/tennis.bin TENNIS.BIN; chmod 777 .\n";
		if (parallel)
			s << "mark " << i << "\n";
		s << "(\n" << boot.rows[i].script << "\n) > /out 2> /err; echo \"@@" << i << " status $?\"\n";
		s << "sed 's/^/@@" << i << " out /' /out; sed 's/^/@@" << i << " err /' /err\n";
		s << "[ -f ROM.BIN ] && echo \"@@" << i << " rom $(od -An -v -tx1 ROM.BIN | tr -d ' \\n')\"\n";
		s << "echo \"@@" << i << " files $(ls | tr '\\n' ' ')\"\n";
		// The boards' or the chip's account of the case.
		if (!parallel)
			s << "[ -f /tmp/emu.log ] && sed 's/^/@@" << i
			  << " adapter /' /tmp/emu.log; rm -f /tmp/emu.log\n";
	}
	if (parallel)
		s << "mark " << LASTMARK << "\n";
	s << "dmesg | sed 's/^/@@ dmesg /'\necho '@@ done'\npoweroff -f\n";
	return s.str();
}

// What came back from one boot: per row, its stdout, stderr, status, ROM.BIN and files; and the
// adapter's account of each mark.
struct Seen {
	std::string out, err, files;
	int status = -1;
	bool hasRom = false;
	std::vector<uint8_t> rom;
	std::vector<std::pair<unsigned long, std::string>> runs; // violations, and their report
	long outside = -1;                                       // accesses outside runs
	std::string boards;                                      // USB: the emulated boards' account
	long trips = -1;                                         // USB: round trips of the last run
};

std::vector<uint8_t> fromHex(const std::string &text)
{
	std::vector<uint8_t> bytes;
	for (size_t i = 0; i + 1 < text.size(); i += 2)
		bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
	return bytes;
}

void parseConsole(const std::string &console, std::vector<Seen> &seen)
{
	// Lines "@@N WHAT REST": case N, what of it, and the rest of the line.
	std::istringstream lines(console);
	for (std::string line; std::getline(lines, line);) {
		line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
		unsigned long i;
		char what[8];
		int rest = -1;
		if (std::sscanf(line.c_str(), "@@%lu %7[a-z]%n", &i, what, &rest) != 2 || i >= seen.size())
			continue;
		std::string text = line.substr(static_cast<size_t>(rest));
		if (!text.empty() && text[0] == ' ')
			text.erase(0, 1);
		std::string kind = what;
		if (kind == "status")
			seen[i].status = std::stoi(text);
		else if (kind == "out")
			seen[i].out += text + "\n";
		else if (kind == "err")
			seen[i].err += text + "\n";
		else if (kind == "rom") {
			seen[i].hasRom = true;
			seen[i].rom = fromHex(text);
		} else if (kind == "files")
			seen[i].files = text;
		else if (kind == "adapter")
			seen[i].boards += text + "\n";
	}
}

void parseAdapter(const std::string &report, std::vector<Seen> &seen)
{
	std::istringstream lines(report);
	// "adapter: mark M run K: A accesses, V violations" and "adapter: mark M: A accesses outside runs".
	std::string *last = nullptr;
	for (std::string line; std::getline(lines, line);) {
		unsigned long mark, run, accesses, count;
		int end = -1;
		if (std::sscanf(line.c_str(), "adapter: mark %lu run %lu: %lu accesses, %lu violations%n", &mark, &run,
				&accesses, &count, &end) == 4 &&
		    static_cast<size_t>(end) == line.size() && mark < seen.size()) {
			auto &runs = seen[mark].runs;
			runs.push_back({count, ""});
			last = &runs.back().second;
		} else if (std::sscanf(line.c_str(), "adapter: mark %lu: %lu accesses outside runs%n", &mark, &count,
				       &end) == 2 &&
			   static_cast<size_t>(end) == line.size() && mark < seen.size()) {
			seen[mark].outside = static_cast<long>(count);
			last = nullptr;
		} else if (last != nullptr && line.find("protocol violation") != std::string::npos) {
			*last += line + "\n";
		}
	}
}

// The emulated boards' account of one case: "run K: A accesses, V violations" with the violations
// listed, then "ftdi: R round trips, B bytes clocked".
void parseBoards(Seen &seen)
{
	std::istringstream lines(seen.boards);
	std::string *last = nullptr;
	for (std::string line; std::getline(lines, line);) {
		unsigned long run, accesses, count, bytes;
		if (std::sscanf(line.c_str(), "run %lu: %lu accesses, %lu violations", &run, &accesses, &count) == 3) {
			seen.runs.push_back({count, ""});
			last = &seen.runs.back().second;
		} else if (std::sscanf(line.c_str(), "ftdi: %lu round trips, %lu bytes", &count, &bytes) == 2) {
			seen.trips = static_cast<long>(count);
		} else if (last != nullptr && line.find("protocol violation") != std::string::npos) {
			*last += line + "\n";
		}
	}
}

// The settings lines of studio2dump-ftdi as this build prints them, the board's device number
// masked (masked the same way in what the guest printed).
std::string ftdiSettings(const std::string &serial)
{
#ifndef FTDI_PATH
	return serial; // no FT232R program is built, and no USB row runs
#else
	return chipSettings(*chipNamed("FT232R"), BUILDWIRETIME) + "Board = FT232R, serial " + serial +
	       " at bus 001 device ###\n";
#endif
}

// The settings lines of the guest's studio2dump-gpio on the test module's chip.
std::string gpioSettings()
{
#ifndef GPIO_PATH
	return ""; // no GPIO row runs
#else
	std::string lines;
	for (int line : gpioWiring)
		lines += " " + std::to_string(line);
	return "Pause = " + std::to_string(GUESTPAUSE) +
	       " ns on the wire (by the clock)\nGPIO = gpiochip0 (" RELAYLABEL "), lines" + lines + "\n";
#endif
}

std::string maskDevice(std::string out)
{
	size_t at = out.find(" at bus 001 device ");
	if (at != std::string::npos && at + 22 <= out.size())
		out.replace(at + 19, 3, "###");
	return out;
}

// Boots the machine once with its rows, and checks each.
void runBoot(const Boot &boot)
{
	Host host = findHost();
	if (!host.why.empty())
		GTEST_SKIP() << "kernel tests skipped: " << host.why;

	TempDir dir(false);
	std::string tree = dir.file("tree");
	ASSERT_NO_FATAL_FAILURE(copyIn(tree, host.busybox, "/bin/busybox"));
	std::vector<std::string> binaries = {real, card, probe};
	std::vector<std::string> modules = {"parport/parport", "parport/parport_pc", "char/ppdev", "char/lp"};
	std::vector<std::string> ownModules; // built here, not the distribution's
	if (boot.gpio) {
#ifdef GPIO_PATH
#ifndef RELAY_PATH
		if (std::string(RELAY_KERNEL).empty())
			GTEST_SKIP() << "no kernel with parport modules in /boot to boot (package linux-image-amd64)";
		GTEST_SKIP()
			<< "the GPIO machine needs the test module, built against the headers of Linux " RELAY_KERNEL
			   " (package linux-headers-" RELAY_KERNEL ", then build again)";
#else
		if (host.kernel.find(RELAY_KERNEL) == std::string::npos)
			GTEST_SKIP() << "the test module is built for Linux " RELAY_KERNEL
					", and the kernel to boot is "
				     << host.kernel << ": configure the build again";
		binaries = gpioBinaries;
		modules = {};
		ownModules = {RELAY_PATH};
#endif
#else
		GTEST_SKIP() << "studio2dump-gpio is not built here (libgpiod-dev)";
#endif
	}
	if (boot.usb) {
#ifdef FTDI_PATH
		binaries = usbBinaries;
		modules = {"usb/common/usb-common", "usb/core/usbcore",     "usb/usbip/usbip-core",
			   "usb/usbip/vhci-hcd",    "usb/serial/usbserial", "usb/serial/ftdi_sio"};
#else
		GTEST_SKIP() << "studio2dump-ftdi is not built here (libftdi1-dev, libusb-1.0-0-dev)";
#endif
	}
	for (const std::string &binary : binaries) {
		std::string to = "/bin/" + binary.substr(binary.rfind('/') + 1);
		ASSERT_NO_FATAL_FAILURE(copyIn(tree, binary, to));
		for (const std::string &library : libraries(binary))
			ASSERT_NO_FATAL_FAILURE(copyIn(tree, library));
	}
	for (const std::string &module : modules) {
		std::string base = module.substr(module.rfind('/') + 1);
		ASSERT_NO_FATAL_FAILURE(copyModule(host.modules + module, tree + "/modules/" + base + ".ko"));
	}
	for (const std::string &module : ownModules)
		ASSERT_NO_FATAL_FAILURE(copyIn(tree, module, "/modules/" + module.substr(module.rfind('/') + 1)));
	for (const char *d : {"/proc", "/sys", "/dev", "/tmp", "/etc", "/cart"})
		mkdir((tree + d).c_str(), 0755);
	writeBytes(tree + "/cart/cart.bin", cartridge);
	writeBytes(tree + "/cart/tennis.bin", std::vector<uint8_t>(cartridge.begin(), cartridge.begin() + 512));
	writeBytes(tree + "/cart/earlier.bin", earlier);
	auto text = [](const std::string &t) { return std::vector<uint8_t>(t.begin(), t.end()); };
	writeBytes(tree + "/etc/passwd",
		   text("root:x:0:0:root:/:/bin/sh\ntester:x:1000:1000::/:/bin/sh\nstranger:x:1001:1001::/:/bin/sh\n"));
	writeBytes(tree + "/etc/group",
		   text("root:x:0:\nlp:x:7:tester\nplugdev:x:46:tester\ntester:x:1000:\nstranger:x:1001:\n"));
	writeBytes(tree + "/init", text(initScript(boot)));
	chmod((tree + "/init").c_str(), 0755);
	Result cpio = run("/bin/sh", {"-c", "find . | " + host.busybox + " cpio -o -H newc > ../initrd.cpio"}, tree);
	ASSERT_EQ(cpio.status, 0) << cpio.err;

	// The adapter: a file of its own for QEMU to "open", answered by the preloaded shim.
	writeBytes(dir.file("adapter"), {});
	writeBytes(dir.file("marks"), {});
	writeBytes(dir.file("cart.bin"), cartridge);
	std::vector<std::string> args = {"-M",          "pc",
					 "-accel",      "tcg",
					 "-m",          "256",
					 "-nodefaults", "-no-reboot",
					 "-display",    "none",
					 "-monitor",    "none",
					 "-kernel",     host.kernel,
					 "-initrd",     dir.file("initrd.cpio"),
					 "-append",     "console=ttyS0 quiet loglevel=1 panic=-1 rdinit=/init",
					 "-serial",     "file:" + dir.file("console.txt")};
	bool parallel = !boot.usb && !boot.gpio;
	if (parallel)
		args.insert(args.end(), {"-chardev", "parallel,id=pp0,path=" + dir.file("adapter"), "-device",
					 "isa-parallel,chardev=pp0,iobase=" + hex(boot.port), "-chardev",
					 "file,id=marks,path=" + dir.file("marks"), "-device",
					 "isa-debugcon,chardev=marks,iobase=" + hex(MARKPORT)});
	else // one CPU: with two, every USB round trip costs ten times as long under TCG. The guest's
	     // clock counts its instructions, 8 ns each (a fixed shift: the guest sees the same time
	     // whatever the host's load, so that a starved host never makes the emulated board miss
	     // the tool's deadline), and jumps over the time it sleeps, so that waiting for a timer (a
	     // USB frame, a latency period) costs no time here; on the GPIO machine the clock the
	     // model judges the pauses by. (Not on the parallel port, whose every access would then
	     // end a block of translated code.)
		args.insert(args.end(), {"-smp", "1", "-icount", "shift=3,sleep=off"});
	std::string shim = SHIM_PATH, cart = dir.file("cart.bin"), adapter = dir.file("adapter"),
		    marks = dir.file("marks"), dirty, stuck, mirror;
	for (size_t i = 0; i < boot.rows.size(); i++) {
		if (!boot.rows[i].dirty.empty())
			dirty = std::to_string(i) + "," + boot.rows[i].dirty;
		if (!boot.rows[i].stuck.empty())
			stuck = std::to_string(i) + "," + boot.rows[i].stuck;
		if (boot.rows[i].mirror)
			mirror = std::to_string(i);
	}
	Result qemu = run(host.qemu, args, dir.path(), [&] {
		alarm(BOOTSECONDS);
		if (!parallel)
			return;
		setenv("LD_PRELOAD", shim.c_str(), 1);
		setenv("STUDIO2_ADAPTER", adapter.c_str(), 1);
		setenv("STUDIO2_CARTRIDGE", cart.c_str(), 1);
		setenv("STUDIO2_MARKS", marks.c_str(), 1);
		if (!dirty.empty())
			setenv("STUDIO2_DIRTY", dirty.c_str(), 1);
		if (!stuck.empty())
			setenv("STUDIO2_STUCK", stuck.c_str(), 1);
		if (!mirror.empty())
			setenv("STUDIO2_MIRROR", mirror.c_str(), 1);
	});
	std::string console = exists(dir.file("console.txt")) ? readText(dir.file("console.txt")) : "";
	ASSERT_NE(console.find("@@ done"), std::string::npos)
		<< "the guest did not finish (status " << qemu.status << ")\n"
		<< qemu.err << console;

	size_t control = console.find("@@ control ");
	if (control != std::string::npos && (std::stoul(console.substr(control + 11, 2), nullptr, 16) & 0x0F) != 0x0E)
		GTEST_SKIP() << "kernel tests skipped: QEMU's emulated parallel port does not answer at "
			     << hex(boot.port) << ", so nothing there can be tested";
	std::vector<Seen> seen(boot.rows.size());
	parseConsole(console, seen);
	if (!parallel)
		for (Seen &one : seen)
			parseBoards(one);
	else
		parseAdapter(qemu.err, seen);
	for (size_t i = 0; i < boot.rows.size(); i++) {
		const Row &row = boot.rows[i];
		const Seen &s = seen[i];
		std::string context = std::string(row.name) + "\nstdout:\n" + s.out + "stderr:\n" + s.err +
				      (!parallel ? "boards:\n" + s.boards : "");
		EXPECT_EQ(s.status, row.status) << context;
		std::string settings = boot.usb ? ftdiSettings("FT0001") : boot.gpio ? gpioSettings() : "";
		std::string out = boot.usb ? maskDevice(s.out) : s.out;
		if (row.wholeRun && row.rom == Rom::Cartridge) {
			// A whole dump, held to the contract every back end's is.
			std::istringstream names(s.files);
			std::vector<std::string> files{std::istream_iterator<std::string>(names), {}};
			unsigned long violations = s.runs.empty() ? 1 : s.runs.back().first;
			expectWholeDump({s.status, out, s.err, violations, s.rom, files}, cartridge, row.matches,
					settings, {"ROM.BIN", "TENNIS.BIN"}, context);
		} else if (row.wholeRun) {
			EXPECT_EQ(out, dumpOutput(row.matches, settings)) << context;
		}
		if (row.maxTrips >= 0) {
			EXPECT_GE(s.trips, 1) << context << s.boards;
			EXPECT_LE(s.trips, row.maxTrips) << context << s.boards;
			std::cout << row.name << ": " << s.trips << " round trips\n" << s.boards;
		}
		for (const std::string &words : row.out)
			EXPECT_NE(s.out.find(words), std::string::npos) << "no '" << words << "' in " << context;
		for (const std::string &words : row.err)
			EXPECT_NE(s.err.find(words), std::string::npos) << "no '" << words << "' in " << context;
		for (const std::string &words : row.boards)
			EXPECT_NE(s.boards.find(words), std::string::npos) << "no '" << words << "' in " << context;
		EXPECT_EQ(s.hasRom, row.rom != Rom::None) << context << "files: " << s.files;
		if (row.rom == Rom::Faulty) {
			EXPECT_EQ(s.rom.size(), cartridge.size()) << context;
			EXPECT_NE(s.rom, cartridge) << context;
		} else if (row.rom != Rom::None) {
			EXPECT_EQ(difference(s.rom, row.rom == Rom::Cartridge ? cartridge : earlier), "") << context;
		}
		EXPECT_EQ(s.files.find("ROM.BIN."), std::string::npos) << "a temporary file is left: " << s.files;
		// The adapter's verdict on each run of the case.
		EXPECT_EQ(s.runs.size(), row.runs.size()) << context;
		for (size_t k = 0; k < std::min(row.runs.size(), s.runs.size()); k++) {
			std::string run =
				std::string(row.name) + ", run " + std::to_string(k + 1) + ":\n" + s.runs[k].second;
			if (row.runs[k].empty()) {
				EXPECT_EQ(s.runs[k].first, 0u) << run;
			} else {
				EXPECT_LE(s.runs[k].first, 1u) << run;
				if (s.runs[k].first == 1) {
					EXPECT_NE(s.runs[k].second.find(row.runs[k]), std::string::npos) << run;
				}
			}
		}
		if (row.untouched) {
			EXPECT_EQ(s.outside, 0) << row.name << ": accesses reached the adapter";
		}
	}
	// The whole story, when anything went wrong.
	if (::testing::Test::HasFailure())
		std::cout << "guest console:\n" << console << "adapter and QEMU:\n" << qemu.err;
}
