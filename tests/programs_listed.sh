#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# The back ends' rows (studio2dump_backend in CMakeLists.txt) are the one list of programs: every
# list of them in prose names each program, or its folder, and no other. Usage: programs_listed.sh
# SOURCE_DIR
set -eu
cd "$1"
fail() { echo "programs_listed: $*" >&2; exit 1; }
rows=$(sh tools/backends .)
[ -n "$rows" ] || fail "CMakeLists.txt has no back end's row"
programs=$(echo "$rows" | awk '{ print $1 }' | sort)
folders=$(echo "$rows" | awk '{ print $2 }' | sort)

# README.md's list of the programs: its bullets, each opening with a program's name.
listed=$(awk '/^## The programs$/ { on = 1; next } /^## / { on = 0 } on' README.md |
  sed -n 's/^- `\([^`]*\)`:.*/\1/p' | sort)
[ "$listed" = "$programs" ] || fail "README.md's programs are $(echo $listed), the rows' $(echo $programs)"

# Its count of them, in words.
count=$(echo "$programs" | wc -l)
word=$(echo "one two three four five six seven eight nine" | cut -d' ' -f"$count")
grep -q "puts the $word programs in" README.md || fail "README.md does not say it puts the $word programs in /usr/bin"

# The folders named in a passage: src/NAME/ for each back end's NAME (and no back end's other).
folders_in() {
  echo "$1" | grep -o 'src/[a-z]*/' | sed 's|src/||; s|/||' | sort -u | grep -Ev '^(run|image|adapter|port|util)$' || true
}
# The seam's header names each back end's folder.
seam=$(sed -n '/^\/\/ /p' src/port/portio.h | sed -n '1,12p')
[ "$(folders_in "$seam")" = "$folders" ] ||
  fail "src/port/portio.h names the folders $(folders_in "$seam" | tr '\n' ' '), the rows' $(echo $folders)"
# The developers' guide, twice: the folders of the code, and the layers.
code=$(awk '/^4\. The back ends, each a folder:/ { on = 1 } /^5\. / { on = 0 } on' docs/development.md)
[ "$(folders_in "$code")" = "$folders" ] ||
  fail "docs/development.md's back ends are $(folders_in "$code" | tr '\n' ' '), the rows' $(echo $folders)"
layers=$(awk '/^Layers, top down/ { on = 1 } on && /^$/ { exit } on' docs/development.md)
[ "$(folders_in "$layers")" = "$folders" ] ||
  fail "docs/development.md's layers name $(folders_in "$layers" | tr '\n' ' '), the rows' $(echo $folders)"
# The package's description names each program.
description=$(sed -n '/^Description:/,$p' debian/control)
for program in $programs; do
  echo "$description" | grep -qw -- "$program" || fail "debian/control's description does not name $program"
done
echo "every list of the programs names the rows' $(echo $programs)"
