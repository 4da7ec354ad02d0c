#!/usr/bin/python3
"""Draws the item type icons, bitmap 130 (run once; the PNG is kept in the
repository and embedded at build time):

    item_types.png  22 cells of 16 x 16 in one strip, in the order of the
                    item list's type icon table; the teal (0, 128, 128)
                    around each icon is the mask colour.
"""
import sys
from PIL import Image, ImageDraw, ImageFont

TEAL = (0, 128, 128)
# One colour and mark per cell.
ICONS = [
    (0x2E7D32, "P"), (0x455A64, "T"), (0xC62828, "C"), (0x6A1B9A, "R"), (0x8E24AA, "W"),
    (0xEF6C00, "E"), (0x1565C0, "T"), (0x283593, "R"), (0x558B2F, "A"), (0x4E342E, "9"),
    (0xAD1457, "Z"), (0x2E7D32, "S"), (0x37474F, "|"), (0xD84315, "0"), (0xF9A825, "*"),
    (0x5D4037, "D"), (0x424242, "K"), (0x0277BD, "i"), (0x6D4C41, "="), (0x303F9F, "M"),
    (0x7B1FA2, "Y"), (0x1B5E20, ">"),
]


def main(out):
    im = Image.new("RGB", (16 * len(ICONS), 16), TEAL)
    d = ImageDraw.Draw(im)
    font = ImageFont.load_default()
    for i, (colour, mark) in enumerate(ICONS):
        rgb = ((colour >> 16) & 255, (colour >> 8) & 255, colour & 255)
        x = 16 * i
        d.rounded_rectangle([x + 1, 1, x + 14, 14], radius=3, fill=rgb, outline=(32, 32, 32))
        left, top, right, bottom = d.textbbox((0, 0), mark, font=font)
        d.text((x + (16 - (right - left)) // 2 - left, (16 - (bottom - top)) // 2 - top), mark,
               fill=(255, 255, 255), font=font)
    im.save(out, "PNG", optimize=True)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "item_types.png")
