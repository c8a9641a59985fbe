#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# The protocol decoder: first its tests in sigrok-test's layout (tests/decoder), run by pdtest.py
# with pdrun; then whole traces of the simulator through sigrok-cli: a random cartridge decodes to
# its 1024 reads in address order with the cartridge's bytes and no warning, and a simulator whose
# HIGHLATCH never reaches the adapter draws a warning for every read (that a faulty read gives no
# byte, the captures of tests/decoder show). The decoder's channels must be
# the line map of src/port/port.h.
# usage: sigrok_test.sh SOURCE-DIRECTORY SIMULATOR FAULTY-SIMULATOR PDRUN
# PYTHON: the interpreter to run, where the build found one.
set -eu
python=${PYTHON:-python3}
source=$1 sim=$2 faulty=$3 pdrun=$4
command -v sigrok-cli > /dev/null || { echo "skipped: sigrok-cli is not installed"; exit 77; }
[ -x "$pdrun" ] || { echo "skipped: pdrun was not built (libsigrokdecode-dev and libsigrok-dev)"; exit 77; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export SIGROKDECODE_DIR="$source/sigrok"
"$python" "$source/tools/linemap.py" check-decoder "$source/sigrok/studio2/pd.py"
"$python" "$source/tools/linemap.py" check-session "$source/docs/studio2.pvs"
# The decoder's folder holds decoders alone: libsigrokdecode loads every one without a complaint.
listed=$(sigrok-cli -L 2>&1)
case $listed in *"Failed to load"*) echo "$listed" | grep "Failed to load"; exit 1 ;; esac
echo "$listed" | grep -q '^ *studio2 ' || { echo "sigrok-cli -L does not list studio2"; exit 1; }
# The end of a capture, as a newer libsigrokdecode reports it.
PYTHONDONTWRITEBYTECODE=1 "$python" "$source/tests/decoder/eof_test.py" "$source/sigrok" > /dev/null
channels=$("$python" "$source/tools/linemap.py" channels)
# decode TRACE INPUT-FORMAT [sigrok-cli options]
decode() { trace=$1 format=$2; shift 2; sigrok-cli -i "$trace" -I "$format" "$@" -P "studio2:$channels" 2>&1; }

"$python" "$source/tests/decoder/pdtest.py" "$pdrun" "$source/tests/decoder/test" "$source/tests/decoder/dumps" studio2 \
  > "$scratch/pdtest.txt" || { grep -v ': ok$' "$scratch/pdtest.txt"; exit 1; }

cd "$scratch"
# 10 ns samples: every line change is a pause (microseconds) from the next.
head -c 1024 /dev/urandom > cart.bin
"$sim" --vcd trace.vcd cart.bin > /dev/null 2>&1
decode trace.vcd vcd:downsample=10 -A studio2=read:warning > reads.txt
decode trace.vcd vcd:downsample=10 -B studio2 > bytes.bin

warnings=$(grep -vc ': Read ' reads.txt || true)
[ "$warnings" = 0 ] || { echo "warnings on a good trace:"; grep -v ': Read ' reads.txt | head; exit 1; }
[ "$(wc -l < reads.txt)" = 1024 ] || { echo "not 1024 reads:"; wc -l reads.txt; exit 1; }
# Addresses 0400 to 07FF in order, and each byte the cartridge's.
od -An -v -tx1 cart.bin | tr -s ' ' '\n' | grep . | tr a-f A-F |
  awk '{ printf "studio2-1: Read %04X: %s\n", 1024 + NR - 1, $1 }' > expected.txt
cmp expected.txt reads.txt || { diff expected.txt reads.txt | head; exit 1; }
cmp cart.bin bytes.bin || { echo "the binary output is not the cartridge"; exit 1; }

status=0
"$faulty" --vcd faulty.vcd cart.bin > /dev/null 2>&1 || status=$?
[ "$status" = 3 ] || { echo "the faulty simulator ended with $status, not 3"; exit 1; }
decode faulty.vcd vcd:downsample=10 -A studio2=read:warning > warnings.txt
[ "$(grep -c 'Read not seen whole: no HIGHLATCH before ADDRPHASE fell' warnings.txt)" = 1024 ] ||
  { echo "not 1024 warnings on a faulty trace"; head warnings.txt; exit 1; }
echo "decoded"
