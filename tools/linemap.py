#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The adapter's line map for the helper scripts, read from src/port/port.h, its one home.

usage: linemap.py names                 the line names in bit order (data bits 0 to 5, then DATAIN)
       linemap.py channels              the same as sigrok-cli's decoder channel list (id=NAME:...)
       linemap.py check-decoder PD.PY   that the decoder's channels follow the line map (names in
                                        bit order, each described with its DB-25 and FT232R pin),
                                        and that it keeps libsigrokdecode's form (desc of at most
                                        55 characters ending in a full stop, lines of at most 79)
       linemap.py check-session FILE.PVS  that a PulseView session set-up puts the decoder on every
                                        line by its name, each taken as its first sample shows it
       linemap.py check-wiring FILE...  that each FT232R wiring table (docs/wiring.md's, the manual
                                        page's) gives every line its bit, mask and DB-25 pin, and
                                        the FT232R pin of that bit
       linemap.py check-gpio FILE...    that each Raspberry Pi wiring table (docs/gpio.md's, the
                                        manual page's) gives every line, in the line map's order,
                                        the GPIO studio2dump-gpio drives it on and that GPIO's
                                        header pin
       linemap.py check-arduino FILE... that each Arduino wiring table (docs/arduino.md's, the
                                        manual page's) gives every line the board's pin and the
                                        ATmega328P's the firmware drives or samples it on
       linemap.py check-capture FILE    that the guide to capturing the real adapter clips analyser
                                        channel Dn to the DB-25 pin of the nth line, and names the
                                        channels so in its sigrok-cli command

As a module it also reads traces of the lines (read_trace), for the scripts that draw or replay them.

The decoder itself must stand alone where it is installed, so it keeps its own list of channels;
the tests run check-decoder, so that the two cannot drift apart.
"""

import os
import re
import sys

PORT_H = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'src', 'port', 'port.h')


def names(path=PORT_H):
    """The line names in bit order, as LINENAMES in port.h gives them."""
    text = open(path).read()
    found = re.search(r'LINENAMES\[LINECOUNT\]\s*=\s*\{([^}]*)\}', text)
    if not found:
        sys.exit('linemap.py: no LINENAMES in %s' % path)
    return re.findall(r'"([A-Z]+)"', found.group(1))


def wiring(path=PORT_H):
    """(name, bit, mask, DB-25 pin) of every line, from the table in port.h's comment: the data
    lines by their rows, DATAIN by its status bit."""
    text = open(path).read()
    rows = [(name, int(bit), int(mask, 16), int(pin)) for bit, mask, name, pin in
            re.findall(r'^//\s+D(\d)\s+0x([0-9A-Fa-f]{2})\s+([A-Z]+)\s+(\d+)\s', text, re.M)]
    status = re.search(r'status bit (\d), 0x([0-9A-Fa-f]{2}), ([A-Z]+), pin (\d+)', text)
    if not status or len(rows) != len(names(path)) - 1:
        sys.exit('linemap.py: no line map table in %s' % path)
    rows.append((status.group(3), int(status.group(1)), int(status.group(2), 16), int(status.group(4))))
    return rows


CHIPS_H = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'src', 'ftdi', 'chips.h')


def uart_pins(path=CHIPS_H):
    """The FT232R's bit-bang pins by their bit, FTDI's names for the UART pins that carry D0 to D7,
    as the chip table has them (RPINS)."""
    found = re.search(r'RPINS\[\] = "([^"]+)"', open(path).read())
    if not found:
        sys.exit('linemap.py: no RPINS in %s' % path)
    return [pin.strip() for pin in found.group(1).split(',')]


FT232RPINS = uart_pins()


def check_wiring(path):
    """The rows of the FT232R wiring table in PATH that are wrong, or missing."""
    wrong = []
    lines = open(path).read().splitlines()
    for name, bit, mask, pin in wiring():
        rows = [line for line in lines if re.search(r'\b%s\b' % name, line)
                and re.search(r'\b(?:%s) \(D\d\)' % '|'.join(FT232RPINS), line)]
        if len(rows) != 1:
            wrong.append('%s: %d rows' % (name, len(rows)))
            continue
        cells = [cell.strip() for cell in re.split(r'\||\t', rows[0].strip().strip('|'))]
        want = ['%s' % pin, '%s (D%d)' % (FT232RPINS[bit], bit), '0x%02x' % mask]
        # The columns of the other chips, where a table has them: ADBUSn and Dn.
        if len(cells) >= 6:
            want += ['ADBUS%d' % bit, 'D%d' % bit]
        if cells[1:1 + len(want)] != want:
            wrong.append('%s: %s, not %s' % (name, cells[1:1 + len(want)], want))
    return wrong


GPIOPORT_H = os.path.join(os.path.dirname(PORT_H), '..', 'gpio', 'gpioport.h')

# The Raspberry Pi's 40-pin header: the physical pin of each GPIO that is on it (Raspberry Pi's
# documentation, the same on every model with the 40-pin header).
PIHEADER = {2: 3, 3: 5, 4: 7, 5: 29, 6: 31, 7: 26, 8: 24, 9: 21, 10: 19, 11: 23, 12: 32, 13: 33,
            14: 8, 15: 10, 16: 36, 17: 11, 18: 12, 19: 35, 20: 38, 21: 40, 22: 15, 23: 16, 24: 18,
            25: 22, 26: 37, 27: 13}


def pi_lines(path=GPIOPORT_H):
    """The GPIO of each line on a Raspberry Pi's header, in the line map's order, as PILINES in
    the GPIO back end gives them."""
    found = re.search(r'PILINES\[LINECOUNT\]\s*=\s*\{([^}]*)\}', open(path).read())
    if not found:
        sys.exit('linemap.py: no PILINES in %s' % path)
    return [int(number) for number in re.findall(r'\d+', found.group(1))]


def check_gpio(path):
    """The rows of the Raspberry Pi wiring table in PATH that are wrong, or missing: a row a line,
    its name, its GPIO and the GPIO's header pin (a Markdown table, or a manual page's tbl)."""
    wrong = []
    lines = open(path).read().splitlines()
    gpios = pi_lines()
    if len(gpios) != len(names()):
        return ['PILINES gives %d lines, the line map %d' % (len(gpios), len(names()))]
    for name, gpio in zip(names(), gpios):
        rows = [line for line in lines if re.match(r'^\|?\s*%s\s*(\||\t)' % name, line)]
        if len(rows) != 1:
            wrong.append('%s: %d rows' % (name, len(rows)))
            continue
        cells = [cell.strip() for cell in re.split(r'\||\t', rows[0].strip().strip('|'))]
        want = [str(gpio), str(PIHEADER.get(gpio, '?'))]
        if cells[1:3] != want:
            wrong.append('%s: GPIO and pin %s, not %s' % (name, cells[1:3], want))
    return wrong


FIRMWARE_C = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'src', 'arduino', 'firmware.c')


def arduino_pins(path=FIRMWARE_C):
    """The board's pin and the ATmega328P's of each line, in the line map's order, as the firmware
    has them: the six lines on port C at their own bits (one write sets them all), DATAIN sampled
    on the port D pin it reads."""
    text = open(path).read()
    if not re.search(r'PORTC\s*=\s*BYTE\s*&\s*WIRELINES', text):
        sys.exit('linemap.py: %s does not set the lines on port C at their bits' % path)
    found = re.search(r'PIND\s*&\s*_BV\(PD(\d)\)', text)
    if not found:
        sys.exit('linemap.py: %s samples DATAIN on no pin of port D' % path)
    data = [('A%d' % bit, 'PC%d' % bit) for bit in range(len(names()) - 1)]
    return data + [('D%s' % found.group(1), 'PD%s' % found.group(1))]


def check_arduino(path):
    """The rows of the Arduino wiring table in PATH that are wrong, or missing: a row a line, its
    name, the board's pin and the ATmega328P's (a Markdown table, or a manual page's tbl)."""
    wrong = []
    lines = open(path).read().splitlines()
    for name, pins in zip(names(), arduino_pins()):
        rows = [line for line in lines if re.match(r'^\|?\s*%s\s*(\||\t)' % name, line)]
        if len(rows) != 1:
            wrong.append('%s: %d rows' % (name, len(rows)))
            continue
        cells = [cell.strip() for cell in re.split(r'\||\t', rows[0].strip().strip('|'))]
        if cells[1:3] != list(pins):
            wrong.append('%s: pins %s, not %s' % (name, cells[1:3], list(pins)))
    return wrong


def check_capture(path):
    """What is wrong, or missing, in PATH's table of analyser channels and its sigrok-cli -C list:
    channel Dn on the DB-25 pin of the nth line of the line map, named after it."""
    text = open(path).read()
    pins = {name: pin for name, bit, mask, pin in wiring()}
    wrong = []
    for channel, name in enumerate(names()):
        row = r'^\s*\|\s*D%d\s*\|\s*(\d+)\s*\|\s*`%s`\s*\|' % (channel, name)
        found = re.findall(row, text, re.M)
        if found != [str(pins[name])]:
            wrong.append('D%d: no row "| D%d | %d | `%s` |"' % (channel, channel, pins[name], name))
    listed = ','.join('D%d=%s' % (channel, name) for channel, name in enumerate(names()))
    if '-C ' + listed not in text:
        wrong.append('no sigrok-cli "-C %s"' % listed)
    return wrong


def read_trace(path):
    """A trace of the lines (a Value Change Dump, as studio2dump-sim --vcd writes it): each line's
    value under $dumpvars, by name, and the (time, {name: value}) of each stamp, in order."""
    names, initial, steps = {}, {}, []
    definitions, dumpvars = True, False
    with open(path) as trace:
        words = trace.read().split()
    i = 0
    while i < len(words):
        word = words[i]
        i += 1
        if definitions:
            if word == "$var":
                names[words[i + 2]] = words[i + 3]
                i += 5
            elif word == "$enddefinitions":
                definitions = False
                i += 1
        elif word == "$dumpvars":
            dumpvars = True
        elif word == "$end":
            dumpvars = False
        elif word.startswith("#"):
            steps.append((int(word[1:]), {}))
        else:
            name = names[word[1:]]
            if dumpvars:
                initial[name] = int(word[0])
            else:
                steps[-1][1][name] = int(word[0])
    return initial, steps


def channels():
    return ':'.join('%s=%s' % (name.lower(), name) for name in names())


def decoder_channels(path):
    """The (id, name, desc) of a decoder's channels, in the order it lists them."""
    return re.findall(r"\{'id': '([a-z]+)', 'name': '([A-Z]+)',\s*'desc': '([^']*)'\}", open(path).read())


def check_decoder(path):
    """What in the decoder at PATH does not follow the line map, or libsigrokdecode's form."""
    wrong = []
    found = decoder_channels(path)
    expected = [(name.lower(), name) for name in names()]
    if [(id, name) for id, name, _ in found] != expected:
        wrong.append('its channels are %s, not %s' % ([name for _, name, _ in found], expected))
    pins = {name: (pin, FT232RPINS[bit]) for name, bit, _, pin in wiring()}
    for _, name, desc in found:
        pin, ft232r = pins.get(name, (None, None))
        if not re.search(r'\(DB-25 %s\b.*, FT232R %s\)$' % (pin, re.escape(str(ft232r))), desc):
            wrong.append('%s is described as %r, not on DB-25 pin %s and FT232R %s' % (name, desc, pin, ft232r))
    text = open(path).read()
    desc = re.search(r"^    desc = '([^']*)'$", text, re.M)
    if not desc or len(desc.group(1)) > 55 or not desc.group(1).endswith('.'):
        wrong.append('its desc is not one line of at most 55 characters ending in a full stop')
    for number, line in enumerate(text.splitlines(), 1):
        if len(line) > 79:
            wrong.append('line %d is %d characters long' % (number, len(line)))
    return wrong


def main():
    if len(sys.argv) == 2 and sys.argv[1] == 'names':
        print(' '.join(names()))
    elif len(sys.argv) == 2 and sys.argv[1] == 'channels':
        print(channels())
    elif len(sys.argv) == 3 and sys.argv[1] == 'check-decoder':
        wrong = check_decoder(sys.argv[2])
        if wrong:
            sys.exit('linemap.py: %s does not follow the line map of port.h, or the form of a decoder:\n'
                     % sys.argv[2] + '\n'.join(wrong))
    elif len(sys.argv) == 3 and sys.argv[1] == 'check-session':
        settings = dict(line.strip().split('=', 1) for line in open(sys.argv[2])
                        if '=' in line and not line.startswith(('#', ';')))
        wanted = {'decoder0\\id': 'studio2', 'channels': str(len(names()))}
        for i, name in enumerate(names()):
            wanted.update({'channel%d\\name' % i: name, 'channel%d\\assigned_signal_name' % i: name,
                           'channel%d\\initial_pin_state' % i: '2'})
        wrong = ['%s=%s' % (key, value) for key, value in wanted.items() if settings.get(key) != value]
        if wrong:
            sys.exit('linemap.py: %s lacks %s' % (sys.argv[2], ', '.join(wrong)))
    elif len(sys.argv) >= 3 and sys.argv[1] == 'check-wiring':
        wrong = ['%s: %s' % (path, row) for path in sys.argv[2:] for row in check_wiring(path)]
        if wrong:
            sys.exit('linemap.py: the FT232R wiring does not follow the line map of port.h:\n' + '\n'.join(wrong))
    elif len(sys.argv) >= 3 and sys.argv[1] == 'check-gpio':
        wrong = ['%s: %s' % (path, row) for path in sys.argv[2:] for row in check_gpio(path)]
        if wrong:
            sys.exit('linemap.py: the Raspberry Pi wiring does not follow the line map and the GPIO '
                     'back end:\n' + '\n'.join(wrong))
    elif len(sys.argv) >= 3 and sys.argv[1] == 'check-arduino':
        wrong = ['%s: %s' % (path, row) for path in sys.argv[2:] for row in check_arduino(path)]
        if wrong:
            sys.exit('linemap.py: the Arduino wiring does not follow the line map and the firmware:\n'
                     + '\n'.join(wrong))
    elif len(sys.argv) == 3 and sys.argv[1] == 'check-capture':
        wrong = check_capture(sys.argv[2])
        if wrong:
            sys.exit('linemap.py: %s does not follow the line map of port.h:\n%s'
                     % (sys.argv[2], '\n'.join(wrong)))
    else:
        sys.exit(__doc__.strip())


if __name__ == '__main__':
    main()
