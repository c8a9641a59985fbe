// SPDX-License-Identifier: GPL-2.0-or-later
// The kernel tests' harness, as each machine's rows see it: the host's kernel and QEMU found, a
// case (Row) and a machine (Boot) described, and runBoot, which boots the machine once with its
// rows and checks each: status, output, ROM.BIN, the files left, and the adapter's verdict.
#pragma once

#include <string>
#include <vector>

#include "port.h"
#include "testutil.h"

inline const std::string real = REAL_PATH; // built for PORT
// The port the guest writes its case marks to (an isa-debugcon, off the parallel port), and the
// mark that ends the last case.
inline constexpr long MARKPORT = 0x4f0;
inline constexpr int LASTMARK = 255;
inline const std::string card = CARD_PATH; // built for CARD, where a PCIe-style card sits
inline const std::string probe = PROBE_PATH;
#ifdef FTDI_PATH
// The FT232R program, its board emulator, another program to hold the board, and one to write
// ahead of its reads.
inline const std::vector<std::string> usbBinaries = {FTDI_PATH, EMU_PATH, HOLD_PATH, WRITE_PATH};
inline const std::string rulePath = RULE_PATH;
#endif
#ifdef GPIO_PATH
// studio2dump-gpio as the guest has it, the model behind the test module's chip, and another
// program to hold a line.
inline const std::vector<std::string> gpioBinaries = {GPIO_PATH, MODEL_PATH, GPIOHOLD_PATH};
// The pause that guest's studio2dump-gpio is built with, in nanoseconds: the model counts a level
// as paused when it stood that long.
inline constexpr long GUESTPAUSE = GUESTGPIOPAUSE;
#endif
// The test module's chip's lines the adapter is on, in the line map's order (ADDRDATA ... DATAIN):
// out of order, so that a line taken for another shows.
inline constexpr int gpioWiring[LINECOUNT] = {9, 3, 14, 6, 0, 11, 5};
inline const long cardAddress = CARD;
// A boot that outlives this is stopped, and fails: a generous bound for a guest that hangs, far
// beyond what a boot takes on a loaded machine (its ctest TIMEOUT is a little longer still).
inline constexpr unsigned BOOTSECONDS = 420;

// What a boot needs from the host's packages; why says what is missing.
struct Host {
	std::string qemu = QEMU_PATH;
	std::string busybox = "/bin/busybox";
	std::string kernel, modules, why;
};

// The newest of the kernels named vmlinuz-VERSION, by version: 6.1.0-10 comes after 6.1.0-9.
std::string newestKernel(std::vector<std::string> names);

// The kernel as QEMU boots it fastest: the ELF image inside an xz-compressed bzImage, which QEMU
// starts through its PVH entry, with no decompression under emulation (about 4 s of a boot).
// Unpacked once into the build directory and shared by the boots; the bzImage itself where the
// kernel has no PVH entry, or its image cannot be unpacked here.
std::string unpackedKernel(const std::string &bzImage, const std::string &config);

Host findHost();

std::string hex(long value);

// parport_pc finds the usual addresses by itself; another one it is told.
std::string parportPc(long port);

// What ROM.BIN holds after a case: none, the cartridge, the earlier image, or a dump saved that
// is not the cartridge (a line at fault).
enum class Rom { None, Cartridge, Earlier, Faulty };

// One case: a guest shell script run in a fresh directory holding TENNIS.BIN (the cartridge's
// first half), and what must come of it. /bin/studio2dump is built for PORT, /bin/studio2dump-card
// for CARD; users tester (in group lp) and stranger (not); /cart holds the cartridge and an
// earlier image.
struct Row {
	const char *name;
	std::string script;
	int status;
	bool wholeRun = false;             // stdout is exactly the run
	bool matches = true;               // with the match line
	std::vector<std::string> out = {}; // words on stdout
	std::vector<std::string> err = {}; // words on stderr
	Rom rom = Rom::None;
	// One entry per run the adapter saw: the one violation it may report, or "" for none. A run
	// stopped by a signal may end between two reads, or in the middle of one: then, and only
	// then, the adapter says so.
	std::vector<std::string> runs = {};
	bool untouched = false;               // not one access reached the adapter
	long maxTrips = -1;                   // USB: the round trips a run may cost at most
	std::vector<std::string> boards = {}; // USB, GPIO: words in the emulated boards' or chip's account
	// Parallel port: a dirty contact on the cartridge's data bus for this case, "BIT,FIRST,EVERY"
	// as SIMDIRTY takes them (one case a machine); "" for none.
	std::string dirty = "";
	// Parallel port: lines of the cartridge stuck or shorted for this case, SIMSTUCK's SPECs
	// between spaces (one case a machine); "" for none.
	std::string stuck = "";
	// Parallel port: the cartridge decodes no A11 for this case (one case a machine).
	bool mirror = false;
};

inline const std::string dump = "/bin/studio2dump";
inline const std::string asTester = "su tester -c ";

// A machine: where its parallel port sits, the modules it loads at boot, and the cases it runs.
struct Boot {
	long port;
	std::vector<std::string> modules; // "parport_pc io=0xd010", in load order
	std::vector<Row> rows;
	bool usb = false;            // the USB stack and FT232R boards in place of the parallel port
	size_t modulesBeforeRow = 0; // the rows before this one run with no module loaded
	bool gpio = false;           // the test module's GPIO chip in place of the parallel port
};

// The mark that the modules' loading comes under: it names no case, so the accesses of the
// parport driver's probe are no case's.
inline constexpr int MODULESMARK = 254;

inline const std::string ftdiDump = "/bin/studio2dump-ftdi";
inline const std::string gpioDump = "/bin/studio2dump-gpio";

// The cartridge in every machine's slot, and the earlier image a case may start from.
extern const std::vector<uint8_t> cartridge;
extern const std::vector<uint8_t> earlier;

// Copies the kernel module at PATH (without its ending) to TO, unpacked: a distribution may ship
// its modules as .ko, .ko.xz or .ko.zst, and the guest's insmod takes them plain.
void copyModule(const std::string &path, const std::string &to);
// Where two images first differ, as a cartridge address: a mismatch names the byte to look at.
std::string difference(const std::vector<uint8_t> &got, const std::vector<uint8_t> &expected);
// Boots the machine once with its rows, and checks each.
void runBoot(const Boot &boot);
