#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Draws the reference adapter's schematic (schematic.svg) from its netlist (adapter.v), the PC
side from the line map of src/port/port.h (through tools/linemap.py): each part a box, each pin
numbered, each net named where it leaves a pin; pins with one name are joined.

usage: schematic.py [OUT.SVG]          (default: docs/adapter/schematic.svg)
       schematic.py check-table README   that README.md's table of the edge contacts is the one
                                        the netlist gives (schematic.py table prints it)
       schematic.py check-drive [NETLIST]  that a part's output drives every cartridge input, none
                                        the PC's line straight (the PC's highs are TTL levels)
"""

import os
import re
import sys
from xml.sax.saxutils import escape

HERE = os.path.dirname(os.path.abspath(__file__))
ADAPTER = os.path.join(HERE, '..', 'docs', 'adapter')
sys.path.insert(0, HERE)
import linemap  # noqa: E402

# The DIP packages' pins by the models' port names; the 74HCT02's gates by their unit.
PACKAGES = {
    'HCT164': {'A': 1, 'B': 2, 'QA': 3, 'QB': 4, 'QC': 5, 'QD': 6, 'GND': 7, 'CLK': 8, 'CLR_N': 9,
               'QE': 10, 'QF': 11, 'QG': 12, 'QH': 13, 'VCC': 14},
    'HCT165': {'SH_LD_N': 1, 'CLK': 2, 'E': 3, 'F': 4, 'G': 5, 'H': 6, 'QH_N': 7, 'GND': 8, 'QH': 9,
               'SER': 10, 'A': 11, 'B': 12, 'C': 13, 'D': 14, 'CLK_INH': 15, 'VCC': 16},
}
NORGATES = {'A': {'Y': 1, 'A': 2, 'B': 3}, 'B': {'Y': 4, 'A': 5, 'B': 6},
            'C': {'A': 8, 'B': 9, 'Y': 10}, 'D': {'A': 11, 'B': 12, 'Y': 13}}
GATE = {'A': '1', 'B': '2', 'C': '3', 'D': '4'}  # the netlist's U3A is the sheet's gate 1
OUTPUTS = {'QA', 'QB', 'QC', 'QD', 'QE', 'QF', 'QG', 'QH', 'QH_N', 'Y'}
TITLES = {'HCT164': '74HCT164', 'HCT165': '74HCT165', 'HCT02': '74HCT02'}


def netlist(path):
    text = open(path).read()
    # The edge contacts: each port's, then the supplies', then those left open.
    edge = {int(contact): (name, name) for name, contact in
            re.findall(r'^\s*(?:input|output|inout)\s+(\w+),?[ \t]*//[ \t]*EDGE (\d+)', text, re.M)}
    for kind, contact in re.findall(r'^\s*(supply[01])\s+\w+;\s*//\s*EDGE (\d+)', text, re.M):
        edge[int(contact)] = ('+5V', '+5V') if kind == 'supply1' else ('GND', 'GND')
    for contact, why in re.findall(r'//\s*EDGE (\d+) NC: (.*)', text):
        edge[int(contact)] = ('NC', why.strip().rstrip('.'))
    aliases = dict(re.findall(r'assign\s+(\w+)\s*=\s*(\w+);', text))
    parts = []
    for model, ref, body in re.findall(r'^\s*(HCT\w+)\s+(U\w+)\s*\((.*?)\);', text, re.M | re.S):
        parts.append((model, ref, re.findall(r'\.(\w+)\(([~\w]*)\)', body)))
    pullups = [(int(number), name) for number, name in re.findall(r'pullup\s+RN1_(\d+)\s*\((\w+)\);', text)]
    return edge, aliases, parts, pullups


def pin(model, ref, port):
    """The package pin of a part's port, and the name the sheet gives it: a 74HCT02's units
    (U3A, U3B...) are its gates 1 to 4."""
    if model == 'HCT02':
        return NORGATES[ref[-1]][port], GATE[ref[-1]] + port
    return PACKAGES[model][port], port


def net(name, aliases):
    return {'VCC': '+5V', 'GND': 'GND'}.get(name, aliases.get(name, name))


class Sheet:
    def __init__(self):
        self.items = []

    def text(self, x, y, words, size=11, anchor='start', weight='normal'):
        self.items.append('<text x="%d" y="%d" font-size="%d" text-anchor="%s" font-weight="%s">%s</text>'
                          % (x, y, size, anchor, weight, escape(words)))

    def line(self, x1, y1, x2, y2):
        self.items.append('<line x1="%d" y1="%d" x2="%d" y2="%d"/>' % (x1, y1, x2, y2))

    def box(self, x, y, ref, title, left, right, note=''):
        """A part at (X, Y): LEFT and RIGHT are (pin, name, net) rows; returns its height."""
        rows = max(len(left), len(right), 1)
        width, height = 150, rows * 18 + 24
        self.items.append('<rect x="%d" y="%d" width="%d" height="%d" fill="none"/>' % (x, y, width, height))
        self.text(x + width // 2, y - 18, ref, 12, 'middle', 'bold')
        self.text(x + width // 2, y - 5, title, 10, 'middle')
        for side, pins in ((0, left), (1, right)):
            for i, (pin, name, label) in enumerate(pins):
                py = y + 22 + i * 18
                if side == 0:
                    self.line(x - 30, py, x, py)
                    self.text(x - 4, py - 3, str(pin), 9, 'end')
                    self.text(x + 4, py + 4, name, 10)
                    self.text(x - 34, py + 4, label, 11, 'end', 'bold')
                else:
                    self.line(x + width, py, x + width + 30, py)
                    self.text(x + width + 4, py - 3, str(pin), 9)
                    self.text(x + width - 4, py + 4, name, 10, 'end')
                    self.text(x + width + 34, py + 4, label, 11, 'start', 'bold')
        if note:
            self.text(x + width // 2, y + height + 14, note, 9, 'middle')
        return height

    def svg(self, width, height):
        return ('<?xml version="1.0" encoding="UTF-8"?>\n'
                '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d" '
                'font-family="DejaVu Sans Mono, monospace">\n'
                '<rect width="100%%" height="100%%" fill="white"/>\n'
                '<g stroke="black" stroke-width="1.2" fill="black">\n%s\n</g>\n</svg>\n'
                % (width, height, width, height, '\n'.join(self.items)))


def draw(path):
    edge, aliases, parts, pullups = netlist(path)
    sheet = Sheet()
    sheet.text(30, 30, 'studio2dump reference adapter: nets of one name are joined', 15, 'start', 'bold')
    sheet.text(30, 48, 'Drawn by tools/schematic.py from adapter.v and the line map of '
               'src/port/port.h. 74HCT parts, +5 V.', 10)

    # The PC side: the line map's lines, on the DB-25 and on the FT232R's bit-bang pins.
    rows = [('', '%d / %s (D%d)' % (pin, linemap.FT232RPINS[bit], bit), name)
            for name, bit, _, pin in linemap.wiring()]
    rows.append(('', '18-25 / GND', 'GND'))
    y = 100
    y += sheet.box(90, y, 'J1', 'the PC: DB-25 pin / FT232R pin', [], rows) + 70
    y += sheet.box(90, y, 'J3', '+5 V in', [], [(1, '+5V', '+5V'), (2, 'GND', 'GND')],
                   'the FT232R board\'s 5V pin, or a 5 V supply') + 80
    y += sheet.box(90, y, 'C1-C3', '100 nF at each chip', [(1, '', '+5V')], [(2, '', 'GND')]) + 80
    # A host whose inputs take no 5 V (a Raspberry Pi's header) reads DATAIN through a divider.
    sheet.box(90, y, 'R1-R2', '3.3 V host only: DATAIN divider', [(1, 'R1 2.2k', 'DATAIN')],
              [(2, 'R1 | R2 3.3k', 'DATAIN_3V3'), (3, 'R2', 'GND')],
              'the host\'s DATAIN pin here, not on DATAIN')

    # The chips, in the order the netlist gives them; a 74HCT02's gates gathered in one package.
    x, y = 480, 100
    gates = {}
    for model, ref, pins in parts:
        if model == 'HCT02':
            gates.setdefault(ref[:-1], []).append((ref[-1], pins))
            continue
        package = PACKAGES[model]
        left = [(*pin(model, ref, p), net(n, aliases)) for p, n in pins if p not in OUTPUTS]
        right = [(*pin(model, ref, p), net(n, aliases)) for p, n in pins if p in OUTPUTS]
        right += [(*pin(model, ref, p), 'NC') for p in package if p in OUTPUTS and p not in dict(pins)]
        y += sheet.box(x, y, ref, TITLES[model], sorted(left), sorted(right),
                       'VCC %d to +5V, GND %d to GND' % (package['VCC'], package['GND'])) + 70
    for ref, units in gates.items():
        left, right, used = [], [], set()
        for unit, pins in units:
            used.add(unit)
            for p, n in pins:
                (right if p == 'Y' else left).append((*pin('HCT02', ref + unit, p), net(n, aliases)))
        for unit in sorted(set(NORGATES) - used):
            left += [(*pin('HCT02', ref + unit, p), 'GND') for p in ('A', 'B')]
            right.append((*pin('HCT02', ref + unit, 'Y'), 'NC'))
        y += sheet.box(x, y, ref, '74HCT02: Y = NOR(A, B)', sorted(left), sorted(right),
                       'VCC 14 to +5V, GND 7 to GND') + 70

    # The pull-ups and the cartridge's edge connector.
    bottom = y
    x, y = 820, 100
    y += sheet.box(x, y, 'RN1', '10 kOhm x 8, bussed (SIP-9)', [(1, 'common', '+5V')],
                   [(number, '', net(n, aliases)) for number, n in sorted(pullups)]) + 70
    rows = []
    for contact in range(1, 23):
        label, name = edge.get(contact, ('NC', ''))
        if label == 'NC':
            name = ''
        elif label not in ('+5V', 'GND'):
            label = net(label, aliases)
        rows.append((contact, name, label))
    y += sheet.box(x + 40, y, 'J2', 'cartridge edge, 22 contacts', rows, [])
    return sheet.svg(1150, max(y, bottom) + 20)


def table(path):
    """The edge contacts as a Markdown table: contact, signal, what the adapter joins to it."""
    edge, aliases, parts, pullups = netlist(path)
    reached = {}
    for model, ref, pins in parts:
        for p, n in pins:
            number, name = pin(model, ref, p)
            reached.setdefault(n, []).append('%s %s (pin %d)' % (ref[:2], name, number))
    for number, n in pullups:
        reached.setdefault(n, []).append('RN1 pin %d' % number)
    rows = ['| Edge contact | Signal | On the adapter |', '|---|---|---|']
    for contact in range(1, 23):
        label, name = edge.get(contact, ('NC', 'not named'))
        if label == 'NC':
            rows.append('| %d | %s | left open |' % (contact, name))
        elif label in ('+5V', 'GND'):
            rows.append('| %d | %s | %s |' % (contact, label, '+5 V' if label == '+5V' else 'ground'))
        else:
            joined = reached.get(name) or ['`%s`, from the PC' % aliases[name]]
            rows.append('| %d | %s | %s |' % (contact, name, ', '.join(joined)))
    return '\n'.join(rows) + '\n'


def undriven(path):
    """The cartridge's inputs (the netlist's outputs on the edge) that no part's output drives."""
    text = open(path).read()
    inputs = re.findall(r'^\s*output\s+(\w+),?[ \t]*//[ \t]*EDGE \d+', text, re.M)
    _, aliases, parts, _ = netlist(path)
    driven = {n for model, ref, pins in parts for p, n in pins if p in OUTPUTS}
    return ['%s (%s)' % (name, 'the PC\'s %s straight' % aliases[name] if name in aliases else 'nothing')
            for name in inputs if name not in driven]


def main():
    netlistfile = os.path.join(ADAPTER, 'adapter.v')
    if len(sys.argv) == 2 and sys.argv[1] == 'table':
        sys.stdout.write(table(netlistfile))
    elif len(sys.argv) == 3 and sys.argv[1] == 'check-table':
        if table(netlistfile) not in open(sys.argv[2]).read():
            sys.exit('schematic.py: the edge table in %s is not the netlist\'s; it is:\n%s'
                     % (sys.argv[2], table(netlistfile)))
    elif len(sys.argv) in (2, 3) and sys.argv[1] == 'check-drive':
        wrong = undriven(sys.argv[2] if len(sys.argv) == 3 else netlistfile)
        if wrong:
            sys.exit('schematic.py: cartridge inputs not driven by a part of the adapter: ' + ', '.join(wrong))
    elif len(sys.argv) <= 2:
        out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ADAPTER, 'schematic.svg')
        open(out, 'w').write(draw(netlistfile))
    else:
        sys.exit(__doc__.strip())


if __name__ == '__main__':
    main()
