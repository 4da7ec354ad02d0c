#!/usr/bin/python3
"""Writes the seed corpus of the clipboard fuzzer (tests/fuzz/corpus/clipboard):
good blocks of several item types and the damaged blocks the decoder must
refuse cleanly. Run from the repository root."""
import os
import struct

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "clipboard")


def s(text):
    b = text.encode("cp949")
    return b + b"\0" * (((len(b) + 4) & ~3) - len(b))


def entry(path, name, attr=1):
    return bytes([attr, 0, 0, 0]) + s(path) + s(name) + struct.pack("<HIIBB", 0, 0, 0, 0, 0)


def record(typ, fields):
    return struct.pack("<2sHI", b"CH", typ, 8 + len(fields)) + fields


def block(records, count=None, used=None):
    body = b"".join(records)
    n = len(records) if count is None else count
    u = 16 + len(body) if used is None else used
    return struct.pack("<4sIII", b"OC01", n, u, 0) + body


COLOUR = record(4, bytes([0, 0, 255, 0]))
WAIT = record(16, struct.pack("<HH", 2, 0))
PICTURE = record(1, entry("C:\\p\\a.bmp", "a.bmp"))


def text_record(text):
    return record(64, s(text) + s("") + struct.pack("<10I4B2I", 0, 0, 100, 0, 0, 0, 0, 0, 0, 1,
                                                    0, 0, 0, 0, 0, 0x445566) + entry("C:\\bg.bmp", "bg.bmp"))


TEXT = text_record("hello")
TABS = record(4096, struct.pack("<256I", *range(0, 256 * 64, 64)))
MOVIE = record(0x4400, s("C:\\m\\clip.kmv") + s("clip.kmv") + struct.pack("<4I", 1, 0, 0, 0))
ANNUAL = record(0x8004, struct.pack("<HhIhHHH", 2, 16, 0, 2026, 1, 0, 0) + bytes([0x41, 2, 1, 5]) + bytes(12))


def annual_with_length(n):
    return record(0x8004, struct.pack("<HhIhHHH", 0, n, 0, 2026, 1, 0, 0))


def text_without_zero():
    # 23 bytes: a single zero pads the string; a stray byte in its place
    # runs the text on into the fields after it.
    rec = text_record("<BKIMAGE> ; Hello, LED!")
    return rec[:8 + 23] + b"x" + rec[8 + 24:]


def with_u32(b, at, v):
    return b[:at] + struct.pack("<I", v) + b[at + 4:]


def main():
    os.makedirs(OUT, exist_ok=True)
    good = block([COLOUR, WAIT, PICTURE])
    files = {
        "good_colour_wait_picture": good,
        "good_text_tabs_movie_annual": block([TEXT, TABS, MOVIE, ANNUAL]),
        "bad_magic": b"XC01" + good[4:],
        "bad_count_ffffffff": with_u32(good, 4, 0xFFFFFFFF),
        "bad_record_length_0": with_u32(good, 32, 0),
        "bad_record_length_3": with_u32(good, 32, 3),
        "bad_record_past_end": with_u32(good, 44, 45),
        "bad_unterminated_string": good[:52] + b"z" * 32,
        "bad_annual_minus_1": block([COLOUR, annual_with_length(-1)]),
        "bad_annual_401": block([COLOUR, annual_with_length(401)]),
        "bad_annual_30000": block([COLOUR, annual_with_length(30000)]),
        "bad_unknown_type": block([COLOUR, record(0x7777, b"\0" * 8)]),
        "bad_text_without_zero": block([COLOUR, text_without_zero()]),
    }
    for name, data in files.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
