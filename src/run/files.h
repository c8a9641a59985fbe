// SPDX-License-Identifier: GPL-2.0-or-later
// The files a run names, held to be distinct.
#pragma once

// True when PATH is the file OTHER, or leads there through symbolic links (also to an OTHER not
// there yet): by device and inode where both exist, else by the same name in the same directory.
bool LEADSTOFILE(const char *PATH, const char *OTHER);

// A file of the run: its name (nullptr: none this run), what it is in the messages' words ("the
// trace file", said before its name; or, for a file of a fixed name, said in its place), and
// whether the run writes it (ROM.BIN, a trace, a .st2 image), replacing what it names.
struct RUNFILE {
	const char *PATH;
	const char *WHAT;
	bool FIXED;
	bool WRITTEN;
};
// The most files of its own a back end may name (BACKEND.FILES).
inline constexpr int MOSTFILES = 8;

// Checks, before anything is opened, that each file written is none of the others, named so or
// through links, either way. Returns EXITOK, or EXITUSAGE after saying which two are one.
int DISTINCTFILES(const RUNFILE *FILES, int COUNT);
