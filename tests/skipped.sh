#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# After a test run, ctest runs this in the build directory: each test or case that was skipped, and
# why, read from the run's log (ctest itself names a skipped test but keeps its reason to -V).
# It only reports: it always succeeds.
# The log of this run: ctest writes it under this name and renames it only after this has run.
log=Testing/Temporary/LastTest.log.tmp
[ -r "$log" ] || log=Testing/Temporary/LastTest.log
[ -r "$log" ] || exit 0
awk '
	/^[0-9]+\/[0-9]+ Test: / { test = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", test); next }
	# GoogleTest: "FILE:LINE: Skipped", the reason on the lines after it, then "[  SKIPPED ] CASE".
	/: Skipped$/ { reason = ""; inreason = 1; next }
	inreason && /^\[  SKIPPED \] / {
		name = $4
		if (!(name in seen)) { seen[name] = 1; lines[++n] = "  " name ": " reason }
		inreason = 0
		next
	}
	inreason && !/^\[/ { reason = reason (reason == "" ? "" : " ") $0; next }
	inreason { inreason = 0 }
	# The scripts: a line "skipped: REASON" before they exit 77.
	/^skipped: / { r = $0; sub(/^skipped: /, "", r); if (!(test in seen)) { seen[test] = 1; lines[++n] = "  " test ": " r } }
	END {
		if (n == 0) exit
		print "Skipped, and why:"
		for (i = 1; i <= n; i++) print lines[i]
	}
' "$log"
exit 0
