#!/usr/bin/python3
"""Draws the two sample pictures of the effect preview (run once; the JPEGs
are kept in the repository and embedded at build time).

    sample.jpg   "IDR_JPG_SAMPLE": coloured bars with a white ring, 96 x 32
    torvane.jpg  "IDR_JPG_TORVANE": the maker picture used when the asset
                 folder has none: a red-yellow diagonal field with a white
                 block letter O, 96 x 32
    blink.gif    a four-frame animation for the sample of every item type:
                 a white ring moving across the bars, 96 x 32
    sample.kmv   the same four frames as a movie (5-6-5 pixels, 200 ms)

With --items only the last two are written (the JPEGs stay as they are).
"""
import struct
import sys
from PIL import Image, ImageDraw

W, H = 96, 32


def sample():
    im = Image.new('RGB', (W, H), (0, 0, 0))
    d = ImageDraw.Draw(im)
    bars = [(255, 0, 0), (255, 160, 0), (255, 255, 0), (0, 200, 0), (0, 160, 255), (80, 0, 255)]
    for i, c in enumerate(bars):
        d.rectangle([i * 16, 0, i * 16 + 15, H - 1], fill=c)
    d.ellipse([32, 2, 63, 29], outline=(255, 255, 255), width=3)
    return im


def torvane():
    im = Image.new('RGB', (W, H), (0, 0, 0))
    d = ImageDraw.Draw(im)
    for x in range(-H, W, 8):
        d.polygon([(x, H), (x + 4, H), (x + 4 + H, 0), (x + H, 0)], fill=(255, 200, 0))
    d.rectangle([34, 4, 61, 27], fill=(200, 0, 0))
    d.rectangle([40, 9, 55, 22], fill=(0, 0, 0))
    d.rectangle([36, 6, 59, 25], outline=(255, 255, 255), width=2)
    return im


def blink_frames():
    frames = []
    for i in range(4):
        im = sample()
        d = ImageDraw.Draw(im)
        d.rectangle([32, 2, 63, 29], fill=None)
        x = 4 + i * 22
        d.ellipse([x, 4, x + 23, 27], outline=(255, 255, 255), width=3)
        frames.append(im)
    return frames


def movie(frames, frame_time):
    """A movie: "kmv" 1, its length, width, height, the frame table's
    offset and count, the frame time; each frame a 16-byte header (width,
    height, pixel byte count) and 5-6-5 pixels."""
    w, h = frames[0].size
    table = 32
    first = table + 4 * len(frames)
    body = bytearray()
    offsets = []
    for im in frames:
        offsets.append(first + len(body))
        body += struct.pack("<6sHHHI", b"\0" * 6, w, h, 0, w * h * 2)
        px = im.convert('RGB').load()
        for y in range(h):
            for x in range(w):
                r, g, b = px[x, y]
                body += struct.pack("<H", ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3))
    data = bytearray(b"kmv\x01" + struct.pack("<IIIII", 0, w, h, table, len(frames)))
    data += struct.pack("<H", frame_time) + b"\0" * 6
    data += b"".join(struct.pack("<I", o) for o in offsets) + body
    struct.pack_into("<I", data, 4, len(data))
    return bytes(data)


if __name__ == '__main__':
    args = [a for a in sys.argv[1:] if a != '--items']
    folder = args[0] if args else '.'
    if '--items' not in sys.argv:
        sample().save(folder + '/sample.jpg', quality=90)
        torvane().save(folder + '/torvane.jpg', quality=90)
    frames = blink_frames()
    frames[0].save(folder + '/blink.gif', save_all=True, append_images=frames[1:], duration=200, loop=0)
    with open(folder + '/sample.kmv', 'wb') as f:
        f.write(movie(frames, 200))
