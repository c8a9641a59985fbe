// SPDX-License-Identifier: GPL-2.0-or-later
// The port seam on an Arduino board through its serial device: the levels the run sets are queued
// as bytes for the firmware (wire.h), each held there for the pause, the samples asked for in
// their place, and at each flush the bytes go out and the samples come back, with the count of
// bytes the board took, so that a byte lost on the line shows.
#include "arduinoport.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "finding.h"
#include "holder.h"
#include "port.h"
#include "portio.h"
#include "report.h"
#include "text.h"
#include "wire.h"

#if !defined(STUDIO2DUMP_ARDUINOPAUSE)
#error "STUDIO2DUMP_ARDUINOPAUSE comes from the build (CMakeLists.txt)"
#endif
const long ARDUINOPAUSE = STUDIO2DUMP_ARDUINOPAUSE;
static constexpr long PERCENTNS = 100L * 1000L; // a hundredth of the cycles a microsecond, a nanosecond
const long PAUSECYCLES = (ARDUINOPAUSE * static_cast<long>(WIRECLOCK / 1000000UL) * 101L + PERCENTNS - 1) / PERCENTNS;

static constexpr int QUEUESIZE = 256;

static struct {
	int FD;
	char DEVICE[256];
	char FIRMWARE[64];
	uint8_t QUEUE[QUEUESIZE];
	int QUEUED;
	uint8_t *WANTINTO[WIREMOSTSAMPLES];
	int WANTED;
	bool PENDING; // a sample asked for, to be taken before the next level
	bool OWED;    // the last level's own pause not yet claimed by a SYSDELAY
	bool UNSEEN;  // other users' processes could not be looked into for a holder of the device
} A = {-1, "", "", {}, 0, {}, 0, false, false, false};

// Milliseconds by the monotonic clock, in 64 bits: in a 32-bit long they would pass 2^31 after some
// 25 days of the machine's uptime, and every deadline after it go wrong.
static int64_t NOWMS()
{
	timespec NOW;
	clock_gettime(CLOCK_MONOTONIC, &NOW);
	return static_cast<int64_t>(NOW.tv_sec) * 1000 + NOW.tv_nsec / 1000000;
}

// Reads SIZE bytes into INTO within MS milliseconds; the count read (less: the deadline passed),
// or -1 with errno (the device gone).
static long READWITHIN(uint8_t *INTO, size_t SIZE, long MS)
{
	size_t GOT = 0;
	int64_t UNTIL = NOWMS() + MS;
	while (GOT < SIZE) {
		int64_t LEFT = UNTIL - NOWMS();
		if (LEFT <= 0)
			break;
		pollfd P = {A.FD, POLLIN, 0};
		int READY = poll(&P, 1, static_cast<int>(LEFT < INT_MAX ? LEFT : INT_MAX));
		if (READY < 0 && errno == EINTR)
			continue;
		if (READY < 0)
			return -1;
		if (READY == 0)
			break;
		if ((P.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 && (P.revents & POLLIN) == 0) {
			errno = EIO;
			return -1;
		}
		ssize_t N = read(A.FD, INTO + GOT, SIZE - GOT);
		if (N < 0 && (errno == EINTR || errno == EAGAIN))
			continue;
		if (N <= 0) {
			if (N == 0)
				errno = EIO;
			return -1;
		}
		GOT += static_cast<size_t>(N);
	}
	return static_cast<long>(GOT);
}

// Writes SIZE bytes within MS milliseconds; false with errno when it cannot.
static bool WRITEWITHIN(const uint8_t *FROM, size_t SIZE, long MS)
{
	size_t PUT = 0;
	int64_t UNTIL = NOWMS() + MS;
	while (PUT < SIZE) {
		ssize_t N = write(A.FD, FROM + PUT, SIZE - PUT);
		if (N > 0) {
			PUT += static_cast<size_t>(N);
			continue;
		}
		if (N < 0 && errno != EAGAIN && errno != EINTR)
			return false;
		int64_t LEFT = UNTIL - NOWMS();
		if (LEFT <= 0) {
			errno = ETIMEDOUT;
			return false;
		}
		pollfd P = {A.FD, POLLOUT, 0};
		poll(&P, 1, static_cast<int>(LEFT < INT_MAX ? LEFT : INT_MAX));
	}
	return true;
}

static void BOARDLOST(int ERROR, const char *WHAT)
{
	LOSEPORT(ERROR, "the board on %s %s in the middle of the dump; nothing was saved", A.DEVICE, WHAT);
	if (ERROR != 0)
		DETAIL("Was it unplugged, or its cable loose? Plug it back in and run the dump again.");
	else
		DETAIL("Check the cable, and that nothing else sends to the board, and run the dump again.");
}

// Room for one more byte and one more sample, and for the take and flush that may end them: what is
// queued goes out first where there is not. Called before a byte is made, so that a flush never
// comes between a sample asked for and the level that takes it.
static void ROOM()
{
	if (A.QUEUED >= QUEUESIZE - 3 || A.WANTED == WIREMOSTSAMPLES)
		PORTFLUSH();
}

void PORTWRITE(uint16_t REGISTER, uint8_t VALUE)
{
	(void)REGISTER; // the data register: the six lines
	if (PORTLOST())
		return;
	ROOM();
	A.QUEUE[A.QUEUED++] = static_cast<uint8_t>(WIRELEVEL | (A.PENDING ? WIRESAMPLE : 0) | (VALUE & WIRELINES));
	A.PENDING = false;
	A.OWED = true;
}

// The board holds each level for the pause: the SYSDELAY after a level is that one; any other
// is a pause of its own.
void PORTPAUSE()
{
	if (PORTLOST())
		return;
	if (A.OWED) {
		A.OWED = false;
		return;
	}
	ROOM();
	A.QUEUE[A.QUEUED++] = WIREPAUSE;
}

void PORTSAMPLE(uint16_t REGISTER, uint8_t *INTO)
{
	(void)REGISTER; // the status register: DATAIN
	*INTO = 0;
	if (PORTLOST())
		return;
	ROOM();
	if (A.PENDING)
		A.QUEUE[A.QUEUED++] = WIRETAKE; // two samples with no level between them: the first taken now
	A.PENDING = true;
	A.OWED = false;
	A.WANTINTO[A.WANTED++] = INTO;
}

void PORTFLUSH()
{
	if (PORTLOST() || (A.QUEUED == 0 && A.WANTED == 0))
		return;
	if (A.PENDING)
		A.QUEUE[A.QUEUED++] = WIRETAKE;
	A.PENDING = false;
	A.QUEUE[A.QUEUED++] = WIREFLUSH;
	int SENT = A.QUEUED;
	A.QUEUED = 0;
	// The bytes take their time on the line (10 bits a byte) before the board can answer.
	long LINEMS = static_cast<long>(static_cast<unsigned long>(SENT) * 10UL * 1000UL / WIREBAUD) + 1;
	if (!WRITEWITHIN(A.QUEUE, static_cast<size_t>(SENT), ANSWERMS + LINEMS)) {
		BOARDLOST(errno == ETIMEDOUT ? 0 : errno,
			  errno == ETIMEDOUT ? "took no more bytes" : "could not be sent to");
		return;
	}
	uint8_t ANSWER[2 + WIREMOSTSAMPLES / 8];
	size_t LENGTH = 2 + static_cast<size_t>((A.WANTED + 7) / 8);
	long GOT = READWITHIN(ANSWER, 1, ANSWERMS + LINEMS);
	if (GOT == 1 && ANSWER[0] == A.WANTED)
		GOT += READWITHIN(ANSWER + 1, LENGTH - 1, ANSWERMS);
	if (GOT < 0) {
		BOARDLOST(errno, "could not be read from");
		return;
	}
	if (GOT == 0) {
		BOARDLOST(0, "stopped answering");
		return;
	}
	if (static_cast<size_t>(GOT) != LENGTH || ANSWER[0] != A.WANTED ||
	    ANSWER[LENGTH - 1] != static_cast<uint8_t>(SENT)) {
		BOARDLOST(0, "lost bytes on the serial line (the samples or the bytes it took do not add up)");
		return;
	}
	for (int I = 0; I < A.WANTED; I++)
		*A.WANTINTO[I] = (ANSWER[1 + I / 8] & (0x80 >> (I % 8))) != 0 ? DATAIN : 0;
	A.WANTED = 0;
}

uint8_t PORTREAD(uint16_t REGISTER)
{
	uint8_t VALUE = 0;
	PORTSAMPLE(REGISTER, &VALUE);
	PORTFLUSH();
	return VALUE;
}

// The firmware's HEX: the one the build made beside this program, when it runs from its build
// directory, else where the package installs it.
static const char *HEXFILE()
{
	static char PATH[PATH_MAX];
	ssize_t N = readlink("/proc/self/exe", PATH, sizeof PATH - 1);
	if (N > 0) {
		PATH[N] = '\0';
		char *SLASH = strrchr(PATH, '/');
		static const char NAME[] = "studio2dump-arduino.hex";
		if (SLASH != nullptr && static_cast<size_t>(SLASH + 1 - PATH) + sizeof NAME <= sizeof PATH) {
			memcpy(SLASH + 1, NAME, sizeof NAME);
			if (access(PATH, R_OK) == 0)
				return PATH;
		}
	}
	return STUDIO2DUMP_HEXPATH;
}

// The flash command for the firmware this program ships, for the board on DEVICE.
static void FLASHADVICE()
{
	DETAIL("Flash the firmware this program needs (an Uno at 115200 baud; an older Nano's bootloader takes "
	       "57600):");
	DETAIL("  avrdude -p atmega328p -c arduino -P %s -b 115200 -U flash:w:%s:i", A.DEVICE, HEXFILE());
}

static bool RAW()
{
	termios T;
	if (tcgetattr(A.FD, &T) != 0)
		return false;
	cfmakeraw(&T);
	T.c_cflag |= CLOCAL | CREAD;
	T.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS | CSTOPB | PARENB);
	T.c_cc[VMIN] = 0;
	T.c_cc[VTIME] = 0;
	cfsetispeed(&T, B1000000);
	cfsetospeed(&T, B1000000);
	if (tcsetattr(A.FD, TCSANOW, &T) != 0)
		return false;
	// An FT232R's driver holds short answers for its latency timer (16 ms a round trip)
	// unless asked for low latency, as setserial's low_latency asks; where a terminal has no such
	// setting, it stays as it is.
	serial_struct SERIAL;
	if (ioctl(A.FD, TIOCGSERIAL, &SERIAL) == 0) {
		SERIAL.flags |= ASYNC_LOW_LATENCY;
		ioctl(A.FD, TIOCSSERIAL, &SERIAL);
	}
	return true;
}

// The firmware answers every greeting it took: those sent while the first answer was on its way
// (a bootloader that let two through, a slow USB serial chip) bring more, which must not be read
// as the answers to what follows. What comes is read off until the line has been still for
// longer than a USB serial chip holds what it has (an FT232R's 16 ms latency timer). Returns 0,
// or EXITFAILED after saying the board never falls still.
static int QUIETEN()
{
	constexpr long STILLMS = 50, MOSTMS = 2000;
	int64_t UNTIL = NOWMS() + MOSTMS;
	uint8_t LEFTOVER[64];
	while (NOWMS() < UNTIL) {
		long GOT = READWITHIN(LEFTOVER, sizeof LEFTOVER, STILLMS);
		if (GOT < 0) {
			REPORT(errno, "cannot read from %s", A.DEVICE);
			return EXITFAILED;
		}
		if (GOT == 0)
			return 0;
	}
	REPORT(0, "the board on %s does not stop sending after its greeting", A.DEVICE);
	return EXITFAILED;
}

// Greets the firmware until it answers or GREETMS pass: the bootloader the open's reset started
// takes a second or two, and what it is sent meanwhile is lost. Returns 0, or EXITFAILED after
// saying what answered instead.
static int GREET()
{
	static const char NAME[] = WIRENAME " ";
	uint8_t LINE[64];
	size_t HAVE = 0;
	int ECHOES = 0; // our own greetings back: another sketch, which echoes, three times are enough
	int64_t UNTIL = NOWMS() + GREETMS;
	while (NOWMS() < UNTIL && ECHOES < 3) {
		const uint8_t HELLO = WIREHELLO;
		if (!WRITEWITHIN(&HELLO, 1, 1000)) {
			REPORT(errno, "cannot write to %s", A.DEVICE);
			return EXITFAILED;
		}
		int64_t LEFT = UNTIL - NOWMS();
		long GOT = READWITHIN(LINE + HAVE, 1, static_cast<long>(LEFT < 250 ? LEFT : 250));
		while (GOT == 1) {
			if (LINE[HAVE] == WIREHELLO && HAVE == 0) {
				ECHOES++;
				break;
			}
			if (LINE[HAVE] == '\n' || ++HAVE == sizeof LINE - 1)
				break;
			GOT = READWITHIN(LINE + HAVE, 1, 100);
		}
		if (GOT < 0) {
			REPORT(errno, "cannot read from %s", A.DEVICE);
			return EXITFAILED;
		}
		if (GOT == 1 && LINE[HAVE] == '\n') {
			LINE[HAVE] = '\0';
			// The greeting from where the firmware's name starts: what the bootloader said before
			// the firmware ran may lead it.
			const void *FROM = memmem(LINE, HAVE, NAME, sizeof NAME - 1);
			char SEEN[64], WANTED[64];
			snprintf(SEEN, sizeof SEEN, "%s",
				 FROM != nullptr ? static_cast<const char *>(FROM) : reinterpret_cast<char *>(LINE));
			snprintf(WANTED, sizeof WANTED, "%s%d", NAME, WIREVERSION);
			if (strcmp(SEEN, WANTED) == 0) {
				snprintf(A.FIRMWARE, sizeof A.FIRMWARE, "%s", SEEN);
				return QUIETEN();
			}
			PRINTABLE(SEEN);
			if (strncmp(SEEN, NAME, sizeof NAME - 1) == 0)
				REPORT(0, "the board on %s runs %s, and this program needs version %d of its firmware",
				       A.DEVICE, SEEN, WIREVERSION);
			else
				REPORT(0, "the board on %s answers '%s', not as studio2dump's firmware does", A.DEVICE,
				       SEEN);
			FLASHADVICE();
			return EXITFAILED;
		}
		HAVE = 0;
	}
	if (ECHOES > 0)
		REPORT(0,
		       "the board on %s sends back what it is sent: it runs another sketch, not studio2dump's firmware",
		       A.DEVICE);
	else if (A.UNSEEN) {
		// The board's answers may have gone to a program of another user's that has the device
		// open, which this user cannot see: that is said first, and the flashing only after it.
		REPORT(0,
		       "nothing answered on %s within %ld s: another user's program may have it open and be "
		       "taking its answers (this user cannot see other users' programs), or no studio2dump "
		       "firmware runs there",
		       A.DEVICE, GREETMS / 1000);
		DETAIL("See who has it: sudo fuser -v %s; end that program and run the dump again.", A.DEVICE);
		DETAIL("Where no program has it:");
	} else
		REPORT(0, "nothing answered on %s within %ld s: no studio2dump firmware runs there", A.DEVICE,
		       GREETMS / 1000);
	FLASHADVICE();
	return EXITFAILED;
}

static int SETPAUSE()
{
	uint8_t SET[3] = {WIRESETPAUSE, static_cast<uint8_t>(PAUSECYCLES & 0xFF),
			  static_cast<uint8_t>(PAUSECYCLES >> 8)};
	uint8_t ANSWER = 0;
	tcflush(A.FD, TCIFLUSH);
	if (!WRITEWITHIN(SET, sizeof SET, ANSWERMS) || READWITHIN(&ANSWER, 1, ANSWERMS) != 1 ||
	    ANSWER != WIRESETPAUSE) {
		REPORT(0, "the board on %s did not take the pause", A.DEVICE);
		return EXITFAILED;
	}
	return 0;
}

static int NOTOPENED()
{
	ARDUINOCLOSE();
	return EXITFAILED;
}

int ARDUINOOPEN(const char *DEVICE)
{
	ARDUINOCLOSE();
	A.QUEUED = A.WANTED = 0;
	A.PENDING = A.OWED = A.UNSEEN = false;
	PORTFOUND();
	if (DEVICE == nullptr) {
		if (FINDBOARD(A.DEVICE, sizeof A.DEVICE) != 0)
			return EXITFAILED;
	} else {
		snprintf(A.DEVICE, sizeof A.DEVICE, "%s", DEVICE);
		PRINTABLE(A.DEVICE);
	}
	// The path as given opens the device and finds its holder; A.DEVICE is the same, made printable,
	// for the messages.
	const char *PATH = DEVICE != nullptr ? DEVICE : A.DEVICE;
	A.FD = open(PATH, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
	if (A.FD < 0) {
		int ERROR = errno;
		REPORT(ERROR, "cannot open %s", A.DEVICE);
		HOLDING HELD = ERROR == EBUSY ? HOLDEROF(PATH) : HOLDING{};
		if (ERROR == EACCES)
			DETAIL("Serial devices are the group dialout's: sudo usermod -aG dialout $USER, then log in "
			       "again.");
		else if (HELD.HELD)
			DETAIL("%s has it; end that program and run the dump again.", HELD.WHO);
		return EXITFAILED;
	}
	if (!isatty(A.FD)) {
		REPORT(0, "%s is not a serial device", A.DEVICE);
		return NOTOPENED();
	}
	// The board is the run's alone: another program that has it open or locked is named, and
	// nothing is sent; once it is ours, no other may open it (TIOCEXCL) or lock it.
	HOLDING HELD = HOLDEROF(PATH);
	if (HELD.HELD || flock(A.FD, LOCK_EX | LOCK_NB) != 0) {
		if (!HELD.HELD)
			snprintf(HELD.WHO, sizeof HELD.WHO, "another program"); // a lock taken meanwhile
		REPORT(0, "%s is held by %s; nothing was sent to it", A.DEVICE, HELD.WHO);
		DETAIL("End that program (a serial monitor, say) and run the dump again.");
		return NOTOPENED();
	}
	// Other users' processes could not be looked into: should the board not answer, one of them
	// may be reading what it says.
	A.UNSEEN = HELD.UNSEEN;
	ioctl(A.FD, TIOCEXCL);
	if (!RAW()) {
		REPORT(errno, "cannot set %s to %lu baud", A.DEVICE, WIREBAUD);
		return NOTOPENED();
	}
	if (GREET() != 0 || SETPAUSE() != 0)
		return NOTOPENED();
	return 0;
}

void ARDUINOCLOSE()
{
	if (A.FD >= 0) {
		ioctl(A.FD, TIOCNXCL);
		close(A.FD);
	}
	A.FD = -1;
}

void ARDUINOSETTINGS(FILE *TO)
{
	fprintf(TO, "Pause = %ld ns on the wire (%ld cycles of the board's 16 MHz clock, 1%% more for its tolerance)\n",
		ARDUINOPAUSE, PAUSECYCLES);
	fprintf(TO, "Board = %s (%s, %lu baud)\n", A.DEVICE, A.FIRMWARE, WIREBAUD);
}

const char *ARDUINOSUMMARY()
{
	static char SUMMARY[80];
	snprintf(SUMMARY, sizeof SUMMARY, "an Arduino board, pause %ld ns on the wire", ARDUINOPAUSE);
	return SUMMARY;
}
