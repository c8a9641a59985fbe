#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The report's MAME lines, with MAME as the judge: a cartridge of this test's own bytes is dumped
with studio2dump-sim --report, a software list for the studio2 driver is made of the report's
part lines alone, and ROM.BIN put where that list's entry looks for its ROM. MAME's own check
(-verifysoftlist) must pass it, and must fail it once a byte of the ROM file is changed: the
lines hold the dump's size and hashes, not just a form MAME reads.

usage: mame_softlist_test.py STUDIO2DUMP-SIM [MAME]      (exit 77: skipped, without MAME)
"""

import os
import random
import shutil
import subprocess
import sys
import tempfile

from mamejudge import simulator_and_mame

LIST = '''<?xml version="1.0"?>
<!DOCTYPE softwarelist SYSTEM "softwarelist.dtd">
<softwarelist name="studio2" description="RCA Studio II cartridges, dumped here">
\t<software name="dumped">
\t\t<description>A cartridge dumped by studio2dump</description>
\t\t<year>1977</year>
\t\t<publisher>unknown</publisher>
%s\t</software>
</softwarelist>
'''


def part_lines(report):
    """The lines of the report's MAME part, as it gives them to paste."""
    lines = report.splitlines(keepends=True)
    for at, line in enumerate(lines):
        if line.startswith('MAME software list'):
            return ''.join(lines[at + 1:])
    return None


def verify(mame, work):
    env = dict(os.environ, HOME=work)
    run = subprocess.run([mame, '-noreadconfig', '-hashpath', 'hash', '-rompath', 'roms', '-verifysoftlist',
                          'studio2'], cwd=work, env=env, capture_output=True, text=True, timeout=120)
    return run.returncode, run.stdout + run.stderr


def main():
    sim, mame = simulator_and_mame(__doc__)
    rng = random.Random(402)
    cartridge = bytes(rng.randrange(256) for _ in range(1024))
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, 'cart.bin'), 'wb') as f:
            f.write(cartridge)
        dump = subprocess.run([sim, '--report', 'dump.txt', 'cart.bin'], cwd=work, capture_output=True, text=True,
                              timeout=120)
        if dump.returncode != 0:
            sys.exit('studio2dump-sim failed (%d):\n%s' % (dump.returncode, dump.stderr))
        part = part_lines(open(os.path.join(work, 'dump.txt')).read())
        if part is None:
            sys.exit('the report has no MAME lines')
        os.makedirs(os.path.join(work, 'hash'))
        with open(os.path.join(work, 'hash', 'studio2.xml'), 'w') as f:
            f.write(LIST % part)
        rom = os.path.join(work, 'roms', 'studio2', 'dumped', 'ROM.BIN')
        os.makedirs(os.path.dirname(rom))
        shutil.copy(os.path.join(work, 'ROM.BIN'), rom)
        status, said = verify(mame, work)
        if status != 0 or 'romset studio2:dumped is good' not in said:
            sys.exit('MAME does not take the report\'s lines for the dump (%d):\n%s%s' % (status, said, part))
        print('MAME: the report\'s lines hold the dump: %s' % said.splitlines()[0])
        # One byte changed in the ROM file: the lines no longer hold it.
        with open(rom, 'r+b') as f:
            f.seek(700)
            byte = f.read(1)
            f.seek(700)
            f.write(bytes([byte[0] ^ 0x10]))
        status, said = verify(mame, work)
        if status == 0 or 'is good' in said:
            sys.exit('MAME passes a ROM file the report\'s lines do not describe:\n%s' % said)
        print('MAME: a byte changed is caught')


if __name__ == '__main__':
    main()
