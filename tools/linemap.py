#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The adapter's line map for the helper scripts, read from src/port/port.h, its one home.

usage: linemap.py names                 the line names in bit order (data bits 0 to 5, then DATAIN)
       linemap.py channels              the same as sigrok-cli's decoder channel list (id=NAME:...)
       linemap.py check-decoder PD.PY   that the decoder's channels follow the line map
       linemap.py check-session FILE.PVS  that a PulseView session set-up puts the decoder on every
                                        line by its name, each taken as its first sample shows it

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


def channels():
    return ':'.join('%s=%s' % (name.lower(), name) for name in names())


def decoder_channels(path):
    """The (id, name) pairs of a decoder's channels, in the order it lists them."""
    return re.findall(r"\{'id': '([a-z]+)', 'name': '([A-Z]+)'", open(path).read())


def main():
    if len(sys.argv) == 2 and sys.argv[1] == 'names':
        print(' '.join(names()))
    elif len(sys.argv) == 2 and sys.argv[1] == 'channels':
        print(channels())
    elif len(sys.argv) == 3 and sys.argv[1] == 'check-decoder':
        expected = [(name.lower(), name) for name in names()]
        found = decoder_channels(sys.argv[2])
        if found != expected:
            sys.exit('linemap.py: the channels of %s are %s, not the line map of port.h: %s'
                     % (sys.argv[2], found, expected))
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
    else:
        sys.exit(__doc__.strip())


if __name__ == '__main__':
    main()
