// SPDX-License-Identifier: GPL-2.0-or-later
// Messages on stderr, all through one routine: "program: message[: reason]", each kept for the
// run's report.
// The helpers' returns, as in every header here: a call that can fail returns 0 or an errno value
// (said or not, as its header tells), one that asks returns a bool; the exit statuses below are the
// run's and the wires' own steps'.
#pragma once

// The exit statuses, one meaning each in every program.
inline constexpr int EXITOK = 0;        // the dump was saved, or a question answered
inline constexpr int EXITFAILED = 1;    // nothing saved: no port, the port lost, the save failed
inline constexpr int EXITUSAGE = 2;     // a wrong command line, cartridge image or trace file
inline constexpr int EXITVIOLATION = 3; // the simulated adapter saw the protocol broken
inline constexpr int EXITDIFFER = 4;    // --verify: the two reads differ, nothing saved

// The program's name in every message; each main sets it once, before anything is reported.
extern const char *PROGRAM;

// Writes "PROGRAM: message" and, when ERROR is an errno value (not 0), ": " and its text.
void REPORT(int ERROR, const char *FORMAT, ...) __attribute__((format(printf, 2, 3)));
// Writes one indented line that goes on with the message just reported.
void DETAIL(const char *FORMAT, ...) __attribute__((format(printf, 1, 2)));

// Marks the message just reported as what ended the run (the first so marked holds): a port lost,
// an image not saved, reads that differ.
void SAIDCAUSE();
// Every line said on stderr so far, each ended by a new line ("" before any), for the run's report;
// and the message marked as what ended the run, without the program's name (nullptr: none was).
const char *SAIDSOFAR();
const char *CAUSESAID();
