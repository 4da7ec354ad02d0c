#!/usr/bin/python3
"""Builds board command packets from their fields with struct, apart from
the program's code, and prints them in hex, one per line.

Lines on stdin: a command name and its fields as integers (names as text).
  size KIND WIDTH HEIGHT CELLS NOACCIDENT APPTYPE      (kept bytes zero)
  test ACTION
  time YEAR MONTH DAY HOUR MINUTE SECOND
  noaccident TARGET ACHIEVED INCREMENT EXPECTED START UNIT UPDATE
  module RED GREEN BLUE EXTRA ZERO CONTRAST GAMMA INTENSITY
  video BRIGHT CONTRAST SATURATION HUE LEFT TOP RIGHT BOTTOM INPUT SCALE DIFF
  dept NAME TARGET ACHIEVED INCREMENT EXPECTED START UNIT UPDATE   (all 20 alike)
  deptfirst NAME ... UPDATE NAME ... UPDATE   (the first record, then 19 of the second)
"""
import struct
import sys


def split(v):
    return v % 1000000000, v // 1000000000


def build(words):
    cmd, args = words[0], words[1:]
    if cmd == "dept":
        name = args[0].encode("cp949")[:31]
        n = [int(a) for a in args[1:]]
        rec = struct.pack("<32s7i4x", name, *n)
        return struct.pack("<BB", 0x1F, 0x0D) + rec * 20
    if cmd == "deptfirst":
        first, rest = args[:8], args[8:]
        recs = [struct.pack("<32s7i4x", r[0].encode("cp949")[:31], *[int(a) for a in r[1:]]) for r in (first, rest)]
        return struct.pack("<BB", 0x1F, 0x0D) + recs[0] + recs[1] * 19
    n = [int(a) for a in args]
    if cmd == "size":
        kind, w, h, cells, noacc, app = n
        return struct.pack("<BBHHHHB5xh16x", 0x1F, 0x0A, kind, w, h, cells, noacc, app)
    if cmd == "test":
        return struct.pack("<BBBB", 0x1F, 0x0F, n[0], 0)
    if cmd == "time":
        y, mo, d, h, mi, s = n
        return struct.pack("<8BH", 0x1F, 0x02, y % 100, mo, d, h, mi, s, 0)
    if cmd == "noaccident":
        target, achieved, inc, expected, start, unit, update = n
        t, a, i = split(target), split(achieved), split(inc)
        return struct.pack("<BB6i4I8x", 0x1F, 0x04, *t, *a, *i, expected, start, unit, update)
    if cmd == "module":
        return struct.pack("<BB8H16x", 0x1F, 0x05, *n)
    if cmd == "video":
        return struct.pack("<BB8H3B13x", 0x1F, 0x06, *n)
    raise SystemExit("unknown command " + cmd)


for line in sys.stdin:
    words = line.split()
    if words:
        print(build(words).hex())
