// PORTWRITE/PORTREAD on the real port: ppdev when the kernel knows a port at PORT,
// direct I/O otherwise. Set up once before the run; the calls themselves only do the access.
#include "realport.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "../port/port.h"
#include "directio.h"
#include "portsetup.h"
#include "ppdev.h"
#include "report.h"

static int PPFD = -1; // the claimed ppdev device, or -1 for direct I/O

void PORTWRITE(uint16_t IOADDRESS, uint8_t VALUE)
{
	// Through ppdev only the data register can be written, and the run writes nothing else.
	if (PPFD >= 0)
		PPWRITE(PPFD, VALUE);
	else
		IOWRITE(IOADDRESS, VALUE);
}

uint8_t PORTREAD(uint16_t IOADDRESS)
{
	// Likewise, the run reads only the status register.
	if (PPFD >= 0)
		return PPREAD(PPFD);
	return IOREAD(IOADDRESS);
}

static const char *PPADVICE(int PPSTEP, int PPERROR)
{
	switch (PPSTEP) {
	case PPNOTREE:
		return "load the parport_pc and ppdev modules (sudo modprobe parport_pc ppdev), "
		       "or check the card's address";
	case PPNOMATCH:
		return "check the card's address (the ports the kernel knows are listed, in decimal, in "
		       "/proc/sys/dev/parport/*/base-addr) and build with -DSTUDIO2DUMP_PORT=that address";
	case PPOPENFAILED:
		if (PPERROR == EACCES || PPERROR == EPERM)
			return "add your user to the group that owns the device, usually lp "
			       "(sudo usermod -aG lp $USER, then log in again)";
		if (PPERROR == ENOENT || PPERROR == ENODEV || PPERROR == ENXIO)
			return "load the ppdev module (sudo modprobe ppdev)";
		return "check the device and the kernel log (dmesg)";
	case PPCLAIMFAILED:
		return "another driver or program holds the port (the printer driver lp, a print service "
		       "such as CUPS): stop it, or unload lp (sudo rmmod lp)";
	default:
		return "check the port's mode in the BIOS set-up (SPP, or EPP/ECP) and the kernel log (dmesg)";
	}
}

void PORTFAILURE(uint16_t ADDRESS, int PPSTEP, int PPERROR, const char *DEVICE, int IOERROR)
{
	REPORT(0, "cannot reach the parallel port at 0x%03x; nothing was read.", ADDRESS);
	switch (PPSTEP) {
	case PPNOTREE:
		DETAIL("ppdev: the kernel knows no parallel port (/proc/sys/dev/parport is missing)");
		break;
	case PPNOMATCH:
		DETAIL("ppdev: the kernel knows no parallel port at 0x%03x", ADDRESS);
		break;
	case PPOPENFAILED:
		DETAIL("ppdev: cannot open %s: %s", DEVICE, strerror(PPERROR));
		break;
	case PPCLAIMFAILED:
		DETAIL("ppdev: cannot claim %s: %s", DEVICE, strerror(PPERROR));
		break;
	default:
		DETAIL("ppdev: cannot drive the data lines of %s: %s", DEVICE, strerror(PPERROR));
		break;
	}
	DETAIL("  %s.", PPADVICE(PPSTEP, PPERROR));
	if (IOERROR == 0) {
		DETAIL("direct I/O: not tried, since the kernel's parport driver has this port.");
		return;
	}
	if (IOERROR == ENOTSUP) {
		DETAIL("direct I/O: not available on this architecture.");
		return;
	}
	DETAIL("direct I/O: ioperm(0x%03x): %s", ADDRESS, strerror(IOERROR));
	if (IOERROR == ENOSYS)
		DETAIL("  this kernel was built without it (CONFIG_X86_IOPL_IOPERM); use ppdev above.");
	DETAIL("  direct I/O needs root (CAP_SYS_RAWIO), and kernel lockdown (Secure Boot) forbids it.");
}

// Set-user-ID root is only for ioperm: give it up before any file is opened.
// The I/O permission and the claimed device stay ours.
int DROPROOT()
{
	gid_t GID = getgid();
	uid_t UID = getuid();
	if (getegid() != GID && setresgid(GID, GID, GID) != 0)
		return errno;
	if (geteuid() != UID && setresuid(UID, UID, UID) != 0)
		return errno;
	return 0;
}

int PORTOPEN()
{
	char DEVICE[64];
	int PPERROR = 0;
	int PPRESULT = PPOPEN("/proc/sys/dev/parport", PORT, DEVICE, sizeof DEVICE, &PPERROR);
	if (PPRESULT >= 0) {
		PPFD = PPRESULT;
	} else {
		// Direct I/O only where the kernel has no driver for the port: behind the back of
		// a driver that holds it, the two would fight over the lines.
		bool DRIVERLESS = PPRESULT == -PPNOTREE || PPRESULT == -PPNOMATCH;
		int IOERROR = DRIVERLESS ? IOOPEN(PORT) : 0;
		if (!DRIVERLESS || IOERROR != 0) {
			PORTFAILURE(PORT, -PPRESULT, PPERROR, DEVICE, IOERROR);
			return 1;
		}
	}
	if (int ERROR = DROPROOT(); ERROR != 0) {
		REPORT(ERROR, "stopping: cannot give up set-user-ID privileges");
		PORTCLOSE();
		return 1;
	}
	return 0;
}

void PORTCLOSE()
{
	if (PPFD >= 0)
		PPCLOSE(PPFD);
	PPFD = -1;
}
