#!/usr/bin/python3
"""Writes the pictures, animations, movies and packed pictures that the
board data tests compile, good and damaged, into FOLDER.

  make_fixtures.py FOLDER

Movie files: a 32-byte head ("kmv", 1, u32 file length, u32 width at 8,
u32 height at 12, u32 frame table offset at 16, u32 frame count at 20, u16
frame time at 24), the table of u32 frame offsets, and per frame a 16-byte
head (u16 width at 6, u16 height at 8, u32 pixel bytes at 12) followed by
width x height 5-6-5 pixels, top row first.
"""
import os
import struct
import sys
import zlib

from PIL import Image


def gradient(w, h, seed=0):
    img = Image.new("RGB", (w, h))
    px = img.load()
    for y in range(h):
        for x in range(w):
            px[x, y] = ((x * 37 + seed * 11) & 255, (y * 53 + x * 7) & 255, (x * y * 3 + seed * 29) & 255)
    return img


def bmp4(path, w, h):
    """A 4-bit palette BMP (Pillow writes no 4-bit BMP)."""
    palette = [(i * 17, 255 - i * 17, (i * 40) & 255) for i in range(16)]
    row = ((w * 4 + 31) // 32) * 4
    pixels = bytearray()
    for y in reversed(range(h)):
        line = bytearray(row)
        for x in range(w):
            v = (x + 3 * y) & 15
            line[x // 2] |= v << (4 if x % 2 == 0 else 0)
        pixels += line
    pal = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 4, 0, len(pixels), 2835, 2835, 16, 0)
    off = 14 + len(info) + len(pal)
    head = b"BM" + struct.pack("<IHHI", off + len(pixels), 0, 0, off)
    open(path, "wb").write(head + info + pal + pixels)


def zalp(data, name=b"pic.bmp", size=None):
    c = zlib.compressobj(6, zlib.DEFLATED, -15)
    stream = c.compress(data) + c.flush()
    stored = len(data) if size is None else size
    return (bytes([0x1F, 0xAB, 8, 0x08]) + struct.pack("<II", 0, stored) + name + b"\0" + stream +
            struct.pack("<I", zlib.crc32(data)))


def movie(w, h, frames, frame_time, count=None, table_off=None, head_w=None, cut=0):
    table = 32
    first = table + 4 * frames
    body = bytearray()
    offsets = []
    for i in range(frames):
        offsets.append(first + len(body))
        fw = w if head_w is None else head_w
        body += struct.pack("<6sHHHI", b"\0" * 6, fw, h, 0, w * h * 2)
        for y in range(h):
            for x in range(w):
                r, g, b = (x * 9 + i * 5) & 31, (y * 13 + x) & 63, (i * 7 + y) & 31
                body += struct.pack("<H", (r << 11) | (g << 5) | b)
    data = bytearray(b"kmv\x01" + struct.pack("<IIIII", 0, w, h, table if table_off is None else table_off,
                                              frames if count is None else count))
    data += struct.pack("<H", frame_time) + b"\0" * 6
    data += b"".join(struct.pack("<I", o) for o in offsets) + body
    struct.pack_into("<I", data, 4, len(data))
    return bytes(data[:len(data) - cut])


def main(folder):
    os.makedirs(folder, exist_ok=True)
    p = lambda name: os.path.join(folder, name)
    gradient(13, 7, 1).convert("1").save(p("bmp1.bmp"))
    bmp4(p("bmp4.bmp"), 11, 5)
    gradient(9, 6, 2).convert("P", palette=Image.ADAPTIVE, colors=200).save(p("bmp8.bmp"))
    gradient(10, 5, 3).save(p("bmp24.bmp"))
    gradient(17, 9, 4).save(p("pic.png"))
    gradient(6, 4, 5).save(p("back.bmp"))
    bmp = open(p("bmp24.bmp"), "rb").read()
    open(p("pic.kif"), "wb").write(zalp(bmp))
    frames = [gradient(8, 5, 10 + i) for i in range(3)]
    frames[0].save(p("anim.gif"), save_all=True, append_images=frames[1:], duration=50, loop=0)
    frames[0].save(p("anim_slow.gif"), save_all=True, append_images=frames[1:], duration=400, loop=0)
    open(p("movie.kmv"), "wb").write(movie(5, 4, 3, 95))
    open(p("movie_fast.kmv"), "wb").write(movie(3, 2, 2, 5))
    # Damaged inputs.
    open(p("bad_truncated.bmp"), "wb").write(bmp[:len(bmp) // 2])
    png = open(p("pic.png"), "rb").read()
    open(p("bad_truncated.png"), "wb").write(png[:40])
    flipped = bytearray(png)
    flipped[20] ^= 0xFF
    open(p("bad_flipped.png"), "wb").write(bytes(flipped))
    gif = open(p("anim.gif"), "rb").read()
    open(p("bad_truncated.gif"), "wb").write(gif[:30])
    kif = bytearray(open(p("pic.kif"), "rb").read())
    kif[len(kif) // 2] ^= 0x55
    open(p("bad_damaged.kif"), "wb").write(bytes(kif))
    open(p("bad_huge.kif"), "wb").write(zalp(bmp, size=0xFFFFFFFF))
    open(p("bad_count0.kmv"), "wb").write(movie(5, 4, 3, 95, count=0))
    open(p("bad_count_huge.kmv"), "wb").write(movie(5, 4, 3, 95, count=0xFFFFFFFF))
    open(p("bad_table_past_end.kmv"), "wb").write(movie(5, 4, 3, 95, table_off=0x7FFFFFF0))
    open(p("bad_frame_size.kmv"), "wb").write(movie(5, 4, 3, 95, head_w=6))
    open(p("bad_cut.kmv"), "wb").write(movie(5, 4, 3, 95, cut=7))
    open(p("bad_head.kmv"), "wb").write(movie(5, 4, 3, 95)[:20])
    # Whole in size, but the fourth of five frames names another width: the
    # damage is found only after the frames before it are done.
    late = bytearray(movie(5, 4, 5, 95))
    struct.pack_into("<H", late, struct.unpack_from("<I", late, 32 + 4 * 3)[0] + 6, 6)
    open(p("bad_late_frame.kmv"), "wb").write(bytes(late))
    giant = bytearray(movie(5, 4, 1, 95))
    struct.pack_into("<II", giant, 8, 65535, 65535)
    open(p("bad_giant_frame.kmv"), "wb").write(bytes(giant))


if __name__ == "__main__":
    main(sys.argv[1])
