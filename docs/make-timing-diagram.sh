#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Makes docs/read-0455.svg: READ(0x0455) with the data 0xAA (alternating bits), traced on the
# simulated adapter. usage: docs/make-timing-diagram.sh [BUILD-DIRECTORY]
set -eu
docs=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$docs/../build}" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
python3 -c 'import sys; b = bytearray(range(256)) * 4; b[0x55] = 0xAA; sys.stdout.buffer.write(b)' > cart.bin
head -c 512 cart.bin > TENNIS.BIN
"$build/studio2dump-sim" --vcd trace.vcd cart.bin > /dev/null
python3 "$docs/vcd2svg.py" trace.vcd 0x0455 > "$docs/read-0455.svg"
echo "wrote $docs/read-0455.svg"
