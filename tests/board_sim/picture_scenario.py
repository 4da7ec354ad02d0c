#!/usr/bin/python3
"""Pictures of one colour each and a scenario of picture items that name
them (nothing embedded: the files are used where they are).

  picture_scenario.py picture FILE.bmp RRGGBB STAMP
      a 32 x 16 picture of that colour, last modified at STAMP (seconds)
  picture_scenario.py scenario ORX_PEER OUT.orx FILE.bmp...
      a version-140 scenario of one picture item per file, in order
"""
import importlib.util
import os
import struct
import sys

WIDTH, HEIGHT = 32, 16


def picture(path, colour, stamp):
    r, g, b = (int(colour[i:i + 2], 16) for i in (0, 2, 4))
    row = bytes([b, g, r]) * WIDTH  # rows are whole multiples of 4 bytes
    pixels = row * HEIGHT
    head = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(head + info + pixels)
    os.utime(path, (stamp, stamp))


def scenario(peer_path, out, files):
    spec = importlib.util.spec_from_file_location("orx_peer", peer_path)
    peer = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(peer)
    items = [struct.pack("<HH", 1, 1) + peer.record(1, f.encode(), os.path.basename(f).encode(), i)
             for i, f in enumerate(files)]
    body = struct.pack("<HHI", 100, len(items), 8) + b"".join(items)
    pad = (-(16 + len(body))) & 15
    resh = 16 + len(body) + pad
    data = (struct.pack("<HHIII", 0x4D4B, 140, 0, 64 | 32 << 16, 32 | 16 << 16) + body + bytes(pad)
            + struct.pack("<4sIII", b"RESH", resh, len(files), 0) + bytes(4 * len(files)))
    data += bytes((-len(data)) & 15)
    with open(out, "wb") as f:
        f.write(data[:4] + struct.pack("<I", len(data)) + data[8:])


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "picture":
        picture(sys.argv[2], sys.argv[3], int(sys.argv[4]))
    elif len(sys.argv) >= 4 and sys.argv[1] == "scenario":
        scenario(sys.argv[2], sys.argv[3], sys.argv[4:])
    else:
        sys.exit(__doc__)
