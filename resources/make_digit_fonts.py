#!/usr/bin/env python3
"""Draws the program's digit glyph sets ("font/" beside the program) from the
installed free fonts: one 1-bit BMP per character and size, lit pixels
palette index 1.

    make_digit_fonts.py <output folder> [<stamp file>]

Folders: 16x16, 32x32, 48x48, 64x64 and the same below bold/. A character
below 0x80 is named by its code in lower-case hex ("30.bmp" for "0"), a
double-byte one by itself ("년.bmp"); the degree signs are "C.bmp" and
"F.bmp". Plain glyphs are half as wide as high, double-byte and bold ones
square.
"""
import os
import subprocess
import sys

from PIL import Image, ImageDraw, ImageFont

SINGLE = "0123456789,.:-%+/ DNul"
DOUBLE = "년월일"
SPECIAL = {"℃": "C", "℉": "F"}


def font_file(style):
    out = subprocess.run(["fc-list", "NanumGothic:style=" + style, "file"],
                         capture_output=True, text=True, check=False).stdout
    files = sorted(line.split(":")[0].strip() for line in out.splitlines() if line.strip())
    files = [f for f in files if os.path.basename(f).startswith("NanumGothic")]
    if not files:
        sys.exit("make_digit_fonts: NanumGothic %s not found (package fonts-nanum)" % style)
    return files[0]


def glyph(font, ch, width, height):
    image = Image.new("1", (width, height), 0)
    draw = ImageDraw.Draw(image)
    ascent, descent = font.getmetrics()
    advance = font.getlength(ch)
    x = (width - advance) / 2
    y = (height - (ascent + descent)) / 2
    draw.text((x, y), ch, fill=1, font=font)
    return image


def main():
    out = sys.argv[1]
    regular, bold = font_file("Regular"), font_file("Bold")
    for size in (16, 32, 48, 64):
        for is_bold in (False, True):
            folder = os.path.join(out, "bold" if is_bold else "", "%dx%d" % (size, size))
            os.makedirs(folder, exist_ok=True)
            font = ImageFont.truetype(bold if is_bold else regular, max(8, round(size * 0.86)))
            for ch in SINGLE:
                width = size if is_bold else size // 2
                glyph(font, ch, width, size).save(os.path.join(folder, "%x.bmp" % ord(ch)))
            for ch in DOUBLE:
                glyph(font, ch, size, size).save(os.path.join(folder, ch + ".bmp"))
            for ch, name in SPECIAL.items():
                glyph(font, ch, size, size).save(os.path.join(folder, name + ".bmp"))
    if len(sys.argv) > 2:
        with open(sys.argv[2], "w") as stamp:
            stamp.write("digit fonts\n")


if __name__ == "__main__":
    main()
