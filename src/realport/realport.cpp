// SPDX-License-Identifier: GPL-2.0-or-later
// PORTWRITE/PORTREAD on the real port: ppdev when the kernel knows a port at PORT,
// direct I/O otherwise. Set up once before the run; the calls themselves only do the access.
#include "realport.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "directio.h"
#include "port.h"
#include "portio.h"
#include "portsetup.h"
#include "ppdev.h"
#include "report.h"

static const char TREE[] = "/proc/sys/dev/parport";
static int PPFD = -1;        // the claimed ppdev device, or -1 for direct I/O
static char DEVICE[64] = ""; // its path

// An access that fails mid-run (the claim lost, the card gone) ends the run, as a board pulled out
// does: said once, no access after it, and the run stops at the end of the read under way (what
// was read is garbage, and an earlier ROM.BIN must not be replaced by it); the port is released
// when the run is over.
static void LOSE(const char *ACCESS, int ERROR)
{
	LOSEPORT(ERROR, "the dump stopped, nothing was saved: %s on %s failed", ACCESS, DEVICE);
}

void PORTWRITE(uint16_t REGISTER, uint8_t VALUE)
{
	// Through ppdev only the data register can be written, and the run writes nothing else.
	if (PORTLOST())
		return;
	if (PPFD < 0)
		IOWRITE(REGISTER, VALUE);
	else if (int ERROR = PPWRITE(PPFD, VALUE); ERROR != 0)
		LOSE("writing the data register (PPWDATA)", ERROR);
}

uint8_t PORTREAD(uint16_t REGISTER)
{
	// Likewise, the run reads only the status register.
	if (PORTLOST())
		return 0;
	if (PPFD < 0)
		return IOREAD(REGISTER);
	uint8_t VALUE = 0;
	if (int ERROR = PPREAD(PPFD, &VALUE); ERROR != 0)
		LOSE("reading the status register (PPRSTATUS)", ERROR);
	return VALUE;
}

void PORTPAUSE()
{
	BUSYPAUSE();
}

static const char *PPADVICE(int PPSTEP, int PPERROR)
{
	switch (PPSTEP) {
	case PPNOTREE:
		return "load the parport_pc and ppdev modules (sudo modprobe parport_pc ppdev), "
		       "or check the card's address";
	case PPNOMATCH:
		return "check the card's address (cat /proc/ioports | grep parport) and build for it";
	case PPOPENFAILED:
		if (PPERROR == EACCES || PPERROR == EPERM)
			return "add your user to the group that owns the device, usually lp "
			       "(sudo usermod -aG lp $USER, then log in again)";
		if (PPERROR == ENOENT || PPERROR == ENODEV || PPERROR == ENXIO)
			return "load the ppdev module (sudo modprobe ppdev)";
		return "check the device and the kernel log (dmesg)";
	case PPHELD:
		return "stop that driver or program (the printer driver lp, a print service such as CUPS), "
		       "or unload lp (sudo rmmod lp)";
	case PPCLAIMFAILED:
		if (PPERROR == EBUSY) {
			static char KEPT[160];
			snprintf(KEPT, sizeof KEPT,
				 "another driver or program kept the port for more than %u seconds (the printer driver "
				 "lp, a print service such as CUPS): stop it, or unload lp (sudo rmmod lp)",
				 CLAIMSECONDS);
			return KEPT;
		}
		if (PPERROR == ENXIO || PPERROR == ENODEV)
			return "the kernel's driver has lost the port: check the kernel log (dmesg), and reload "
			       "parport_pc";
		return "check the kernel log (dmesg)";
	case PPLISTFAILED:
		return "check the kernel log (dmesg), and run the dump again";
	default:
		return "check the port's mode in the BIOS set-up (SPP, or EPP/ECP) and the kernel log (dmesg)";
	}
}

void PORTFAILURE(uint16_t ADDRESS, int PPSTEP, int PPERROR, const char *PPDEVICE, const char *HOLDER, int IOERROR)
{
	REPORT(0, "cannot reach the parallel port at 0x%03x; nothing was read.", ADDRESS);
	switch (PPSTEP) {
	case PPNOTREE:
		DETAIL("ppdev: the kernel knows no parallel port (%s is missing)", TREE);
		break;
	case PPNOMATCH:
		DETAIL("ppdev: the kernel knows no parallel port at 0x%03x", ADDRESS);
		LISTPARPORTS(TREE);
		break;
	case PPOPENFAILED:
		DETAIL("ppdev: cannot open %s: %s", PPDEVICE, strerror(PPERROR));
		break;
	case PPHELD:
		DETAIL("ppdev: %s is held by %s", PPDEVICE, HOLDER);
		break;
	case PPCLAIMFAILED:
		DETAIL("ppdev: cannot claim %s: %s", PPDEVICE, strerror(PPERROR));
		break;
	case PPLISTFAILED:
		DETAIL("ppdev: cannot read the kernel's list of parallel ports (%s): %s", TREE, strerror(PPERROR));
		break;
	default:
		DETAIL("ppdev: cannot drive the data lines of %s: %s", PPDEVICE, strerror(PPERROR));
		break;
	}
	DETAIL("  %s.", PPADVICE(PPSTEP, PPERROR));
	if (IOERROR == 0) {
		DETAIL(PPSTEP == PPLISTFAILED
			       ? "direct I/O: not tried, since a driver of the kernel's may have this port."
			       : "direct I/O: not tried, since the kernel's parport driver has this port.");
		return;
	}
	switch (IOERROR) {
	case ENOTSUP:
		DETAIL("direct I/O: not available on this architecture.");
		break;
	case ENOSYS:
		DETAIL("direct I/O: ioperm(0x%03x): %s", ADDRESS, strerror(IOERROR));
		DETAIL("  this kernel was built without it (CONFIG_X86_IOPL_IOPERM); use ppdev above.");
		break;
	case ENXIO:
		DETAIL("direct I/O: no port answers at 0x%03x (its control register, 0x%03x, does not keep what is "
		       "written)",
		       ADDRESS, ADDRESS + 2U);
		DETAIL("  check the card's address, and that the port is enabled in the BIOS set-up.");
		break;
	default:
		DETAIL("direct I/O: ioperm(0x%03x): %s", ADDRESS, strerror(IOERROR));
		DETAIL("  direct I/O needs root (CAP_SYS_RAWIO), and kernel lockdown (Secure Boot) forbids it.");
		break;
	}
}

// Set-user-ID root is only for ioperm: give it up before any of the user's files (TENNIS.BIN,
// ROM.BIN, a trace) is opened.
// The I/O permission and the claimed device stay ours.
int DROPROOT()
{
	gid_t GID = getgid();
	uid_t UID = getuid();
	if (getegid() != GID && setresgid(GID, GID, GID) != 0)
		return errno;
	if (geteuid() != UID && setresuid(UID, UID, UID) != 0)
		return errno;
	// It must hold: a process that can become root again has given nothing up.
	if (UID != 0 && (setresuid(static_cast<uid_t>(-1), 0, static_cast<uid_t>(-1)) == 0 || geteuid() == 0))
		return EPERM;
	return 0;
}

int PORTOPEN()
{
	char HOLDER[64];
	int PPERROR = 0;
	int PPRESULT = PPOPEN(TREE, PORT, DEVICE, sizeof DEVICE, HOLDER, sizeof HOLDER, &PPERROR);
	if (PPRESULT >= 0) {
		PPFD = PPRESULT;
	} else {
		// Direct I/O only where the kernel has no driver for the port: behind the back of
		// a driver that holds it, the two would fight over the lines.
		bool DRIVERLESS = PPRESULT == -PPNOTREE || PPRESULT == -PPNOMATCH;
		int IOERROR = DRIVERLESS ? IOOPEN(PORT) : 0;
		if (!DRIVERLESS || IOERROR != 0) {
			PORTFAILURE(PORT, -PPRESULT, PPERROR, DEVICE, HOLDER, IOERROR);
			return EXITFAILED;
		}
		snprintf(DEVICE, sizeof DEVICE, "I/O port 0x%03x", static_cast<unsigned>(PORT));
	}
	if (int ERROR = DROPROOT(); ERROR != 0) {
		REPORT(ERROR, "stopping before any file is opened: cannot give up set-user-ID root for good");
		PORTCLOSE();
		return EXITFAILED;
	}
	return EXITOK;
}

void PORTCLOSE()
{
	if (PPFD >= 0)
		PPCLOSE(PPFD);
	PPFD = -1;
}
