// SPDX-License-Identifier: GPL-2.0-or-later
// Whole-buffer reads and writes of files: the images and the trace.
#include "rawfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

int READFD(int FD, uint8_t *BUFFER, size_t SIZE, size_t *GOT)
{
	*GOT = 0;
	while (*GOT < SIZE) {
		ssize_t N = read(FD, BUFFER + *GOT, SIZE - *GOT);
		if (N > 0)
			*GOT += static_cast<size_t>(N);
		else if (N == 0)
			return 0;
		else if (errno != EINTR)
			return errno;
	}
	return 0;
}

int READRAW(const char *PATH, uint8_t *BUFFER, size_t SIZE, size_t *GOT)
{
	*GOT = 0;
	int FD = open(PATH, O_RDONLY | O_CLOEXEC);
	if (FD < 0)
		return errno;
	int ERROR = READFD(FD, BUFFER, SIZE, GOT);
	close(FD);
	return ERROR;
}

int WRITERAW(int FD, const void *BUFFER, size_t SIZE)
{
	const char *AT = static_cast<const char *>(BUFFER);
	size_t DONE = 0;
	while (DONE < SIZE) {
		ssize_t N = write(FD, AT + DONE, SIZE - DONE);
		if (N < 0 && errno == EINTR)
			continue;
		if (N <= 0)
			return N < 0 ? errno : EIO;
		DONE += static_cast<size_t>(N);
	}
	return 0;
}

void PARTNERSTEP()
{
	timespec STEP = {0, 10000000L};
	nanosleep(&STEP, nullptr);
}

bool SPLITPATH(const char *PATH, char *DIR, size_t SIZE, const char **NAME)
{
	const char *SLASH = strrchr(PATH, '/');
	if (SLASH == nullptr) {
		snprintf(DIR, SIZE, ".");
		*NAME = PATH;
		return true;
	}
	int LENGTH = SLASH == PATH ? 1 : static_cast<int>(SLASH - PATH); // "/x" lives in "/"
	snprintf(DIR, SIZE, "%.*s", LENGTH, PATH);
	*NAME = SLASH + 1;
	return **NAME != '\0';
}
