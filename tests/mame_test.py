#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""What the dump writes, loaded by MAME's studio2 driver: a table of simulated cartridges is
dumped with studio2dump-sim --st2, and MAME, given the .st2 image (and ROM.BIN as a .bin), maps
each window where the cartridge had it. A Lua script reads the emulated CPU's program space at
0x0400-0x07FF and 0x0C00-0x0FFF, which must be the cartridge's bytes, page for page where the
image carries ROM. MAME wants the console's own ROMs to start the driver: placeholder files of
this test's own bytes stand in under their names (MAME warns of their checksums, and runs).

usage: mame_test.py STUDIO2DUMP-SIM [MAME]      (exit 77: skipped, without MAME)
"""

import os
import random
import subprocess
import sys
import tempfile

from mamejudge import simulator_and_mame

PAGE = 256
READER = '''
local space = manager.machine.devices[":ic1"].spaces["program"]
local out = io.open("memory.hex", "w")
for _, base in ipairs({0x0400, 0x0c00}) do
  for a = base, base + 0x3ff do out:write(string.format("%02x", space:read_u8(a))) end
  out:write("\\n")
end
out:close()
'''


def st2(blocks):
    """A .st2 image of (page, 256 bytes) blocks, as the simulator takes it."""
    header = bytearray(PAGE)
    header[0:4] = b'RCA2'
    header[4] = len(blocks) + 1
    for i, (page, _) in enumerate(blocks):
        header[64 + i] = page
    return bytes(header) + b''.join(data for _, data in blocks)


def mame_memory(mame, work, cartridge):
    """The two windows as MAME's CPU sees them with CARTRIDGE in the slot."""
    os.makedirs(os.path.join(work, 'roms', 'studio2'), exist_ok=True)
    listed = subprocess.run([mame, '-listroms', 'studio2'], capture_output=True, text=True, check=True).stdout
    for line in listed.splitlines()[2:]:
        fields = line.split()
        if len(fields) >= 2 and fields[1].isdigit():
            with open(os.path.join(work, 'roms', 'studio2', fields[0]), 'wb') as rom:
                rom.write(bytes(int(fields[1])))  # 0x00: the CPU idles, reading nothing
    with open(os.path.join(work, 'read.lua'), 'w') as script:
        script.write(READER)
    memory = os.path.join(work, 'memory.hex')
    if os.path.exists(memory):
        os.unlink(memory)
    env = dict(os.environ, HOME=work, SDL_VIDEODRIVER='dummy', SDL_AUDIODRIVER='dummy')
    run = subprocess.run([mame, 'studio2', '-noreadconfig', '-rompath', 'roms', '-cart', cartridge,
                          '-autoboot_script', 'read.lua', '-autoboot_delay', '0', '-video', 'none',
                          '-sound', 'none', '-nothrottle', '-seconds_to_run', '1', '-skip_gameinfo'],
                         cwd=work, env=env, capture_output=True, text=True, timeout=120)
    if not os.path.exists(memory):
        sys.exit('MAME read nothing (status %d):\n%s%s' % (run.returncode, run.stdout, run.stderr))
    low, high = open(memory).read().split()
    return bytes.fromhex(low), bytes.fromhex(high)


def main():
    sim, mame = simulator_and_mame(__doc__)
    rng = random.Random(401)
    first = bytes(rng.randrange(256) for _ in range(1024))
    second = bytes(rng.randrange(256) for _ in range(1024))
    pages = lambda data: [data[i:i + PAGE] for i in range(0, len(data), PAGE)]
    low = [(4 + i, p) for i, p in enumerate(pages(first))]
    high = [(0x0C + i, p) for i, p in enumerate(pages(second))]
    # Each row: the simulator's cartridge (a .st2 image, or raw bytes), its options, and the second
    # window as MAME must show it, page by page: what the cartridge answers there (its own block,
    # a copy of the first window, or 0xFF where nothing answers); none where it maps nothing.
    nothing = bytes([0xFF]) * PAGE
    rows = [
        ('a Grand Pack-like cartridge: ROM in both windows', st2(low + high), [], [p for _, p in high]),
        ('a homebrew with ROM at 0x0C00-0x0DFF', st2(low + high[:2]), [], [high[0][1], high[1][1]]),
        ('ROM at 0x0D00 and 0x0F00 alone', st2(low + [high[1], high[3]]), [],
         [nothing, high[1][1], nothing, high[3][1]]),
        ('a mirror at 0x0C00 with ROM above it', st2(low + [(0x0C, low[0][1]), high[1]]), [],
         [low[0][1], high[1][1]]),
        ('a cartridge that mirrors its first window', first, ['--mirror'], []),
        ('a cartridge with nothing in the second window', first, [], []),
    ]
    failed = 0
    with tempfile.TemporaryDirectory() as work:
        for name, cartridge, options, shown in rows:
            cart = os.path.join(work, 'cart.st2' if cartridge.startswith(b'RCA2') else 'cart.bin')
            with open(cart, 'wb') as f:
                f.write(cartridge)
            dump = subprocess.run([sim, '--st2', 'dump.st2'] + options + [cart], cwd=work, capture_output=True,
                                  text=True, timeout=120)
            if dump.returncode != 0:
                sys.exit('%s: studio2dump-sim failed (%d):\n%s' % (name, dump.returncode, dump.stderr))
            image = open(os.path.join(work, 'dump.st2'), 'rb').read()
            carried = [image[64 + i] for i in range(image[4] - 1)]
            window, upper = mame_memory(mame, work, os.path.join(work, 'dump.st2'))
            wrong = []
            if carried != [4, 5, 6, 7] + [0x0C + i for i in range(len(shown))]:
                wrong.append('the image carries pages %s' % carried)
            if window != first:
                wrong.append('0x0400-0x07FF is not the first window')
            for i, answer in enumerate(shown):
                if upper[i * PAGE:(i + 1) * PAGE] != answer:
                    wrong.append('page 0x%02x00 is not as the cartridge answers there' % (0x0C + i))
            # ROM.BIN as a .bin, once: the same first window in every row.
            if name == rows[0][0]:
                rombin, _ = mame_memory(mame, work, os.path.join(work, 'ROM.BIN'))
                if rombin != first:
                    wrong.append('ROM.BIN as a .bin does not map 0x0400-0x07FF')
            print('%s: %s' % (name, '; '.join(wrong) if wrong else 'MAME maps it where the cartridge had it'))
            failed += 1 if wrong else 0
    sys.exit(1 if failed else 0)


if __name__ == '__main__':
    main()
