#!/usr/bin/python3
"""Independent model of the board picture conversion, written from the
format tables (channel layouts and the gray rules), used to check the C++
conversion on random pixels.

Usage: board_convert_model.py OUTDIR SEED
Writes, for every source format S, pic_S.bin (16-byte header + pixels) and,
for every display format D, exp_S_D.bin (the expected canvas bytes).
Also writes rgb.bin (a random 24-bit picture: u16 width, u16 height, then
R G B per pixel, top row first) and pack_F.bin, the picture packed into
every format F by the packing table.
"""
import os
import random
import struct
import sys

FORMATS = [1, 2, 4, 8, 16, 32, 9, 10, 11]
BITS = {1: 1, 2: 2, 4: 4, 8: 8, 9: 8, 10: 8, 11: 8, 16: 16, 32: 32}


def row_bytes(fmt, w):
    return {1: (w + 7) // 8, 2: (w + 3) // 4, 4: (w + 1) // 2, 16: 2 * w, 32: 4 * w}.get(fmt, w)


def canvas_bpp(fmt):
    return max(1, fmt // 8)


def random_value(fmt, rnd):
    if fmt == 10:
        return rnd.randrange(16)
    if fmt == 11:
        return rnd.randrange(64)
    if fmt == 32:
        return rnd.getrandbits(32)
    return rnd.getrandbits(BITS[fmt])


def pack(fmt, w, h, frames, values):
    out = bytearray()
    for r in range(h * frames):
        row = values[r * w:(r + 1) * w]
        if fmt in (1, 2, 4):
            bits = BITS[fmt]
            per = 8 // bits
            rb = bytearray(row_bytes(fmt, w))
            for x, v in enumerate(row):
                rb[x // per] |= v << (8 - bits * (x % per + 1))
            out += rb
        elif fmt == 16:
            for v in row:
                out += struct.pack('<H', v)
        elif fmt == 32:
            for v in row:
                out += struct.pack('<I', v)
        else:
            out += bytes(row)
    return bytes(out)


# A source pixel as a description: ('rgb', {channel: (value, width)}) or
# ('gray', level) or ('gray6', level).
def describe(fmt, v):
    if fmt == 1:
        on = v & 1
        return 'rgb', {'r': (on, 1), 'g': (on, 1), 'b': (on, 1)}
    if fmt == 2:
        return 'rgb', {'r': (v & 1, 1), 'g': ((v >> 1) & 1, 1)}
    if fmt == 4:
        return 'rgb', {'r': (v & 1, 1), 'g': ((v >> 1) & 1, 1), 'b': ((v >> 2) & 1, 1)}
    if fmt == 8:
        return 'rgb', {'r': (v >> 5, 3), 'g': ((v >> 2) & 7, 3), 'b': (v & 3, 2)}
    if fmt == 9:
        return 'rgb', {'r': (v >> 4, 4), 'g': (v & 15, 4)}
    if fmt == 16:
        return 'rgb', {'r': (v >> 11, 5), 'g': ((v >> 5) & 63, 6), 'b': (v & 31, 5)}
    if fmt == 32:
        return 'rgb', {'r': ((v >> 16) & 63, 6), 'g': ((v >> 8) & 63, 6), 'b': (v & 63, 6)}
    if fmt == 10:
        return 'gray', v & 15
    if fmt == 11:
        return 'gray6', v & 63


DISPLAY_WIDTHS = {2: {'r': 1, 'g': 1}, 4: {'r': 1, 'g': 1, 'b': 1}, 8: {'r': 3, 'g': 3, 'b': 2},
                  9: {'r': 4, 'g': 4}, 16: {'r': 5, 'g': 6, 'b': 5}, 32: {'r': 6, 'g': 6, 'b': 6}}


def compose(fmt, r, g, b):
    if fmt == 2:
        return r | (g << 1)
    if fmt == 4:
        return r | (g << 1) | (b << 2)
    if fmt == 8:
        return (r << 5) | (g << 2) | b
    if fmt == 9:
        return (r << 4) | g
    if fmt == 16:
        return (r << 11) | (g << 5) | b
    if fmt == 32:
        return (r << 16) | (g << 8) | b


def convert(src, dst, v):
    kind, data = describe(src, v)
    if dst == 1:  # Mono: lit when a channel's top bit is set
        if kind == 'gray':
            return 1 if data & 8 else 0
        if kind == 'gray6':
            return 1 if data & 32 else 0
        return 1 if any((val >> (wd - 1)) & 1 for val, wd in data.values()) else 0
    if kind == 'gray':
        lv = data
        if dst == 10:
            return lv
        if dst == 11:
            return 4 * lv
        if dst in (2, 4):
            return (3 if dst == 2 else 7) if lv >= 4 else 0
        return {8: lambda: compose(8, lv >> 1, lv >> 1, lv >> 2),
                9: lambda: compose(9, lv, lv, 0),
                16: lambda: compose(16, 2 * lv, 4 * lv, 2 * lv),
                32: lambda: compose(32, 4 * lv, 4 * lv, 4 * lv)}[dst]()
    if kind == 'gray6':
        lv = data
        if dst == 11:
            return lv
        if dst == 10:
            return lv >> 2
        if dst in (2, 4):
            return (3 if dst == 2 else 7) if lv != 0 else 0
        return {8: lambda: compose(8, lv >> 3, lv >> 3, lv >> 4),
                9: lambda: compose(9, lv >> 2, lv >> 2, 0),
                16: lambda: compose(16, lv >> 1, lv, lv >> 1),
                32: lambda: compose(32, lv, lv, lv)}[dst]()
    ch = lambda c: data.get(c, (0, 0))[0]
    if dst in (10, 11):
        r, g, b = ch('r'), ch('g'), ch('b')
        if src in (1, 2, 4):
            return (15 if dst == 10 else 63) if r else 0
        if src == 8:
            base = (6 * g + 3 * r + 2 * b) // 10
            return base * 2 if dst == 10 else base * 8
        if src == 9:
            base = (r + 2 * g) // 3
            return base if dst == 10 else base * 4
        if src == 16:
            t = 6 * (g >> 1) + 3 * r + b
            return t // 20 if dst == 10 else (t // 10) * 2
        if src == 32:
            t = 3 * r + 6 * g + b
            return t // 40 if dst == 10 else t // 10
    out = {}
    for c, wd in DISPLAY_WIDTHS[dst].items():
        if c not in data:
            out[c] = 0
            continue
        val, ws = data[c]
        out[c] = val >> (ws - wd) if ws >= wd else val << (wd - ws)
    return compose(dst, out.get('r', 0), out.get('g', 0), out.get('b', 0))


def pack_colour(fmt, r, g, b):
    """One 24-bit colour in a format, from the packing table."""
    if fmt == 1:
        return 1 if (r | g | b) & 0x80 else 0
    if fmt == 2:
        return (r >> 7) | ((g >> 7) << 1)
    if fmt == 4:
        return (r >> 7) | ((g >> 7) << 1) | ((b >> 7) << 2)
    if fmt == 8:
        return ((r >> 5) << 5) | ((g >> 5) << 2) | (b >> 6)
    if fmt == 9:
        return ((r >> 4) << 4) | (g >> 4)
    if fmt == 10:
        return r >> 4
    if fmt == 11:
        return (3 * (r >> 2) + 6 * (g >> 2) + (b >> 2)) // 10
    if fmt == 16:
        return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)
    if fmt == 32:
        return ((r >> 2) << 16) | ((g >> 2) << 8) | (b >> 2)


def write_packing(outdir, rnd):
    w, h = 29, 5
    pixels = [(rnd.getrandbits(8), rnd.getrandbits(8), rnd.getrandbits(8)) for _ in range(w * h)]
    with open(os.path.join(outdir, 'rgb.bin'), 'wb') as f:
        f.write(struct.pack('<HH', w, h) + b''.join(bytes(p) for p in pixels))
    for fmt in FORMATS:
        values = [pack_colour(fmt, *p) for p in pixels]
        with open(os.path.join(outdir, 'pack_%d.bin' % fmt), 'wb') as f:
            f.write(pack(fmt, w, h, 1, values))


def main():
    outdir, seed = sys.argv[1], int(sys.argv[2])
    rnd = random.Random(seed)
    write_packing(outdir, rnd)
    w, h, frames = 13, 3, 2
    timing = frames
    for src in FORMATS:
        values = [random_value(src, rnd) for _ in range(w * h * frames)]
        data = pack(src, w, h, frames, values)
        header = struct.pack('<HHHHHHI', 1, src, timing, w, h, row_bytes(src, w), len(data))
        with open(os.path.join(outdir, 'pic_%d.bin' % src), 'wb') as f:
            f.write(header + data)
        for dst in FORMATS:
            n = canvas_bpp(dst)
            out = bytearray()
            for v in values:
                cv = convert(src, dst, v)
                if src == dst and src not in (1, 2, 4):
                    cv = v  # the bytes themselves
                out += cv.to_bytes(n, 'little')
            with open(os.path.join(outdir, 'exp_%d_%d.bin' % (src, dst)), 'wb') as f:
                f.write(out)


if __name__ == '__main__':
    main()
