#!/usr/bin/python3
"""Checks what a simulated board stored after Transmit > Scenario, written
from the formats alone (it shares nothing with the program).
  check_transmit.py stored STORED --expect CONTAINER [--prefix HEX]
      STORED (what the board holds) starts with the optional prefix bytes,
      then a Zalp container (1F AB, method 8, flags, time, size, raw
      deflate, CRC-32) that must inflate to exactly CONTAINER. Behind a
      prefix the container was packed twice: it is inflated twice.
  check_transmit.py chunks CONTAINER CHUNK...
      each CHUNK (a packed chunk the board holds, in chunk order) is a Zalp
      container that inflates to the next 32768 bytes of CONTAINER (the
      last to the rest); together they cover CONTAINER exactly.
  check_transmit.py index INDEX.DAT
      prints the file numbers of the board index ("Type=" lines), one line,
      space separated; every "Ksize=" must be above 0.
Exit status 0 when every check passes."""
import struct
import sys
import zlib


def inflate(data):
    if data[:2] != b"\x1f\xab":
        raise ValueError("not a Zalp container")
    method, flags, _time, size = struct.unpack_from("<BBII", data, 2)
    if method != 8:
        raise ValueError("method %d" % method)
    pos = 12
    if flags & 0x08:
        pos = data.index(b"\0", pos) + 1
    if flags & 0x10:
        pos = data.index(b"\0", pos) + 1
    d = zlib.decompressobj(-15)
    out = d.decompress(data[pos:])
    rest = d.unused_data
    if len(out) != size or len(rest) != 4 or struct.unpack_from("<I", rest)[0] != zlib.crc32(out):
        raise ValueError("size, trailer or CRC does not match")
    return out


def main(argv):
    if len(argv) >= 2 and argv[0] == "index":
        text = open(argv[1], "rb").read().decode("cp949")
        lines = text.split("\n")
        numbers = [int(l[5:]) for l in lines if l.startswith("Type=")]
        sizes = [int(l[6:]) for l in lines if l.startswith("Ksize=")]
        if len(sizes) != len(numbers) or any(s <= 0 for s in sizes):
            print("bad Ksize lines")
            return 1
        print(" ".join(str(n) for n in numbers))
        return 0
    if len(argv) >= 2 and argv[0] == "chunks":
        expect = open(argv[1], "rb").read()
        pieces = [expect[i:i + 32768] for i in range(0, len(expect), 32768)]
        if len(pieces) != len(argv) - 2:
            print("%d chunks held, the container has %d" % (len(argv) - 2, len(pieces)))
            return 1
        for k, (path, piece) in enumerate(zip(argv[2:], pieces)):
            try:
                out = inflate(open(path, "rb").read())
            except (ValueError, zlib.error) as e:
                print("chunk %d: %s" % (k, e))
                return 1
            if out != piece:
                print("chunk %d inflates to %d bytes that differ from the container's" % (k, len(out)))
                return 1
        return 0
    if len(argv) >= 4 and argv[0] == "stored" and argv[2] == "--expect":
        stored = open(argv[1], "rb").read()
        expect = open(argv[3], "rb").read()
        if len(argv) == 6 and argv[4] == "--prefix":
            prefix = bytes.fromhex(argv[5])
            if not stored.startswith(prefix):
                print("prefix missing")
                return 1
            stored = stored[len(prefix):]
        try:
            out = inflate(stored)
            if len(argv) == 6:
                out = inflate(out)
        except (ValueError, zlib.error) as e:
            print("stored data: %s" % e)
            return 1
        if out != expect:
            print("inflated %d bytes differ from the %d-byte container" % (len(out), len(expect)))
            return 1
        return 0
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
