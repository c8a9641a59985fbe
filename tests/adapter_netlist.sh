#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# The reference adapter's netlist (docs/adapter/) under Icarus Verilog, driven by the tool's own
# traces: the FT232R's wire for a whole dump (ftdi_test writes it) and studio2dump-sim --vcd. Every
# byte must come back, as the simulated adapter gave it, with no part's timing broken, and every
# cartridge input driven by a part of the adapter; and the netlist must fail with a line swapped, with TPA on the wrong edge, with a ROM slower than the
# pause, and with the pause cut below what its parts need, which is found here and set beside this
# build's pauses.
# usage: adapter_netlist.sh SOURCE STUDIO2DUMP-SIM [FTDI_TEST WIRETIME]
set -eu
source=$(realpath "$1") sim=$(realpath "$2") ftditest=${3:+$(realpath "$3")} wirepause=${4:-}
adapter=$source/docs/adapter
tools=$source/tools
# PYTHON: the interpreter to run, where the build found one.
python=${PYTHON:-python3}
for tool in iverilog vvp "$python"; do
  command -v "$tool" > /dev/null || { echo "skipped: needs $tool (Debian: iverilog, python3)"; exit 77; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
failed=0
fail() { echo "FAILED: $*"; failed=1; }

# The netlist as it is, or changed by a sed expression.
build() { # NAME [SED [MODULE]]: MODULE, Verilog source of more (a defparam), goes in as well
  sed "${2:-}" "$adapter/adapter.v" > "$1.v"
  [ -z "${2:-}" ] || ! cmp -s "$1.v" "$adapter/adapter.v" || { echo "the change '$2' did not apply"; exit 1; }
  printf '%s\n' "${3:-module MORE; endmodule}" > "$1.more.v"
  iverilog -g2005 -o "$1.vvp" -s BENCH -s MORE "$adapter/parts.v" "$1.v" "$adapter/bench.v" "$1.more.v"
}
run() { # NETLIST STIMULUS [PLUSARGS]: prints the bench's summary line, and keeps its verdict last
  vvp -n "$1.vvp" +TRACE="$2" +CARTRIDGE=cartridge.hex ${3:-} > "$2.out"
  grep -q '^PASS$\|^FAIL$' "$2.out" || { cat "$2.out"; exit 1; }
  grep '^bytes ' "$2.out"
}
verdict() { tail -n 1 "$1.out"; }
field() { sed -n "s/^bytes .* $2 \([0-9]*\).*/\1/p" "$1.out"; }

build adapter
build swapped 's/\.A(ADDRDATA), \(.*\)\.CLK(ADDRCLOCK)/.A(ADDRCLOCK), \1.CLK(ADDRDATA)/'
build wrongedge 's/HCT02 U3D (.A(HIGHLATCH_N), .B(HIGHLATCH_N), .Y(TPA));/assign TPA = HIGHLATCH_N;/'

# Every cartridge input is driven by a part, at CMOS levels: none straight from the PC, whose highs
# may be TTL's 2.4 V. The check refuses TPA wired to HIGHLATCH as it once was.
"$python" "$tools/schematic.py" check-drive || fail "a cartridge input is not driven by a part of the adapter"
sed 's/HCT02 U3D (.A(HIGHLATCH_N), .B(HIGHLATCH_N), .Y(TPA));/assign TPA = HIGHLATCH;/' "$adapter/adapter.v" > straight.v
! cmp -s straight.v "$adapter/adapter.v" || { echo "the change to TPA straight from the PC did not apply"; exit 1; }
if "$python" "$tools/schematic.py" check-drive straight.v > straight.out 2>&1; then
  fail "TPA straight from the PC's HIGHLATCH is not seen"
fi

if [ -n "$ftditest" ]; then
  STUDIO2_WIRETRACE=$tmp/wire.vcd "$ftditest" --gtest_filter=FtdiDump.TheWireOfADumpAsATrace > ftdi.out ||
    { cat ftdi.out; exit 1; }
  cp wire.vcd.bin cartridge.bin
else
  "$python" -c 'import random; r = random.Random(211); open("cartridge.bin", "wb").write(bytes(r.randrange(256) for _ in range(1024)))'
fi
"$python" "$tools/vcdstim.py" hex cartridge.bin cartridge.hex

need=
if [ -n "$ftditest" ]; then
  "$python" "$tools/vcdstim.py" wire.vcd wire.stim
  echo "the FT232R's wire, each level's first clock cut: $(run adapter wire.stim)"
  [ "$(verdict wire.stim)" = PASS ] || fail "the netlist does not read the cartridge off the FT232R's wire"
  # A wrong netlist shows within the first bytes: the rows below read 64.
  echo "ADDRDATA and ADDRCLOCK swapped: $(run swapped wire.stim +BYTES=64)"
  [ "$(verdict wire.stim)" = FAIL ] || fail "the netlist reads right with two lines swapped"
  echo "TPA from the inverted HIGHLATCH: $(run wrongedge wire.stim +BYTES=64)"
  [ "$(verdict wire.stim)" = FAIL ] || fail "the netlist reads right with the ROM's latch on the wrong edge"
  # Data that comes too late for the load is a breach named, not a wrong byte alone: a ROM that
  # answers ten of this build's pauses after the address, where a read gives it four.
  build slowrom '' "module MORE; defparam BENCH.CARTRIDGE.TAA = $((wirepause * 10)); endmodule"
  echo "a ROM that answers $((wirepause * 10)) ns after the address: $(run slowrom wire.stim +BYTES=64)"
  [ "$(verdict wire.stim)" = FAIL ] && [ "$(field wire.stim violations)" -gt 0 ] ||
    fail "a byte loaded before the ROM gave it is not seen as a broken timing"

  # The shortest pause the parts allow: the wire's times scaled down until the first 32 bytes no
  # longer come back, in steps of a fiftieth; the whole dump is then read at that pause, and below.
  low=0 high=50
  while [ $((high - low)) -gt 1 ]; do
    middle=$(((low + high) / 2))
    run adapter wire.stim "+SCALE=$(awk "BEGIN { print $middle / 50 }") +BYTES=32" > /dev/null
    if [ "$(verdict wire.stim)" = PASS ]; then high=$middle; else low=$middle; fi
  done
  echo "the pause scaled to $high/50: $(run adapter wire.stim "+SCALE=$(awk "BEGIN { print $high / 50 }")")"
  [ "$(verdict wire.stim)" = PASS ] || fail "the whole dump needs a longer pause than its first 32 bytes"
  need=$(field wire.stim shortest-pause)
  echo "the pause scaled to $low/50: $(run adapter wire.stim "+SCALE=$(awk "BEGIN { print $low / 50 }") +BYTES=64")"
  [ "$(verdict wire.stim)" = FAIL ] && [ "$(field wire.stim violations)" -gt 0 ] ||
    fail "a pause cut below what the parts need is not seen as a broken timing"
  echo "the circuit needs pauses of at least $need ns; this build's FT232R pause is at least $wirepause ns"
  [ "$need" -lt "$wirepause" ] || fail "this build's FT232R pause is shorter than the circuit needs"
fi

# studio2dump-sim's own trace, timed by this machine: the pauses are the build's busy count.
"$sim" --vcd sim.vcd cartridge.bin > sim.out 2>&1 || { cat sim.out; exit 1; }
"$python" "$tools/vcdstim.py" sim.vcd sim.stim
echo "studio2dump-sim --vcd: $(run adapter sim.stim)"
shortest=$(field sim.stim shortest-pause)
if [ -n "$need" ] && [ "$shortest" -ge "$need" ]; then
  [ "$(verdict sim.stim)" = PASS ] || fail "the netlist does not read the cartridge off studio2dump-sim's trace"
else
  # A build whose pause is shorter on this machine than the parts need (or a build without the
  # FT232R program, where that need is not found): a misread must come with the breach that made it.
  [ -z "$need" ] && echo "(the wire rows and the parts' need want the FT232R program, not built here)"
  [ -n "$need" ] && echo "(its shortest pause, $shortest ns, is below the $need ns the parts need)"
  [ "$(verdict sim.stim)" = PASS ] || [ "$(field sim.stim violations)" -gt 0 ] ||
    fail "the netlist misreads studio2dump-sim's trace with no timing broken"
fi
exit $failed
