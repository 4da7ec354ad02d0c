"""Builds Zalp containers with Python's zlib, independently of our writer.

Usage: container_fixtures.py FOLDER

Writes NAME.bin (the data) and NAME.kzp (its container) for each case and a
manifest.txt with one NAME per line.
"""
import os
import struct
import sys
import zlib


def deflate(data, level=6, strategy=zlib.Z_DEFAULT_STRATEGY):
    c = zlib.compressobj(level, zlib.DEFLATED, -15, 8, strategy)
    return c.compress(data) + c.flush()


def container(data, flags=0x08, name=b"pic.bmp", comment=b"", stream=None, tail=b""):
    head = bytes([0x1F, 0xAB, 8, flags]) + struct.pack("<II", 0x5A5A5A5A, len(data))
    if flags & 0x08:
        head += name + b"\0"
    if flags & 0x10:
        head += comment + b"\0"
    if stream is None:
        stream = deflate(data)
    return head + stream + struct.pack("<I", zlib.crc32(data)) + tail


def main(folder):
    text = b"".join(b"line %d of the board picture text\r\n" % i for i in range(3000))
    rnd = os.urandom(70000)
    bmp = b"BM" + bytes(range(256)) * 900
    cases = {
        "empty": (b"", container(b"")),
        "named": (bmp, container(bmp)),
        "unnamed": (text, container(text, flags=0)),
        "comment": (text, container(text, flags=0x18, comment=b"made by the peer")),
        "comment_only": (bmp, container(bmp, flags=0x10, comment=b"c")),
        "other_flags": (text, container(text, flags=0x08 | 0x01 | 0x80)),
        "garbage_after": (bmp, container(bmp, tail=b"\x1f\xab garbage that is never read" * 10)),
        "stored": (rnd, container(rnd, stream=deflate(rnd, level=0))),
        "fixed_huffman": (text, container(text, stream=deflate(text, strategy=zlib.Z_FIXED))),
        "level9": (text * 20, container(text * 20, stream=deflate(text * 20, level=9))),
        "random": (rnd, container(rnd)),
        # Near deflate's best ratio (about 1030:1): must not be taken for a
        # container that declares more than its bytes can hold.
        "zeros_level9": (bytes(8 << 20), container(bytes(8 << 20), stream=deflate(bytes(8 << 20), level=9))),
    }
    with open(os.path.join(folder, "manifest.txt"), "w") as m:
        for name, (data, cont) in cases.items():
            with open(os.path.join(folder, name + ".bin"), "wb") as f:
                f.write(data)
            with open(os.path.join(folder, name + ".kzp"), "wb") as f:
                f.write(cont)
            m.write(name + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
