#!/usr/bin/env python3
"""Draws the program's digit glyph sets ("font/" beside the program) from
free fonts of the distribution: one 1-bit BMP per character and size, lit
pixels palette index 1.

    make_digit_fonts.py <output folder> [<stamp file>]

Folders: 16x16, 32x32, 48x48, 64x64 and the same below bold/. A character
below 0x80 is named by its code in lower-case hex ("30.bmp" for "0"), a
double-byte one by itself ("년.bmp"); the degree signs are "C.bmp" and
"F.bmp". Plain glyphs are half as wide as high, double-byte and bold ones
square.

An outline face drawn at 16 pixels in 1-bit mode loses its thin horizontal
strokes (a 7 without its bar, a 0 open at the top), so the 16-pixel sets
come from bitmap faces drawn for that size: Terminus 8x16 (plain and bold)
for the single-byte characters and the degree signs, Unifont 16x16 for the
Hangul. The larger sets are drawn from NanumGothic, whose strokes are
several pixels wide there.

The font files are taken from the distribution's own folders by file name,
never through the user's font configuration, so every build draws the same
pixels.
"""
import os
import sys

from PIL import Image, ImageChops, ImageDraw, ImageFont

SINGLE = "0123456789,.:-%+/ DNul"
DOUBLE = "년월일"
SPECIAL = {"℃": "C", "℉": "F"}

FONT_FOLDERS = ("/usr/share/fonts/truetype/nanum", "/usr/share/fonts/X11/misc",
                "/usr/share/fonts/opentype/unifont")
FACES = {
    "nanum": ("NanumGothic.ttf", "fonts-nanum"),
    "nanum-bold": ("NanumGothicBold.ttf", "fonts-nanum"),
    "terminus": ("ter-u16n_unicode.pcf.gz", "xfonts-terminus"),
    "terminus-bold": ("ter-u16b_unicode.pcf.gz", "xfonts-terminus"),
    "unifont": ("unifont.otf", "fonts-unifont"),
}


def font_file(face):
    name, package = FACES[face]
    for folder in FONT_FOLDERS:
        path = os.path.join(folder, name)
        if os.path.isfile(path):
            return path
    sys.exit("make_digit_fonts: %s not found (package %s)" % (name, package))


def glyph(font, ch, width, height):
    image = Image.new("1", (width, height), 0)
    draw = ImageDraw.Draw(image)
    ascent, descent = font.getmetrics()
    advance = font.getlength(ch)
    x = (width - advance) / 2
    y = (height - (ascent + descent)) / 2
    draw.text((x, y), ch, fill=1, font=font)
    return image


def bitmap_glyph(font, ch, width, height=16, drop=0):
    """A glyph of a 16-pixel bitmap face, centred across the cell and moved
    down by drop rows. The faces' digits fill rows 2-11 of 16; one row down
    centres them on a 16-row board."""
    image = Image.new("1", (width, height), 0)
    draw = ImageDraw.Draw(image)
    x = (width - int(font.getlength(ch))) // 2
    draw.text((x, drop), ch, fill=1, font=font)
    return image


def sixteen(folder, bold):
    face = ImageFont.truetype(font_file("terminus-bold" if bold else "terminus"), 16)
    hangul = ImageFont.truetype(font_file("unifont"), 16)
    width = 16 if bold else 8
    for ch in SINGLE:
        # Terminus slashes its zero to tell it from O on a screen; a board
        # shows numbers only, and the face's O is the same outline unslashed.
        source = "O" if ch == "0" else ch
        bitmap_glyph(face, source, width, drop=1).save(os.path.join(folder, "%x.bmp" % ord(ch)))
    for ch in DOUBLE:
        image = bitmap_glyph(hangul, ch, 16)
        if bold:
            # Unifont has no bold: each stroke is widened one pixel to the right.
            shifted = Image.new("1", image.size, 0)
            shifted.paste(image.crop((0, 0, 15, 16)), (1, 0))
            image = ImageChops.logical_or(image, shifted)
        image.save(os.path.join(folder, ch + ".bmp"))
    for ch, name in SPECIAL.items():
        # The degree sign and the letter side by side, each in its own
        # 8-pixel cell, read better than the 8-pixel compound glyphs.
        image = Image.new("1", (16, 16), 0)
        image.paste(bitmap_glyph(face, "°", 8, drop=1), (0, 0))
        image.paste(bitmap_glyph(face, name, 8, drop=1), (8, 0))
        image.save(os.path.join(folder, name + ".bmp"))


def main():
    out = sys.argv[1]
    regular, bold = font_file("nanum"), font_file("nanum-bold")
    for size in (16, 32, 48, 64):
        for is_bold in (False, True):
            folder = os.path.join(out, "bold" if is_bold else "", "%dx%d" % (size, size))
            os.makedirs(folder, exist_ok=True)
            if size == 16:
                sixteen(folder, is_bold)
                continue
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
