#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The decoder at the end of a capture, where a libsigrokdecode newer than Debian's 0.5.3 raises
EOFError from wait(): a read cut off by the end gets its warning, and a capture that ends at rest
gets none. libsigrokdecode is played here by a small stand-in that feeds line states in order.

usage: eof_test.py DECODERS-DIRECTORY
"""

import importlib
import sys
import types

LINES = ['addrdata', 'addrclock', 'dataclock', 'dataload', 'addrphase', 'highlatch', 'datain']


class StandInDecoder:
    """What the decoder uses of sigrokdecode.Decoder, over a list of line states."""

    def feed(self, states):
        self.states, self.at, self.samplenum, self.said = states, 0, 0, []

    def register(self, output):
        return output

    def put(self, ss, es, output, data):
        self.said.append((ss, es, output, data))

    def wait(self, conditions):
        # The next state where a condition holds, against the state before it; EOFError past the end.
        while True:
            self.at += 1
            if self.at >= len(self.states):
                raise EOFError
            old, new = self.states[self.at - 1], self.states[self.at]
            self.matched = [all({'r': not old[c] and new[c], 'f': old[c] and not new[c],
                                 'e': old[c] != new[c]}[edge] for c, edge in condition.items())
                            for condition in conditions]
            if any(self.matched):
                self.samplenum = self.at
                return new


def run(decoders, lines):
    """The warnings the decoder gives for the data-register values (DATAIN low) in lines."""
    srd = types.ModuleType('sigrokdecode')
    srd.Decoder = StandInDecoder
    srd.OUTPUT_ANN, srd.OUTPUT_BINARY, srd.OUTPUT_PYTHON = 'ann', 'binary', 'python'
    sys.modules['sigrokdecode'] = srd
    sys.path.insert(0, decoders)
    pd = importlib.reload(importlib.import_module('studio2.pd'))
    decoder = pd.Decoder()
    decoder.feed([tuple((value >> bit) & 1 for bit in range(7)) for value in lines])
    decoder.start()
    decoder.decode()
    return [data[1][0] for ss, es, output, data in decoder.said if output == 'ann' and data[0] == pd.A_WARNING]


def main():
    decoders = sys.argv[1]
    # A run's start-up (0x00, 0x10, 0x18), then the first steps of a read: ADDRDATA low, and two
    # address clocks; the capture ends there.
    cut = [0x00, 0x10, 0x18, 0x18, 0x1A, 0x18, 0x1A, 0x18]
    warnings = run(decoders, cut)
    if warnings != ['Read not seen whole: the capture ended']:
        sys.exit('eof_test.py: a read cut off by the end of the capture gave %s' % warnings)
    # The start-up alone: nothing of a read was seen, so nothing is warned about.
    warnings = run(decoders, [0x00, 0x10, 0x18])
    if warnings:
        sys.exit('eof_test.py: a capture that ends at rest gave %s' % warnings)
    print('eof_test.py: ok')


if __name__ == '__main__':
    main()
