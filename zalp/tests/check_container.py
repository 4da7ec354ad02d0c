"""Checks Zalp containers against their sources with Python's zlib.

Usage: check_container.py SOURCE CONTAINER NAME [SOURCE CONTAINER NAME ...]

For each triple: the header bytes, the stored size and base name, the raw
deflate stream inflated by zlib equal to the source, the trailer equal to
zlib.crc32 of the source, and nothing after the trailer. Prints one line per
fault and exits 1 when there was any.
"""
import struct
import sys
import zlib


def check(source, container, name):
    faults = []
    data = open(source, "rb").read()
    c = open(container, "rb").read()
    if len(c) < 12:
        return ["%s: shorter than a header" % container]
    if c[0:4] != bytes([0x1F, 0xAB, 8, 0x08]):
        faults.append("%s: header bytes %s" % (container, c[0:4].hex()))
    (size,) = struct.unpack("<I", c[8:12])
    if size != len(data) & 0xFFFFFFFF:
        faults.append("%s: stored size %d, source has %d" % (container, size, len(data)))
    end = c.find(b"\0", 12)
    if end < 0:
        return faults + ["%s: name not terminated" % container]
    if c[12:end] != name.encode("utf-8", "surrogateescape"):
        faults.append("%s: stored name %r" % (container, c[12:end]))
    rest = c[end + 1:]
    d = zlib.decompressobj(-15)
    out = d.decompress(rest) + d.flush()
    if not d.eof:
        faults.append("%s: deflate stream does not end" % container)
    if out != data:
        faults.append("%s: inflated data differ from the source" % container)
    if len(d.unused_data) != 4:
        faults.append("%s: %d bytes after the stream, want 4" % (container, len(d.unused_data)))
    else:
        (crc,) = struct.unpack("<I", d.unused_data)
        if crc != zlib.crc32(data):
            faults.append("%s: trailer %08x, crc32 %08x" % (container, crc, zlib.crc32(data)))
        if zlib.decompress(rest[:-4], -15) != data:
            faults.append("%s: zlib.decompress of the stream differs" % container)
    return faults


def main(argv):
    args = argv[1:]
    if len(args) % 3 != 0 or not args:
        print(__doc__)
        return 2
    faults = []
    for i in range(0, len(args), 3):
        faults += check(args[i], args[i + 1], args[i + 2])
    for f in faults:
        print(f)
    print("checked %d containers, %d faults" % (len(args) // 3, len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
