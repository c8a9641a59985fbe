// SPDX-License-Identifier: GPL-2.0-or-later
// The port seam on an FTDI board in synchronous bit-bang mode, through libftdi: any chip of the
// table (chips.h) that can, on the channel chosen. The adapter's six lines on D0-D5 in the data
// register's bit order, DATAIN on D6 (an FT232R's DCD#, an FT232H's ADBUS6), so the pin byte is
// PORTBYTE and DATAIN keeps its mask.
//
// In synchronous bit-bang mode the chip takes one written byte per clock: it samples the pins,
// then drives the byte, and sends the sample back. So every write and every pause is queued as
// bytes (a pause as IDLEBYTES copies of the lines as they stand: wire time, not CPU time), a sample
// is the answer to the byte queued after it was asked for. The run reads in blocks (READMANY), so a
// whole block's bytes go out ahead of their answers, in round trips as full as one read transfer
// takes (TRIPMOST), and the last at the block's end (PORTFLUSH). Each round trip's read is submitted
// with its write, for all its answers: the chip stops clocking while its buffer to the PC is full,
// so a write far ahead of the reads would stall, but with the read under way the host takes the
// answers as they come and the bus, not the round trips, sets the time.
#include "ftdiport.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <ftdi.h>
#include <libusb.h>
#include <unistd.h>

#include "boards.h"
#include "finding.h"
#include "holder.h"
#include "port.h"
#include "portio.h"
#include "report.h"

#if !defined(STUDIO2DUMP_WIRETIME)
#error "STUDIO2DUMP_WIRETIME comes from the build (CMakeLists.txt)"
#endif

const long WIRETIME = STUDIO2DUMP_WIRETIME;
static_assert(STUDIO2DUMP_WIRETIME >= 1 && STUDIO2DUMP_WIRETIME <= 1000000);

// The output pins: D0-D5 driven, D6 (DATAIN) and D7 read.
static constexpr unsigned char OUTPUTPINS = 0x3F;

// The samples one round trip may wait for: a read asks for 8 in its 71 bytes at the least.
static constexpr int SAMPLESIZE = QUEUESIZE / 8;
// The most one read transfer takes: libftdi holds its read chunk to 16384 bytes on Linux.
static constexpr int READCHUNKMOST = 16384;
// The longest a round trip may be on the wire, in picoseconds: a quarter of a second.
static constexpr int64_t TRIPPSMOST = 250000000000;

// The back end's whole state, set afresh at each open in one statement.
static struct {
	ftdi_context FTDI;
	bool INITED, OPENED;
	const FTDICHIP *CHIP; // the chip driven
	int IDLEBYTES;        // one pause at the chip's clock (chips.h)
	int64_t TICKPS;       // one clock of it, at the fastest, in picoseconds
	// Answers come in USB packets of the endpoint's size (64 bytes at full speed, 512 at high
	// speed), each led by the chip's two status bytes: a batch that fills its last packet is sent
	// back at once, where a short one waits for the chip's latency timer.
	int PACKETDATA, PACKETSIZE;
	char BOARDNAME[200]; // the board as the settings line names it
	uint8_t QUEUE[QUEUESIZE + 512], ANSWERS[QUEUESIZE + 512];
	int QUEUED;
	// The most bytes a round trip carries: as many whole packets of answers as one read transfer
	// takes, so that the transfer ends with its last packet, and a quarter of a second on the wire.
	int TRIPMOST;
	// The size of the read transfer, as last set: the USB host ends a transfer when its buffer is
	// full or a packet comes short, so a read larger than its answers (libftdi's default is 4096
	// bytes) would wait for the latency timer's short packet after every batch, full last packet
	// or not.
	int READCHUNK;
	uint8_t PINS;                  // the lines as the last queued byte leaves them
	uint8_t *WANTINTO[SAMPLESIZE]; // the samples asked for in this batch, and the byte whose
	int WANTAT[SAMPLESIZE];        // answer each is
	int WANTED;
	unsigned long TRIPS, SENT;
} B;

unsigned long ROUNDTRIPS()
{
	return B.TRIPS;
}

unsigned long BYTESSENT()
{
	return B.SENT;
}

int IDLEBYTES()
{
	return B.IDLEBYTES;
}

const FTDICHIP *CHIPDRIVEN()
{
	return B.CHIP;
}

// The board was lost: said once, the samples asked for read as 0, and the rest of the run asks
// nothing of it.
static void BOARDLOST(const char *WHAT, const char *ADVICE)
{
	for (int I = 0; I < B.WANTED; I++)
		*B.WANTINTO[I] = 0;
	B.QUEUED = 0;
	B.WANTED = 0;
	LOSEPORT(0, "the board %s %s in the middle of the dump; nothing was saved", B.BOARDNAME, WHAT);
	DETAIL("%s", ADVICE);
}

static const char PULLEDOUT[] = "Was it pulled out, or its cable loose? Plug it back in and run the dump again.";

// How long a round trip may wait for the board, beyond its bytes' time on the wire (twice over,
// for a chip whose clock runs slow): the latency timer and USB's frames take milliseconds, so a
// board that has not answered by then will not. libftdi submits a timed-out transfer again, and
// the chip's status packets keep a read going, so without this a board that stops answering
// would be waited for forever.
static constexpr int64_t MARGINNS = 500000000;
// The deadline counts only time spent waiting for the board, in slices: a machine that stops this
// program (a busy host, a suspended guest) for longer than a slice costs one slice, so a board
// that answers is never given up for the machine's own delays.
static constexpr int64_t SLICENS = 50000000;

static int64_t ELAPSEDNS(const timespec &FROM, const timespec &TO)
{
	return (static_cast<int64_t>(TO.tv_sec) - FROM.tv_sec) * 1000000000 + (TO.tv_nsec - FROM.tv_nsec);
}

// Handles USB events until TRANSFER is complete or BUDGET (nanoseconds of waiting, counted in
// slices) is spent, which it shares with the other transfer of the round trip. True when complete.
static bool WAITFOR(ftdi_transfer_control *TRANSFER, int64_t *BUDGET)
{
	if (TRANSFER == nullptr)
		return false;
	while (!TRANSFER->completed) {
		if (*BUDGET <= 0)
			return false;
		int64_t WAIT = *BUDGET < SLICENS ? *BUDGET : SLICENS;
		timeval TV = {static_cast<time_t>(WAIT / 1000000000),
			      static_cast<suseconds_t>(WAIT % 1000000000 / 1000)};
		timespec BEFORE, AFTER;
		clock_gettime(CLOCK_MONOTONIC, &BEFORE);
		int ERROR = libusb_handle_events_timeout_completed(B.FTDI.usb_ctx, &TV, &TRANSFER->completed);
		clock_gettime(CLOCK_MONOTONIC, &AFTER);
		int64_t WAITED = ELAPSEDNS(BEFORE, AFTER);
		// At least a little for every wait, so that the budget ends even if the clock stands.
		*BUDGET -= WAITED < 1000 ? 1000 : WAITED > WAIT ? WAIT : WAITED;
		if (ERROR != 0 && ERROR != LIBUSB_ERROR_INTERRUPTED && !TRANSFER->completed)
			return false;
	}
	return true;
}

// How long a transfer given up on may take to come back once cancelled.
static constexpr int64_t CANCELNS = 1000000000;

// Calls a transfer back, within a deadline of its own: libftdi's ftdi_transfer_data_cancel waits
// for the cancelled transfer with no bound, so the cancel is made here and waited for with
// WAITFOR. A transfer that came back is freed; one that did not stays libusb's, as the run is over.
static void CALLBACK(ftdi_transfer_control *TRANSFER)
{
	if (TRANSFER == nullptr)
		return;
	if (!TRANSFER->completed && TRANSFER->transfer != nullptr) {
		libusb_cancel_transfer(TRANSFER->transfer);
		int64_t BUDGET = CANCELNS;
		WAITFOR(TRANSFER, &BUDGET);
	}
	if (TRANSFER->completed) {
		timeval NOW = {0, 0};
		ftdi_transfer_data_cancel(TRANSFER, &NOW); // frees it, and waits for nothing
	}
}

// A sample asked for after the last byte queued is the answer of one more clock with the lines still.
static void CLOCKLASTSAMPLE()
{
	if (B.WANTED > 0 && B.WANTAT[B.WANTED - 1] >= B.QUEUED)
		B.QUEUE[B.QUEUED++] = B.PINS;
}

// The queue goes out, and its answers come back while it is written; each sample asked for takes
// its answer.
static void SEND()
{
	if (PORTLOST() || (B.QUEUED == 0 && B.WANTED == 0))
		return;
	CLOCKLASTSAMPLE();
	int CHUNK = (B.QUEUED + B.PACKETDATA - 1) / B.PACKETDATA * B.PACKETSIZE;
	if (CHUNK != B.READCHUNK && ftdi_read_data_set_chunksize(&B.FTDI, static_cast<unsigned>(CHUNK)) == 0)
		B.READCHUNK = CHUNK; // where it cannot be set, the reads are only slower
	ftdi_transfer_control *WRITING = ftdi_write_data_submit(&B.FTDI, B.QUEUE, B.QUEUED);
	ftdi_transfer_control *READING =
		WRITING == nullptr ? nullptr : ftdi_read_data_submit(&B.FTDI, B.ANSWERS, B.QUEUED);
	B.TRIPS++;
	B.SENT += static_cast<unsigned long>(B.QUEUED);
	const int64_t ALLOWED = int64_t{2} * B.QUEUED * (B.TICKPS / 1000 + 1) + MARGINNS;
	int64_t BUDGET = ALLOWED;
	bool WROTE = WAITFOR(WRITING, &BUDGET);
	bool READ = WROTE && WAITFOR(READING, &BUDGET);
	if (!WROTE || !READ) {
		// Given up: both transfers are called back before the run goes on, and say how far they got.
		int TAKEN = WRITING != nullptr ? WRITING->offset : 0, GOT = READING != nullptr ? READING->offset : 0;
		CALLBACK(WRITING);
		CALLBACK(READING);
		char WHAT[120];
		if (WRITING == nullptr || READING == nullptr)
			BOARDLOST("stopped answering", PULLEDOUT);
		else if (TAKEN == B.QUEUED && GOT > 0) {
			snprintf(WHAT, sizeof WHAT,
				 "answered %d of the %d bytes it was sent: a packet of samples was lost", GOT,
				 B.QUEUED);
			BOARDLOST(WHAT, "Some clone chips lose packets on USB 3 ports: plug the board into a USB 2 "
					"port or a hub, and run the dump again.");
		} else {
			long WAITEDMS = static_cast<long>(ALLOWED / 1000000);
			if (TAKEN == B.QUEUED)
				snprintf(WHAT, sizeof WHAT,
					 "stopped answering (it took the %d bytes sent, and answered none within %ld "
					 "ms)",
					 B.QUEUED, WAITEDMS);
			else
				snprintf(WHAT, sizeof WHAT,
					 "stopped answering (it took %d of the %d bytes sent within %ld ms)", TAKEN,
					 B.QUEUED, WAITEDMS);
			BOARDLOST(WHAT, "Unplug it and plug it back in, then run the dump again; if it happens again, "
					"the board may be faulty.");
		}
		return;
	}
	int WRITTEN = ftdi_transfer_data_done(WRITING), ANSWERED = ftdi_transfer_data_done(READING);
	if (WRITTEN != B.QUEUED || ANSWERED != B.QUEUED) {
		BOARDLOST("stopped answering", PULLEDOUT);
		return;
	}
	for (int I = 0; I < B.WANTED; I++)
		*B.WANTINTO[I] = B.ANSWERS[B.WANTAT[I]];
	B.QUEUED = 0;
	B.WANTED = 0;
}

static void QUEUEBYTE(uint8_t VALUE)
{
	if (B.QUEUED >= B.TRIPMOST)
		SEND();
	B.QUEUE[B.QUEUED++] = VALUE;
	B.PINS = VALUE;
}

void PORTWRITE(uint16_t REGISTER, uint8_t VALUE)
{
	(void)REGISTER; // the pins are the data register
	if (!PORTLOST())
		QUEUEBYTE(VALUE);
}

void PORTPAUSE()
{
	for (int I = 0; I < B.IDLEBYTES && !PORTLOST(); I++)
		QUEUEBYTE(B.PINS);
}

void PORTSAMPLE(uint16_t REGISTER, uint8_t *INTO)
{
	(void)REGISTER; // DATAIN is a pin like the others
	if (PORTLOST()) {
		*INTO = 0;
		return;
	}
	// A full round trip goes before the sample is asked for, so that it is the next one's answer.
	if (B.WANTED == SAMPLESIZE || B.QUEUED >= B.TRIPMOST)
		SEND();
	B.WANTINTO[B.WANTED] = INTO;
	B.WANTAT[B.WANTED++] = B.QUEUED;
}

void PORTFLUSH()
{
	if (PORTLOST() || (B.QUEUED == 0 && B.WANTED == 0))
		return;
	// Idle bytes fill the last packet of answers, so that it comes back without waiting for the
	// latency timer: the lines stay at rest meanwhile.
	CLOCKLASTSAMPLE();
	while (B.QUEUED % B.PACKETDATA != 0)
		B.QUEUE[B.QUEUED++] = B.PINS;
	SEND();
}

uint8_t PORTREAD(uint16_t REGISTER)
{
	uint8_t VALUE = 0;
	PORTSAMPLE(REGISTER, &VALUE);
	PORTFLUSH();
	return VALUE;
}

void FTDISETTINGS(FILE *TO)
{
	int CLOCKS = B.IDLEBYTES + 1;
	fprintf(TO, "Pause = %ld ns on the wire (each level held %d clock%s of the %ld kHz bit-bang clock%s)\n",
		CHIPPAUSE(*B.CHIP, WIRETIME), CLOCKS, CLOCKS == 1 ? "" : "s", CHIPCLOCK(*B.CHIP, WIRETIME) / 1000,
		B.CHIP->ERRATUM ? ", the first of which may be cut short" : "");
	fprintf(TO, "Board = %s\n", B.BOARDNAME);
}

const char *FTDISUMMARY()
{
	static char SUMMARY[80];
	snprintf(SUMMARY, sizeof SUMMARY, "FTDI boards, pause %ld ns on the wire", WIRETIME);
	return SUMMARY;
}

// Gives up on opening: the device list and libftdi let go.
static int NOTOPENED(libusb_device **DEVICES)
{
	if (DEVICES != nullptr)
		libusb_free_device_list(DEVICES, 1);
	BOARDCLOSE();
	return EXITFAILED;
}

int BOARDOPEN(const BOARDCHOICE *CHOSEN)
{
	B = {};
	PORTFOUND();
	if (ftdi_init(&B.FTDI) != 0) {
		REPORT(0, "cannot start libftdi: %s", B.FTDI.error_str != nullptr ? B.FTDI.error_str : "no USB");
		return EXITFAILED;
	}
	B.INITED = true;
	libusb_device **DEVICES = nullptr;
	static BOARD SEEN[MAXBOARDS];
	static libusb_device *SEENAT[MAXBOARDS];
	int COUNT = FINDBOARDS(&B.FTDI, &DEVICES, SEEN, SEENAT, MAXBOARDS);
	if (COUNT < 0)
		return NOTOPENED(nullptr);
	int CHANNEL = 0;
	int WHICH = CHOOSEBOARD(SEEN, COUNT, CHOSEN, &CHANNEL);
	if (WHICH < 0) {
		TELLNOTCHOSEN(WHICH, SEEN, COUNT, CHOSEN);
		return NOTOPENED(DEVICES);
	}
	B.CHIP = SEEN[WHICH].CHIP;
	B.IDLEBYTES = CHIPIDLEBYTES(*B.CHIP, WIRETIME);
	B.TICKPS = CHIPTICKPS(*B.CHIP, WIRETIME);
	NAMEBOARD(&SEEN[WHICH], B.BOARDNAME, sizeof B.BOARDNAME);
	if (B.CHIP->INTERFACES > 1) {
		size_t LENGTH = strlen(B.BOARDNAME);
		snprintf(B.BOARDNAME + LENGTH, sizeof B.BOARDNAME - LENGTH, ", channel %c", 'A' + CHANNEL);
	}
	char NODE[40];
	NODEOF(&SEEN[WHICH], NODE, sizeof NODE);
	// libusb says only that the open failed: the node's permissions say why.
	if (access(NODE, R_OK | W_OK) != 0 && errno == EACCES) {
		REPORT(EACCES, "cannot open the board %s (%s)", B.BOARDNAME, NODE);
		ACCESSADVICE(NODE);
		return NOTOPENED(DEVICES);
	}
	// The kernel's serial driver is let go of only when no program has its terminal: a terminal
	// program (or cat) would lose it under its feet.
	char TTY[48];
	int HASTTY = CHANNELTTY(SEEN[WHICH].PLACE, CHANNEL, TTY, sizeof TTY);
	if (HASTTY < 0) {
		REPORT(-HASTTY,
		       "the board %s may be in use, and nothing was driven on it: its serial port "
		       "cannot be looked up in sysfs",
		       B.BOARDNAME);
		return NOTOPENED(DEVICES);
	}
	if (HASTTY > 0) {
		HOLDING HELD = HOLDEROF(TTY);
		if (HELD.HELD) {
			REPORT(0, "the board %s is in use: its serial port %s is held by %s; nothing was driven on it",
			       B.BOARDNAME, TTY, HELD.WHO);
			DETAIL("Close that program (a terminal on %s), then run the dump again.", TTY);
			return NOTOPENED(DEVICES);
		}
	}
	// The kernel's serial driver (ftdi_sio, /dev/ttyUSB) lets go of this channel alone, and has it
	// back when the board is closed; the other channels are not touched.
	B.FTDI.module_detach_mode = AUTO_DETACH_REATACH_SIO_MODULE;
	int OPENING = ftdi_set_interface(&B.FTDI, static_cast<ftdi_interface>(INTERFACE_A + CHANNEL));
	if (OPENING == 0)
		OPENING = ftdi_usb_open_dev(&B.FTDI, SEENAT[WHICH]);
	libusb_free_device_list(DEVICES, 1);
	if (OPENING != 0) {
		TELLNOTOPENED(OPENING, &B.FTDI, B.BOARDNAME, NODE);
		return NOTOPENED(nullptr);
	}
	B.OPENED = true;
	// The packet size is the endpoint's, as libftdi read it: an H chip on a full-speed port has
	// 64-byte packets, on a high-speed one 512.
	unsigned PACKET = B.FTDI.max_packet_size;
	B.PACKETSIZE = PACKET >= 8 && PACKET <= 512 ? static_cast<int>(PACKET) : 64;
	B.PACKETDATA = B.PACKETSIZE - 2;
	// A round trip is as many whole packets of answers as one read transfer takes, and no longer on
	// the wire than TRIPPSMOST (a long pause's slow clock), so that no transfer of it comes near
	// libusb's time-out (a second, below) while the chip clocks.
	int MOST = READCHUNKMOST / B.PACKETSIZE * B.PACKETDATA;
	if (MOST > QUEUESIZE)
		MOST = QUEUESIZE / B.PACKETDATA * B.PACKETDATA;
	int64_t INTIME = TRIPPSMOST / B.TICKPS / B.PACKETDATA * B.PACKETDATA;
	B.TRIPMOST = INTIME < MOST ? (INTIME > 0 ? static_cast<int>(INTIME) : B.PACKETDATA) : MOST;
	// A control transfer (setting up, reading the pins) is given up after a second, not libftdi's
	// five. The bulk transfers of a round trip are resubmitted by libftdi when they time out: each
	// round trip has a deadline of its own (WAITFOR).
	B.FTDI.usb_read_timeout = 1000;
	B.FTDI.usb_write_timeout = 1000;
	unsigned char PINSNOW = 0;
	if (ftdi_set_latency_timer(&B.FTDI, 1) != 0 || ftdi_set_bitmode(&B.FTDI, OUTPUTPINS, BITMODE_SYNCBB) != 0 ||
	    ftdi_set_baudrate(&B.FTDI, CHIPRATE(*B.CHIP, WIRETIME)) != 0 || ftdi_tcioflush(&B.FTDI) != 0 ||
	    ftdi_read_pins(&B.FTDI, &PINSNOW) != 0) {
		REPORT(0, "cannot set up the board %s for bit-bang: %s", B.BOARDNAME, ftdi_get_error_string(&B.FTDI));
		return NOTOPENED(nullptr);
	}
	// The pins keep what the last program left on them until the run puts the lines at rest.
	B.PINS = static_cast<uint8_t>(PINSNOW & OUTPUTPINS);
	return 0;
}

void BOARDCLOSE()
{
	if (B.OPENED && !PORTLOST())
		PORTFLUSH();
	if (B.OPENED)
		ftdi_usb_close(&B.FTDI);
	if (B.INITED)
		ftdi_deinit(&B.FTDI);
	B.OPENED = false;
	B.INITED = false;
}
