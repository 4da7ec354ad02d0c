#!/usr/bin/python3
"""Draws the two sample pictures of the effect preview (run once; the JPEGs
are kept in the repository and embedded at build time).

    sample.jpg   "IDR_JPG_SAMPLE": coloured bars with a white ring, 96 x 32
    torvane.jpg  "IDR_JPG_TORVANE": the maker picture used when the asset
                 folder has none: a red-yellow diagonal field with a white
                 block letter O, 96 x 32
"""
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


if __name__ == '__main__':
    folder = sys.argv[1] if len(sys.argv) > 1 else '.'
    sample().save(folder + '/sample.jpg', quality=90)
    torvane().save(folder + '/torvane.jpg', quality=90)
