// SPDX-License-Identifier: GPL-2.0-or-later
// Who else has a device: a process with it open, a lock on it, or a UUCP lock file for it.
#pragma once

#include <cstddef>

// What was seen of the holders of a device.
struct HOLDING {
	bool HELD;   // another process has it open or locked: WHO names it
	bool UNSEEN; // some processes could not be looked into (other users'): one of them may hold it
	char WHO[400];
};

// Looks for another process that holds the character device NODE: one that has it open (among
// the processes this user may look into: all of them for root, their own for a user), one with a
// lock on it (/proc/locks, which lists every user's), or the live process a UUCP lock file names
// (LCK..NAME in /run/lock or /var/lock, as terminal programs leave them). WHO is "cat (process
// 123)", with how it holds the device when by a lock. Nothing is held when NODE is no device.
HOLDING HOLDEROF(const char *NODE);
