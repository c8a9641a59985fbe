#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Makes the decoder's test captures from a trace of the simulator, as a logic analyser takes them.

usage: make-captures.py TRACE [DIRECTORY]

TRACE is `studio2dump-sim --vcd TRACE` with the demo cartridge (no cartridge argument). Its line
changes are put on a fixed sample clock, four samples apart (so the capture is the same on every
machine), and cut into short captures: a clean start, a start with the lines at rest, starts in the
middle of a read, and one capture for each way a read can go wrong, each a single change to a clean
capture. Each is written as a sigrok session file (through sigrok-cli), as sigrok-test's inputs
are. The captures are committed beside this script, and what the decoder must make of them under
tests/decoder/test/studio2/ (test.conf); run it again only when the simulator's trace itself
changes, then pdtest.py --fix, and read the new expected output before committing it.
"""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', '..', 'tools'))
import linemap  # noqa: E402

NAMES = linemap.names()
SPACING = 4  # samples between two line changes


def read_trace(path):
    """The line states of a trace: the initial one, then one after each stamp."""
    ids, state, states = {}, None, []
    for word_line in open(path):
        words = word_line.split()
        if not words:
            continue
        if words[0] == '$var':
            ids[words[3]] = words[4]
        elif words[0] == '$dumpvars':
            state = {}
        elif words[0].startswith('#'):
            if state is not None and len(state) == len(NAMES):
                states.append(dict(state))
        elif words[0][0] in '01' and len(words[0]) == 2:
            state[ids[words[0][1]]] = int(words[0][0])
    states.append(dict(state))
    # Times past the first are changes: drop the repeated initial state, keep distinct steps.
    steps = [states[0]]
    for s in states[1:]:
        if s != steps[-1]:
            steps.append(s)
    return steps


def read_ends(steps):
    """Indices of the steps where ADDRPHASE rises: the end of a read (or the start-up's 0x10)."""
    return [i for i in range(1, len(steps)) if steps[i]['ADDRPHASE'] and not steps[i - 1]['ADDRPHASE']]


def write_capture(path, steps):
    with open(path, 'w') as out:
        out.write('$version studio2dump decoder test capture $end\n$timescale 1 us $end\n')
        out.write('$scope module adapter $end\n')
        for i, name in enumerate(NAMES):
            out.write('$var wire 1 %s %s $end\n' % (chr(ord('a') + i), name))
        out.write('$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n')
        for i, name in enumerate(NAMES):
            out.write('%d%s\n' % (steps[0][name], chr(ord('a') + i)))
        out.write('$end\n')
        for n in range(1, len(steps)):
            out.write('#%d\n' % (n * SPACING))
            for i, name in enumerate(NAMES):
                if steps[n][name] != steps[n - 1][name]:
                    out.write('%d%s\n' % (steps[n][name], chr(ord('a') + i)))
        # One more stamp, so the last state is held for a while.
        out.write('#%d\n' % (len(steps) * SPACING))


def pulse(steps, at, line):
    """A pulse on line inserted before step at: up, then down, from the state there."""
    before = dict(steps[at - 1])
    up = dict(before)
    up[line] = 1 - before[line]
    return steps[:at] + [up, dict(before)] + steps[at:]


def edges(steps, line, rising, start, end):
    """Indices of the line's rising (or falling) edges between two steps."""
    return [i for i in range(max(start, 1), end)
            if steps[i][line] == (1 if rising else 0) and steps[i - 1][line] != steps[i][line]]


def without(steps, first, count=2):
    """Steps first..first+count-1 taken out (a whole pulse)."""
    return steps[:first] + steps[first + count:]


def main():
    trace = sys.argv[1]
    where = sys.argv[2] if len(sys.argv) > 2 else '.'
    steps = read_trace(trace)
    ends = read_ends(steps)
    # ends[0] is the start-up's rise of ADDRPHASE; ends[k] ends the read of 0x0400 + k - 1.
    clean = steps[:ends[4] + 1]  # start-up and the reads of 0400 to 0403
    captures = {'clean': clean}

    # A second run, captured from the rest state the first one left (0x19 after the read of 0401).
    rest = dict(steps[ends[2]])
    captures['at-rest'] = [rest] + steps[1:ends[4] + 1]

    # Starts within the read of 0401: in its low address byte, and in its data phase.
    r = (ends[1], ends[2])
    latch = edges(steps, 'HIGHLATCH', True, *r)[0]
    captures['mid-address'] = steps[latch + 7:ends[5] + 1]
    load = edges(steps, 'DATALOAD', False, *r)[0]
    captures['mid-data'] = steps[load + 5:ends[5] + 1]
    # A latch pulse where ADDRPHASE is low: in a capture that starts in the data phase.
    captures['latch-in-data-phase'] = pulse(captures['mid-data'], 1, 'HIGHLATCH')

    # One fault each, in the read of 0401 of the clean capture.
    high_clocks = edges(clean, 'ADDRCLOCK', True, ends[1], latch)
    low_clocks = edges(clean, 'ADDRCLOCK', True, latch, load)
    phase_low = edges(clean, 'ADDRPHASE', False, *r)[0]
    data_clocks = edges(clean, 'DATACLOCK', True, *r)
    faults = {
        'seven-high-clocks': without(clean, high_clocks[3]),
        'no-latch': without(clean, latch),
        'second-latch': pulse(clean, latch + 2, 'HIGHLATCH'),
        'seven-low-clocks': without(clean, low_clocks[3]),
        'clock-in-data-phase': pulse(clean, data_clocks[2] + 2, 'ADDRCLOCK'),
        'data-clock-in-address': pulse(clean, high_clocks[2] + 2, 'DATACLOCK'),
        'data-clock-during-load': pulse(clean, load + 1, 'DATACLOCK'),
        'second-load': pulse(clean, data_clocks[4] + 2, 'DATALOAD'),
        'seven-data-clocks': without(clean, data_clocks[7]),
        'nine-data-clocks': pulse(clean, ends[2], 'DATACLOCK'),
        'stray-data-clock': pulse(clean, ends[2] + 1, 'DATACLOCK'),
        'no-load': without(clean, load),
    }
    # The load while ADDRPHASE is still high: ADDRPHASE falls only after the load pulse.
    late = [dict(s) for s in clean]
    for i in range(phase_low, load + 2):
        late[i]['ADDRPHASE'] = 1
    faults['load-in-address'] = late
    captures.update(faults)

    with tempfile.TemporaryDirectory() as scratch:
        for name, capture in captures.items():
            vcd = os.path.join(scratch, name + '.vcd')
            write_capture(vcd, capture)
            subprocess.run(['sigrok-cli', '-i', vcd, '-I', 'vcd', '-o', os.path.join(where, name + '.sr')],
                           check=True)


if __name__ == '__main__':
    main()
