#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Draws one byte read from a studio2dump-sim trace as an SVG timing diagram.

usage: vcd2svg.py TRACE.vcd ADDRESS > read.svg   (ADDRESS as in 0x0455)
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import linemap  # noqa: E402

# Drawn in the order a read uses them: every line of the line map, and no other.
LINES = ["ADDRPHASE", "ADDRDATA", "ADDRCLOCK", "HIGHLATCH", "DATALOAD", "DATACLOCK", "DATAIN"]
if sorted(LINES) != sorted(linemap.names()):
    sys.exit("vcd2svg.py: the lines drawn are not those of the line map in src/port/port.h")


def find_read(initial, steps, wanted):
    """The time span of the read of address `wanted`, from the ADDRPHASE rise before it to the one ending it,
    and the byte it returned."""
    line = dict(initial)
    shift = high = 0
    start = None
    address = byte = bits = None
    for time, changes in steps:
        before = dict(line)
        line.update(changes)
        rose = lambda n: not before[n] and line[n]
        if rose("ADDRPHASE"):
            if address == wanted and bits == 8:
                return start, time, byte
            start = time
        if rose("ADDRCLOCK"):
            shift = (shift << 1 | line["ADDRDATA"]) & 0xFF
        if rose("HIGHLATCH"):
            high = shift
        if before["DATALOAD"] and not line["DATALOAD"]:
            address, byte, bits = high << 8 | shift, 0, 0
        if rose("DATACLOCK") and bits is not None and bits < 8:
            byte, bits = byte << 1 | before["DATAIN"], bits + 1
    sys.exit("vcd2svg: no complete read of 0x%04x in the trace" % wanted)


def check_even(steps, start, end):
    """Refuses a read that the machine interrupted: its times are real, so a pause stretched by the
    scheduler (milliseconds where pauses are microseconds) would draw a gap that is not the
    protocol's. No gap between two changes may be more than three times the median (the protocol
    itself puts two pauses at most between changes)."""
    times = [time for time, _ in steps if start <= time <= end]
    gaps = sorted(b - a for a, b in zip(times, times[1:]))
    median = gaps[len(gaps) // 2]
    if gaps[-1] > 3 * median:
        sys.exit("vcd2svg: the read was interrupted: a gap of %d ns where a pause is about %d ns; trace it again"
                 % (gaps[-1], median))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip())
    wanted = int(sys.argv[2], 0)
    initial, steps = linemap.read_trace(sys.argv[1])
    start, end, byte = find_read(initial, steps, wanted)
    check_even(steps, start, end)
    margin = (end - start) // 40
    t0, t1 = start - margin, end + margin

    left, width, lane, high = 110, 1100, 44, 26
    x = lambda t: left + (t - t0) * width / (t1 - t0)
    height = lane * len(LINES) + 70
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" font-family="monospace" font-size="13">'
           % (left + width + 20, height),
           '<rect width="100%" height="100%" fill="white"/>',
           '<text x="10" y="20">READ(0x%04x) on the simulated adapter: returns 0x%02x; time in microseconds</text>'
           % (wanted, byte)]
    line = dict(initial)
    for time, changes in steps:
        if time > t0:
            break
        line.update(changes)
    for n, name in enumerate(LINES):
        base = 40 + n * lane + high
        level = line[name]
        points = [(x(t0), base - level * high)]
        for time, changes in steps:
            if t0 < time <= t1 and name in changes and changes[name] != level:
                points.append((x(time), base - level * high))
                level = changes[name]
                points.append((x(time), base - level * high))
        points.append((x(t1), base - level * high))
        colour = "#b03000" if name == "DATAIN" else "#0050a0"
        out.append('<text x="10" y="%d">%s</text>' % (base - 8, name))
        out.append('<polyline fill="none" stroke="%s" stroke-width="1.5" points="%s"/>'
                   % (colour, " ".join("%.1f,%.1f" % p for p in points)))
    axis = 40 + len(LINES) * lane + 10
    step = 1000 * max(1, round((t1 - t0) / 12000))
    tick = start
    while tick < t1:
        out.append('<line x1="%.1f" y1="40" x2="%.1f" y2="%d" stroke="#ddd"/>' % (x(tick), x(tick), axis))
        out.append('<text x="%.1f" y="%d" text-anchor="middle">%g</text>'
                   % (x(tick), axis + 14, (tick - start) // 1000))
        tick += step
    out.append("</svg>")
    print("\n".join(out))


main()
