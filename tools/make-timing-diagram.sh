#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Makes docs/read-0455.svg: READ(0x0455) with the data 0xAA (alternating bits), traced on the
# simulated adapter. usage: tools/make-timing-diagram.sh [BUILD-DIRECTORY]
set -eu
tools=$(cd "$(dirname "$0")" && pwd)
docs=$(cd "$tools/../docs" && pwd)
build=$(cd "${1:-$tools/../build}" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
python3 -c 'import sys; b = bytearray(range(256)) * 4; b[0x55] = 0xAA; sys.stdout.buffer.write(b)' > cart.bin
dd if=cart.bin of=TENNIS.BIN bs=512 count=1 status=none
# The trace's times are real: a read the machine interrupted is refused by vcd2svg.py, and traced
# again. The diagram is replaced only by one drawn whole.
for try in 1 2 3 4 5 6 7 8 9 10; do
  "$build/studio2dump-sim" --vcd trace.vcd cart.bin > /dev/null 2> sim.err || { cat sim.err >&2; exit 1; }
  if python3 "$tools/vcd2svg.py" trace.vcd 0x0455 > read.svg; then
    mv read.svg "$docs/read-0455.svg"
    echo "wrote $docs/read-0455.svg"
    exit 0
  fi
done
echo "make-timing-diagram.sh: every read of 0x0455 was interrupted; try on a quieter machine" >&2
exit 1
