// SPDX-License-Identifier: GPL-2.0-or-later
// The simulated Arduino board (arduinoboard.h): simavr, the firmware, the terminal and the adapter.
#include "arduinoboard.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>

#include <simavr/avr_ioport.h>
#include <simavr/avr_uart.h>
#include <simavr/sim_avr.h>
#include <simavr/sim_elf.h>
#include <simavr/sim_hex.h>
#include <simavr/sim_irq.h>

#include "port.h"
#include "simadapter.h"
#include "wire.h"

namespace
{

avr_t *avr;
elf_firmware_t elf; // the firmware as read, kept for as long as the board runs
int master = -1;
unsigned long pauseCycles;
BoardFaults faults;
std::atomic<unsigned long> unplugAt; // apart from faults: it may be asked for while the board serves
avr_irq_t *uartIn;

bool started;      // the tool has sent its first byte
bool greeted;      // the firmware has taken a byte
int again = -1;    // a byte to give the firmware once more (twice), or -1
std::string slave; // the terminal's path, which the tool opens
std::string line;  // the terminal's settings when it did, as the tool made them
bool room = true;  // the UART's input queue takes a byte
// What the tool sent that the terminal has handed over and the UART not yet taken: read a block at
// a time, as the USB-serial chip takes the tool's packets, where a call a byte cost more than the
// board's own work.
uint8_t sent[64];
size_t sentAt, sentEnd;
unsigned long in, out, samples, accesses;
uint64_t changed; // the cycle of the last change of the lines
uint64_t shortest = ~0ULL;
uint8_t lines;     // as the adapter sees them
avr_irq_t *datain; // PD2

// The time since the last change: a pause, where it lasted.
void paced()
{
	uint64_t apart = avr->cycle - changed;
	if (changed != 0 && apart < shortest)
		shortest = apart;
	if (changed != 0 && apart >= pauseCycles)
		SIMPAUSE();
	accesses++;
}

void onLines(avr_irq_t *, uint32_t value, void *)
{
	auto now = static_cast<uint8_t>(value & WIRELINES);
	if (now == lines)
		return;
	paced();
	changed = avr->cycle;
	lines = now;
	SIMWRITE(PORT, lines);
	avr_raise_irq(datain, static_cast<uint32_t>(SIMDATAIN()));
}

void onSample(avr_irq_t *, uint32_t, void *)
{
	paced();
	samples++;
	SIMREAD(static_cast<uint16_t>(PORT + 1));
}

void onByte(avr_irq_t *, uint32_t value, void *)
{
	auto byte = static_cast<uint8_t>(value);
	out++;
	if (write(master, &byte, 1) != 1)
		perror("arduinosim: write");
}

void onRoom(avr_irq_t *, uint32_t, void *)
{
	room = true;
}

void onFull(avr_irq_t *, uint32_t, void *)
{
	room = false;
}

void account()
{
	uint32_t violations = SIMFINISH();
	fprintf(stderr, "run 1: %lu accesses, %lu violations\n", accesses, static_cast<unsigned long>(violations));
	SIMREPORT();
	fprintf(stderr, "arduino: %lu bytes in, %lu bytes out, %lu samples, levels at least %llu cycles\n", in, out,
		samples, static_cast<unsigned long long>(shortest == ~0ULL ? 0 : shortest));
	fprintf(stderr, "arduino: %s\n", line.empty() ? "line not seen" : line.c_str());
}

// A byte from the tool, if one is there and the chip can take it; false when the terminal closed.
// RUNS: the firmware runs between two calls; a board that does not (silent, echoing, hung) waits
// for the tool's next byte where it would spin.
bool feed(avr_irq_t *uart, bool runs)
{
	if (again >= 0 && room) {
		avr_raise_irq(uart, static_cast<uint32_t>(again));
		again = -1;
		return true;
	}
	bool takes = faults.silent || faults.echo || room;
	if (sentAt == sentEnd) {
		pollfd p = {master, POLLIN, 0};
		if (poll(&p, 1, started && runs ? 0 : 10) <= 0)
			return true;
		if ((p.revents & POLLIN) == 0)
			return !(started && (p.revents & POLLHUP));
		if (!takes)
			return true;
		// The first byte alone: the line's settings are read as it comes.
		ssize_t got = read(master, sent, started ? sizeof sent : 1);
		if (got <= 0)
			return !started;
		sentAt = 0;
		sentEnd = static_cast<size_t>(got);
	} else if (!takes) {
		return true;
	}
	uint8_t byte = sent[sentAt++];
	if (!started) {
		// A pseudo-terminal's master reads its other side's settings: what the tool set the line to.
		termios t;
		if (tcgetattr(master, &t) == 0) {
			auto baud = [](speed_t s) {
				return s == B1000000   ? "1000000"
				       : s == B2000000 ? "2000000"
				       : s == B500000  ? "500000"
						       : "other";
			};
			line = std::string("line ") + baud(cfgetispeed(&t)) + " in, " + baud(cfgetospeed(&t)) +
			       " out, " + ((t.c_cflag & CRTSCTS) != 0 ? "crtscts" : "no crtscts");
		}
		// Another program opening the device while the tool has it, as the tool's first byte
		// comes: refused where the tool made it exclusive (but to root, whom TIOCEXCL lets by).
		int other = open(slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
		line += other >= 0 ? ", another open taken" : std::string(", another open refused: ") + strerror(errno);
		if (other >= 0)
			close(other);
	}
	started = true;
	in++;
	if (unplugAt != 0 && in > unplugAt)
		return false;
	if (in <= faults.boot || (faults.burst && in == 1)) {
		// The bootloader's answer to what is not its protocol (STK500's in sync, OK).
		const uint8_t stk[2] = {0x14, 0x10};
		out += 2;
		if (write(master, stk, 2) != 2)
			return false;
		if (!faults.burst)
			return true;
	}
	if (faults.silent || (faults.loseAt != 0 && in == faults.loseAt) || (faults.hangAt != 0 && in > faults.hangAt))
		return true;
	if (faults.echo) {
		out++;
		return write(master, &byte, 1) == 1;
	}
	avr_raise_irq(uart, byte);
	if (faults.twice && !greeted)
		again = byte;
	greeted = true;
	return true;
}

} // namespace

std::string boardStart(const std::string &firmware, unsigned long pause, const BoardFaults &asked)
{
	pauseCycles = pause;
	faults = asked;
	unplugAt = asked.unplugAt;
	// simavr's own chatter (what it loaded) would mix with the tests' output: errors alone.
	avr_global_logger_set([](avr_t *, const int level, const char *format, va_list ap) {
		if (level <= LOG_ERROR)
			vfprintf(stderr, format, ap);
	});
	avr = avr_make_mcu_by_name("atmega328p");
	if (avr == nullptr || avr_init(avr) != 0) {
		fprintf(stderr, "arduinoboard: no ATmega328P in this simavr\n");
		return "";
	}
	// The Intel HEX that avrdude flashes, chunk by chunk into the flash, as the bootloader writes
	// it; or the ELF the build made it from.
	bool hex = firmware.size() > 4 && firmware.compare(firmware.size() - 4, 4, ".hex") == 0;
	if (hex) {
		ihex_chunk_p chunks = nullptr;
		int count = read_ihex_chunks(firmware.c_str(), &chunks);
		if (count <= 0) {
			fprintf(stderr, "arduinoboard: cannot read %s\n", firmware.c_str());
			return "";
		}
		for (int i = 0; i < count; i++)
			avr_loadcode(avr, chunks[i].data, chunks[i].size, chunks[i].baseaddr);
		free_ihex_chunks(chunks); // the chunks' data; the array itself is the caller's to free
		free(chunks);
	} else {
		elf = {};
		if (elf_read_firmware(firmware.c_str(), &elf) != 0) {
			fprintf(stderr, "arduinoboard: cannot read %s\n", firmware.c_str());
			return "";
		}
		avr_load_firmware(avr, &elf);
	}
	avr->frequency = 16000000;
	avr->log = LOG_NONE;

	uint32_t flags = 0;
	avr_ioctl(avr, AVR_IOCTL_UART_GET_FLAGS('0'), &flags);
	flags &= ~static_cast<uint32_t>(AVR_UART_FLAG_STDIO);
	avr_ioctl(avr, AVR_IOCTL_UART_SET_FLAGS('0'), &flags);
	uartIn = avr_io_getirq(avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_INPUT);
	// Every byte on the line reaches the UART, the same as the one before it or not.
	uartIn->flags = static_cast<uint8_t>(uartIn->flags & ~IRQ_FLAG_FILTERED);
	avr_irq_register_notify(avr_io_getirq(avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUTPUT), onByte, nullptr);
	avr_irq_register_notify(avr_io_getirq(avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUT_XON), onRoom, nullptr);
	avr_irq_register_notify(avr_io_getirq(avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUT_XOFF), onFull, nullptr);
	avr_irq_register_notify(avr_io_getirq(avr, AVR_IOCTL_IOPORT_GETIRQ('C'), IOPORT_IRQ_PIN_ALL), onLines, nullptr);
	// Each read of PIND, a sample: told every time, the same value or not.
	avr_irq_t *pind = avr_io_getirq(avr, AVR_IOCTL_IOPORT_GETIRQ('D'), IOPORT_IRQ_REG_PIN);
	pind->flags = static_cast<uint8_t>(pind->flags & ~IRQ_FLAG_FILTERED);
	avr_irq_register_notify(pind, onSample, nullptr);
	datain = avr_io_getirq(avr, AVR_IOCTL_IOPORT_GETIRQ('D'), 2);
	SIMRESET(true);
	avr_raise_irq(datain, static_cast<uint32_t>(SIMDATAIN()));

	master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
	if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
		perror("arduinoboard: a terminal");
		return "";
	}
	// The firmware started, its UART listening, before the terminal is handed out: what the tool
	// sends from its first byte on reaches it, as on a board whose bootloader has done (the
	// bootloader's own losses are the fault boot=N's).
	constexpr unsigned UCSR0B = 0xC1, RXEN0 = 1U << 4; // the ATmega328P's receiver enable
	while ((avr->data[UCSR0B] & RXEN0) == 0 && avr->cycle < 16000000) {
		int state = avr_run(avr);
		if (state == cpu_Done || state == cpu_Crashed) {
			fprintf(stderr, "arduinoboard: the firmware stopped (%d)\n", state);
			return "";
		}
	}
	slave = ptsname(master);
	return slave;
}

bool boardServe(bool tell)
{
	for (;;) {
		bool stopped = faults.hangAt != 0 && in > faults.hangAt;
		if (!feed(uartIn, !faults.silent && !faults.echo && !stopped))
			break;
		stopped = faults.hangAt != 0 && in > faults.hangAt;
		for (int k = 0; k < 64 && !faults.silent && !faults.echo && !stopped; k++) {
			int state = avr_run(avr);
			if (state == cpu_Done || state == cpu_Crashed) {
				fprintf(stderr, "arduinoboard: the firmware stopped (%d)\n", state);
				return false;
			}
		}
	}
	if (tell)
		account();
	close(master);
	return true;
}

void boardUnplugAt(unsigned long n)
{
	unplugAt = n;
}

unsigned long boardViolations()
{
	return SIMFINISH();
}
