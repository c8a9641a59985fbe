// SPDX-License-Identifier: GPL-2.0-or-later
// Small text helpers: decimal numbers, printable text, hex digits, the start of a small file.
#include "text.h"

#include <fcntl.h>
#include <unistd.h>

// On false, neither *VALUE nor *AFTER is written. "5,7" gives 5 with *AFTER at the comma, so a
// caller wanting nothing but a number must check *AFTER itself.
bool DECIMAL(const char *TEXT, unsigned long MOST, unsigned long *VALUE, const char **AFTER)
{
	if (*TEXT < '0' || *TEXT > '9')
		return false;
	unsigned long READ = 0;
	for (; *TEXT >= '0' && *TEXT <= '9'; TEXT++) {
		READ = READ * 10 + static_cast<unsigned long>(*TEXT - '0');
		if (READ > MOST)
			return false;
	}
	*VALUE = READ;
	if (AFTER != nullptr)
		*AFTER = TEXT;
	return true;
}

void HEXTEXT(const unsigned char *BYTES, size_t SIZE, char *TEXT)
{
	static const char DIGITS[] = "0123456789abcdef";
	for (size_t I = 0; I < SIZE; I++) {
		// High half first: 0xA5 becomes "a5".
		TEXT[2 * I] = DIGITS[BYTES[I] >> 4];
		TEXT[2 * I + 1] = DIGITS[BYTES[I] & 0x0F];
	}
	TEXT[2 * SIZE] = '\0';
}

void PRINTABLE(char *TEXT)
{
	// Bytes from 0x80 up are caught whether char is signed (below 0x20) or not (above 0x7E).
	for (char *AT = TEXT; *AT != '\0'; AT++)
		if (*AT < 0x20 || *AT > 0x7E)
			*AT = '?';
}

bool READSMALL(const char *PATH, char *TEXT, size_t SIZE)
{
	int FD = open(PATH, O_RDONLY | O_CLOEXEC);
	if (FD < 0)
		return false;
	// One byte is kept back for the ending zero; on failure none is written, so the caller must
	// fill TEXT itself.
	ssize_t N = read(FD, TEXT, SIZE - 1);
	close(FD);
	if (N <= 0)
		return false;
	TEXT[N] = '\0';
	return true;
}
