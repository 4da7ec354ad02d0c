#!/usr/bin/python3
"""Writes the seed corpora of the fuzz targets of files read back from
outside, from their formats: movies (".kmv"), compressed pictures (".kif"),
registered scenarios (the side record and the scenario files of the orx
corpus), program files and item board files (".knt" / ".kzp")."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def movie(width, height, frames, delay=95, frame_size=None):
    """Head (magic, length, size, table, count, delay), the frame table,
    frames of a 16-byte head (u16 width at 6, u16 height at 8, u32 bytes
    at 12) and 5-6-5 pixels."""
    fw, fh = frame_size or (width, height)
    table = 32
    first = table + 4 * frames
    body = b""
    offsets = []
    for n in range(frames):
        offsets.append(first + len(body))
        pixels = bytes((x * 7 + n * 31) & 0xFF for x in range(fw * fh * 2))
        body += struct.pack("<6sHHHI", b"\0" * 6, fw, fh, 0, len(pixels)) + pixels
    total = first + len(body)
    head = b"kmv\x01" + struct.pack("<7I", total, width, height, table, frames, delay, 0)
    return head + b"".join(struct.pack("<I", o) for o in offsets) + body


def bmp24(width, height):
    row = (width * 3 + 3) & ~3
    pixels = b"".join(bytes((x * 40 + y * 9 + c * 70) & 0xFF for x in range(width) for c in range(3)).ljust(row, b"\0")
                      for y in range(height))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + 40 + len(pixels), 0, 0, 54) + info + pixels


def container(data, name=b""):
    """Magic 1F AB, method 8 (deflate), flags, time, size, [name], the raw
    deflate stream, CRC-32."""
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    stream = c.compress(data) + c.flush()
    flags = 0x08 if name else 0
    head = b"\x1f\xab" + bytes([8, flags]) + struct.pack("<II", 0x5A5A5A5A, len(data))
    if name:
        head += name + b"\0"
    return head + stream + struct.pack("<I", zlib.crc32(data) & 0xFFFFFFFF)


def item_part(number, created, frames=1, width=4, height=2):
    """An item board file part: the 36-byte header, the frame table (each
    frame's offset, then the length), frames of a 32-byte picture head and
    pixels padded to 16."""
    frame_bytes = width * height * 2
    table_end = 36 + 4 * (frames + 1)
    body = b""
    offsets = []
    for n in range(frames):
        offsets.append(table_end + len(body))
        frame = struct.pack("<HHHHI", 16, width, height, width * 2, frame_bytes).ljust(32, b"\0")
        frame += bytes((n + i) & 0xFF for i in range(frame_bytes))
        body += frame.ljust((len(frame) + 15) & ~15, b"\0")
    length = table_end + len(body)
    table = b"".join(struct.pack("<I", o) for o in offsets) + struct.pack("<I", length)
    after = struct.pack("<BBHIHHIHH", 40, 1 if frames == 1 else 0, 32, created, 26, 0, 0, 1, frames) + table + body
    head = struct.pack("<HHII", 475, number + 1000, length, table_end)
    checksum = zlib.crc32(after) & 0xFFFFFFFF
    return head + struct.pack("<I", checksum) + after


def framed(*parts):
    return b"".join(struct.pack("<H", len(p)) + p for p in parts)


def main():
    good = movie(5, 4, 3)
    for name, data in {
        "good.kmv": good,
        "one_frame.kmv": movie(16, 8, 1, delay=10),
        "frame_larger.kmv": movie(4, 4, 2, frame_size=(6, 5)),
        "frame_smaller.kmv": movie(8, 8, 2, frame_size=(3, 2)),
        "cut.kmv": good[:-7],
        "head_only.kmv": good[:32],
        "count_huge.kmv": good[:20] + struct.pack("<I", 0xFFFFFFFF) + good[24:],
        "table_past_end.kmv": good[:16] + struct.pack("<I", 0x7FFFFFF0) + good[20:],
    }.items():
        write("simulation_movie", name, data)
        write("thumbnails", name, data)
    picture = bmp24(6, 5)
    write("thumbnails", "picture.kif", container(picture, b"pic.bmp"))
    write("thumbnails", "unnamed.kif", container(bmp24(3, 7)))
    write("thumbnails", "cut.kif", container(picture)[:-9])
    write("thumbnails", "not_bmp.kif", container(b"GIF89a" + bytes(40)))

    record = ("source=C:\\scenario\\main.orx\ntime=2024-03-08 10:00:00\nformat=16\n"
              "panelx=192\npanely=64\nmodulex=32\nmoduley=16\n")
    write("registered_scenario", "record", b"\0" + record.encode())
    write("registered_scenario", "record_line_twice", b"\0" + record.replace("moduley=16\n", "format=2\n").encode())
    write("registered_scenario", "record_crlf", b"\0" + record.replace("\n", "\r\n").encode())
    orx = os.path.join(HERE, "corpus", "orx")
    for name in ("good_v109.orx", "good_v140.orx", "bad_no_resh.orx", "bad_truncated.orx"):
        with open(os.path.join(orx, name), "rb") as f:
            write("registered_scenario", name, b"\1" + f.read())

    body = bytes(range(64)) * 2
    write("program_file", "program", b"\0\x15\x94\x8d" + body)
    write("program_file", "program_dc", b"\1\x14\xa3\xdc" + body)
    write("program_file", "other_family", b"\1\x15\x94\x8d" + body)
    write("program_file", "short", b"\0\x15\x94\x8d\0\0")
    record = struct.pack("<6IhhBBBB", 240308, 240412, 1 << 20, 1 << 22, 7, 0xDC01, 120, 215, 64, 32, 3, 0)
    write("program_file", "device_record", b"\0" + record + body)

    part = item_part(24, 0x5A5A0001)
    later = item_part(24, 0x5A5A0777)
    two = item_part(25, 1, frames=2)
    write("item_board_files", "same_part", framed(part, part) + container(part, b"24.knt"))
    write("item_board_files", "written_later", framed(part, later) + container(part))
    write("item_board_files", "other_part", framed(part, two) + container(two))
    write("item_board_files", "cut_pack", framed(two, two) + container(two)[:-3])
    write("item_board_files", "short", framed(part[:20], part[:20]))


if __name__ == "__main__":
    main()
