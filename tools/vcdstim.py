#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""A trace of the adapter's lines (a Value Change Dump from studio2dump-sim --vcd, or from the
FT232R's wire) as the stimulus bench.v reads: one line a change, "TIME LINES", the time in
nanoseconds and the lines in hex, each line at its bit of port.h's line map (DATAIN at bit 6).

usage: vcdstim.py TRACE.VCD STIMULUS [SCALE]   SCALE multiplies every time (a pause cut short)
       vcdstim.py hex IMAGE HEXFILE            a cartridge image as $readmemh reads it
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import linemap  # noqa: E402


def stimulus(vcd, out, scale=1.0):
    names = linemap.names()
    initial, steps = linemap.read_trace(vcd)
    if sorted(initial) != sorted(names):
        sys.exit('vcdstim.py: %s does not name every line of port.h' % vcd)
    line = dict(initial)
    with open(out, 'w') as stim:
        stim.write('0 %02x\n' % sum(line[name] << bit for bit, name in enumerate(names)))
        for at, changes in steps:
            if changes:
                line.update(changes)
                value = sum(line[name] << bit for bit, name in enumerate(names))
                stim.write('%d %02x\n' % (round(at * scale), value))


def main():
    if len(sys.argv) == 4 and sys.argv[1] == 'hex':
        image = open(sys.argv[2], 'rb').read()
        open(sys.argv[3], 'w').write(''.join('%02x\n' % b for b in image))
    elif len(sys.argv) in (3, 4):
        stimulus(sys.argv[1], sys.argv[2], float(sys.argv[3]) if len(sys.argv) == 4 else 1.0)
    else:
        sys.exit(__doc__.strip())


if __name__ == '__main__':
    main()
