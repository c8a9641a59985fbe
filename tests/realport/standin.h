// SPDX-License-Identifier: GPL-2.0-or-later
// A stand-in for the kernel's ppdev driver, /proc/sys/dev/parport and the x86 port instructions,
// put in place of the system calls by mocks (wrap.h), with the simulated adapter on its lines:
// the real port back end and studio2dump's own main run whole, with no port.
#pragma once

#include <string>

#include "testutil.h"

struct Standin {
	std::string tree;          // the directory that stands for /proc/sys/dev/parport; "" for none
	int openError = 0;         // errno for opening /dev/parportN
	int claimError = 0;        // errno for PPCLAIM
	bool claimBlocks = false;  // PPCLAIM sleeps until a signal comes, as while another driver has the port
	int dataDirError = 0;      // errno for PPDATADIR
	int listError = 0;         // errno for reading the tree's list of ports, after its first entry
	long failAt = 0;           // the data access (counting from 1) that fails, 0 for none
	int failError = 0;         // and its errno
	int iopermError = 0;       // errno for ioperm
	bool portAnswers = true;   // the control register keeps what is written (direct I/O)
	bool dropPretends = false; // setresuid and setresgid claim success and change nothing
};

// A stand-in /proc/sys/dev/parport: parport0 at the given base, held by holder.
struct Tree {
	TempDir dir{false};
	explicit Tree(long base, const char *holder = "none");
};

// The stand-in's set-up for the next run.
extern Standin standin;
// Puts the stand-in in place of the system calls, for the rest of this process.
void standinInstall();

// What the stand-in saw, one line per call, in order, with runs of register accesses counted
// as "data xN"; kept in memory shared with the child processes that run the tool.
void standinReset();
std::string standinLog();
void standinNote(const std::string &line);
