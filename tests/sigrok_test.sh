#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# The protocol decoder on the simulator's traces, through sigrok-cli: a trace of a random cartridge
# decodes to its 1024 reads in address order with the cartridge's bytes and no warning; a trace
# of a faulty line sequence draws warnings.
# usage: sigrok_test.sh DECODERS-DIRECTORY SIMULATOR FAULTY-SIMULATOR
set -eu
command -v sigrok-cli > /dev/null || { echo "sigrok-cli is not installed"; exit 77; }
decoders=$1 sim=$2 faulty=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
export SIGROKDECODE_DIR="$decoders"
channels=addrdata=ADDRDATA:addrclock=ADDRCLOCK:dataclock=DATACLOCK:dataload=DATALOAD:addrphase=ADDRPHASE
channels=$channels:highlatch=HIGHLATCH:datain=DATAIN
# 10 ns samples: every line change is a pause (microseconds) from the next.
decode() { trace=$1; shift; sigrok-cli -i "$trace" -I vcd:downsample=10 -P "studio2:$channels" "$@"; }

head -c 1024 /dev/urandom > cart.bin
"$sim" --vcd trace.vcd cart.bin > /dev/null 2>&1
decode trace.vcd -A studio2=read:warning > reads.txt
decode trace.vcd -B studio2 > bytes.bin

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
decode faulty.vcd -A studio2=warning > warnings.txt
grep -q 'Load without a latched high byte' warnings.txt || { echo "no warning on a faulty trace"; head warnings.txt; exit 1; }
echo "decoded"
