"""Pictures for the insert commands' loader, made with Pillow and zlib.

Usage: picture_fixtures.py FOLDER
"""
import io
import struct
import sys
import zlib

from PIL import Image


def container(data, crc=None):
    c = zlib.compressobj(6, zlib.DEFLATED, -15)
    stream = c.compress(data) + c.flush()
    head = bytes([0x1F, 0xAB, 8, 0]) + struct.pack("<II", 0x5A5A5A5A, len(data))
    return head + stream + struct.pack("<I", zlib.crc32(data) if crc is None else crc)


def save(img, fmt, **kw):
    b = io.BytesIO()
    img.save(b, fmt, **kw)
    return b.getvalue()


def main(folder):
    frames = [Image.new("RGB", (24, 8), (i * 20, 0, 255 - i * 20)) for i in range(12)]
    files = {
        "run.gif": save(frames[0], "GIF", save_all=True, append_images=frames[1:], duration=50),
        "one.gif": save(frames[0], "GIF"),
        "photo.bmp": save(Image.new("RGB", (30, 20), (1, 2, 3)), "JPEG"),
        "cut.png": save(Image.new("RGB", (40, 40), (9, 9, 9)), "PNG")[:60],
        "pages.tif": save(frames[0], "TIFF", save_all=True, append_images=frames[1:3]),
    }
    bmp = save(Image.new("RGB", (16, 16), (200, 0, 0)), "BMP")
    files["good.kif"] = container(bmp)
    files["Upper.KIF"] = container(bmp)
    files["badcrc.kif"] = container(bmp, crc=0x12345678)
    files["text.kif"] = container(b"not a picture at all" * 10)
    files["huge.kif"] = bytes([0x1F, 0xAB, 8, 0]) + struct.pack("<II", 0, 0xFFFFFFF0) + b"\x03\x00" + b"\0" * 4
    for name, data in files.items():
        with open(f"{folder}/{name}", "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1])
