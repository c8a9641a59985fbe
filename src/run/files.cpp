// SPDX-License-Identifier: GPL-2.0-or-later
// The files a run names: those it writes (ROM.BIN, the trace, the .st2 image) must be none of the
// others it reads or writes, named so or reached through links.
#include "files.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "image.h"
#include "rawfile.h"
#include "report.h"

static bool SAMEINODE(const char *A, const char *B)
{
	struct stat SA, SB;
	return stat(A, &SA) == 0 && stat(B, &SB) == 0 && SA.st_dev == SB.st_dev && SA.st_ino == SB.st_ino;
}

// True when A and B are one file: by device and inode where both exist, else by the same
// name in the same directory (a ROM.BIN that the run is about to create, say).
static bool SAMEFILE(const char *A, const char *B)
{
	if (SAMEINODE(A, B))
		return true;
	char DIRA[PATH_MAX], DIRB[PATH_MAX];
	const char *NAMEA, *NAMEB;
	return SPLITPATH(A, DIRA, sizeof DIRA, &NAMEA) && SPLITPATH(B, DIRB, sizeof DIRB, &NAMEB) &&
	       strcmp(NAMEA, NAMEB) == 0 && SAMEINODE(DIRA, DIRB);
}

// Where PATH leads: through symbolic links, also one that leads nowhere yet (into TARGET), so
// that a link to a ROM.BIN still to be written is seen for what it is. PATH itself when it is no link.
static const char *FOLLOW(const char *PATH, char *TARGET, size_t SIZE)
{
	char LINK[PATH_MAX];
	snprintf(TARGET, SIZE, "%s", PATH);
	for (int HOPS = 0; HOPS < 40; HOPS++) {
		struct stat ST;
		if (lstat(TARGET, &ST) != 0 || !S_ISLNK(ST.st_mode))
			break;
		ssize_t N = readlink(TARGET, LINK, sizeof LINK - 1);
		if (N <= 0)
			break;
		LINK[N] = '\0';
		// A relative link is relative to the directory that holds it.
		const char *SLASH = strrchr(TARGET, '/');
		char NEXT[PATH_MAX];
		int LENGTH = LINK[0] == '/' || SLASH == nullptr
				     ? snprintf(NEXT, sizeof NEXT, "%s", LINK)
				     : snprintf(NEXT, sizeof NEXT, "%.*s/%s", static_cast<int>(SLASH - TARGET), TARGET,
						LINK);
		if (LENGTH < 0 || static_cast<size_t>(LENGTH) >= sizeof NEXT || static_cast<size_t>(LENGTH) >= SIZE)
			break;
		memcpy(TARGET, NEXT, static_cast<size_t>(LENGTH) + 1);
	}
	return TARGET;
}

bool LEADSTOFILE(const char *PATH, const char *OTHER)
{
	char TARGET[PATH_MAX];
	return SAMEFILE(FOLLOW(PATH, TARGET, sizeof TARGET), OTHER);
}

int DISTINCTFILES(const RUNFILE *FILES, int COUNT)
{
	for (int I = 0; I < COUNT; I++)
		for (int J = I + 1; J < COUNT; J++) {
			const RUNFILE &A = FILES[I], &B = FILES[J];
			if (A.PATH == nullptr || B.PATH == nullptr || (!A.WRITTEN && !B.WRITTEN))
				continue;
			if (!(A.WRITTEN && LEADSTOFILE(A.PATH, B.PATH)) && !(B.WRITTEN && LEADSTOFILE(B.PATH, A.PATH)))
				continue;
			// The file the user named comes first, the fixed one after it in its own words.
			const RUNFILE &ONE = A.FIXED && !B.FIXED ? B : A, &OTHER = &ONE == &A ? B : A;
			REPORT(0, "%s%s%s is %s%s%s; choose another name", ONE.WHAT, ONE.FIXED ? "" : " ",
			       ONE.FIXED ? "" : ONE.PATH, OTHER.WHAT, OTHER.FIXED ? "" : " ",
			       OTHER.FIXED ? "" : OTHER.PATH);
			return EXITUSAGE;
		}
	return EXITOK;
}
