#!/usr/bin/python3
"""An independent reader of board data containers and chunked board data.

Written from the layout of board data alone; it shares nothing with the
program. Standard library and Pillow only.

  walk_board_data.py CONTAINER --format F [--source N=KIND:PATH ...]
                     [--expect-refs ATTR,KIND,NUM,OPT,OPT2;...]
  walk_board_data.py --chunks DIR --records FILE --container FILE --block-size B
  walk_board_data.py --knt FIRST.knt --format F [--frames N] [--source 0=KIND:PATH] [--mode M]
  walk_board_data.py --card ROOT [--expect-refs ...] [--dump DIR]
  walk_board_data.py --index INDEX.DAT

--knt walks an item board file and every part its continuation records
name (in the same folder): header, CRC-32 of bytes 16 on, offset table,
frames, and that each part's ".kzp" inflates to it. --frames is the total
expected over all parts; a --source 0 is compared with the frames joined.
--mode names the frames' encoding (40 raw; 41-43 are decoded by frame_decoder).

--index reads a board file index as the writer lays it out: CP949 text,
lines ended by LF alone, blocks "{//" ... "}" of one source each, the first
part's Type, Src, Path, Modified and Ksize lines, every later part's Part,
Type and Ksize lines, one closing "}" at the end. Each entry is printed as
"NUMBER PART KIND MODIFIED KSIZE PATH"; numbers must lie in 24-2047, each
once, and every Ksize must be above 0.

--dump writes every frame of every card file, decoded, as DIR/<n>-<frame>.px:
a line "W H FORMAT" and W x H (r, g, b) bytes, rows top first, each channel
at the format's own precision (format 32: 6 bits each; 16: 5, 6, 5).

CONTAINER may be a Zalp container (it is inflated first). Every item record
is walked by its type's payload size; the "RESH" table, the alignment, the
zero padding, every picture header and the total length are checked. A
--source names the lossless source of resource N (KIND: still, gif, movie);
the walker packs it itself and compares the pixels. Exit status 0 when every
check passes; otherwise the failures are printed and the status is 1.
"""
import argparse
import binascii
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import frame_decoder  # noqa: E402

PAYLOAD = {
    4: 4, 16: 4, 512: 4,
    8: 8, 32: 8, 0x4000: 8, 0x4001: 8, 0x4002: 8,
    1024: 32,
    8192: 16, 0x8001: 16, 0x8002: 16, 0x8003: 16, 0x8005: 16,
    2048: 16, 4096: 16,
}
PIXEL_TYPES = {1, 2, 3, 64, 128, 256, 0x4400}
FORMATS = {1, 2, 4, 8, 9, 10, 11, 16, 32}


class Failures(list):
    def check(self, cond, text):
        if not cond:
            self.append(text)
        return cond


def inflate_zalp(data, fails):
    if data[:2] != b"\x1f\xab":
        return data
    method, flags, _time, size = struct.unpack_from("<BBII", data, 2)
    fails.check(method == 8, "zalp method %d" % method)
    pos = 12
    if flags & 0x08:
        pos = data.index(b"\0", pos) + 1
    if flags & 0x10:
        pos = data.index(b"\0", pos) + 1
    d = zlib.decompressobj(-15)
    out = d.decompress(data[pos:])
    rest = d.unused_data
    fails.check(len(rest) == 4, "zalp trailer is %d bytes" % len(rest))
    fails.check(len(out) == size, "zalp size %d, stored %d" % (len(out), size))
    if len(rest) >= 4:
        fails.check(struct.unpack_from("<I", rest)[0] == zlib.crc32(out), "zalp crc")
    return out


def board_format(code):
    return 16 if code == 32 else code


def bytes_per_row(fmt, w):
    if fmt == 1:
        return (w + 7) // 8
    if fmt == 2:
        return (w + 3) // 4
    if fmt == 4:
        return (w + 1) // 2
    if fmt in (8, 9, 10, 11):
        return w
    if fmt == 16:
        return 2 * w
    if fmt == 32:
        return 4 * w
    raise ValueError(fmt)


def pack_pixel(fmt, r, g, b):
    if fmt == 1:
        return 1 if (r | g | b) & 0x80 else 0
    if fmt == 2:
        return (r >> 7) | ((g >> 7) << 1)
    if fmt == 4:
        return (r >> 7) | ((g >> 7) << 1) | ((b >> 7) << 2)
    if fmt == 8:
        return ((r >> 5) << 5) | ((g >> 5) << 2) | (b >> 6)
    if fmt == 9:
        return ((r >> 4) << 4) | (g >> 4)
    if fmt == 10:
        return r >> 4
    if fmt == 11:
        return (3 * (r >> 2) + 6 * (g >> 2) + (b >> 2)) // 10
    if fmt == 16:
        return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)
    raise ValueError(fmt)


def pack_565(fmt, v):
    r5, g6, b5 = (v >> 11) & 31, (v >> 5) & 63, v & 31
    if fmt == 16:
        return v
    if fmt == 1:
        return 1 if (r5 >> 4) | (g6 >> 5) | (b5 >> 4) else 0
    if fmt == 2:
        return (r5 >> 4) | ((g6 >> 5) << 1)
    if fmt == 4:
        return (r5 >> 4) | ((g6 >> 5) << 1) | ((b5 >> 4) << 2)
    if fmt == 8:
        return ((r5 >> 2) << 5) | ((g6 >> 3) << 2) | (b5 >> 3)
    if fmt == 9:
        return ((r5 >> 1) << 4) | (g6 >> 2)
    if fmt == 10:
        return r5 >> 1
    if fmt == 11:
        return ((6 * r5 + 6 * g6 + 2 * b5) // 10) & 63
    raise ValueError(fmt)


def pack_rows(fmt, w, rows_of_values):
    """rows_of_values: list of rows, each a list of packed pixel values."""
    out = bytearray()
    for row in rows_of_values:
        if fmt in (1, 2, 4):
            bits = {1: 1, 2: 2, 4: 4}[fmt]
            per = 8 // bits
            line = bytearray(bytes_per_row(fmt, w))
            for x, v in enumerate(row):
                line[x // per] |= v << (8 - bits * (x % per + 1))
            out += line
        elif fmt == 16:
            for v in row:
                out += struct.pack("<H", v)
        else:
            out += bytes(row)
    return bytes(out)


def pack_image(fmt, img):
    img = img.convert("RGB")
    w, h = img.size
    px = img.load()
    return pack_rows(fmt, w, [[pack_pixel(fmt, *px[x, y]) for x in range(w)] for y in range(h)])


def expected_still(fmt, path):
    from PIL import Image
    with Image.open(path) as img:
        return img.size, 1, 0, pack_image(fmt, img)


def expected_gif(fmt, path):
    from PIL import Image
    with Image.open(path) as img:
        frames = []
        n = getattr(img, "n_frames", 1)
        delay_ms = img.info.get("duration", 0)
        for i in range(min(n, 4095)):
            img.seek(i)
            frames.append(pack_image(fmt, img.convert("RGB")))
        delay = delay_ms // 10
        delay = 1 if delay <= 0 else min(delay, 15)
        return img.size, len(frames), delay, b"".join(frames)


def expected_movie(fmt, path):
    data = open(path, "rb").read()
    w, h, table, count = struct.unpack_from("<IIII", data, 8)
    frame_time = struct.unpack_from("<H", data, 24)[0]
    n = min(count, 4095)
    out = bytearray()
    for i in range(n):
        off = struct.unpack_from("<I", data, table + 4 * i)[0]
        fw, fh = struct.unpack_from("<HH", data, off + 6)
        assert (fw, fh) == (w, h)
        pix = data[off + 16: off + 16 + w * h * 2]
        rows = []
        for y in range(h):
            rows.append([pack_565(fmt, struct.unpack_from("<H", pix, 2 * (y * w + x))[0]) for x in range(w)])
        out += pack_rows(fmt, w, rows)
    delay = frame_time // 10
    delay = 1 if delay == 0 else min(delay, 15)
    return (w, h), n, delay, bytes(out)


def walk_items(data, count, fails):
    """Walks the item records; (position after the padding, references)."""
    pos = 24
    refs = []
    schedules = []
    for i in range(count):
        itype, sub = struct.unpack_from("<HH", data, pos)
        pos += 4
        fails.check(itype not in (64, 128), "item %d written as text type %d" % (i, itype))
        if itype in PIXEL_TYPES:
            ref = struct.unpack_from("<BBHHBB", data, pos)
            fails.check(ref[3] == 0, "item %d reference reserved %d" % (i, ref[3]))
            refs.append((i, ref))
            pos += 8
        elif itype == 0x8004:
            length = struct.unpack_from("<h", data, pos + 2)[0]
            fails.check(0 <= length <= 400, "annual list length %d" % length)
            pos += 16 + max(length, 0)
        elif itype in PAYLOAD:
            if itype == 4096:
                fails.check(data[pos:pos + 16] == bytes(range(16)), "tab payload of item %d" % i)
            if itype == 2048:
                schedules.append(pos)
            pos += PAYLOAD[itype]
        else:
            fails.append("item %d has type %#x with no payload" % (i, itype))
            return None
    for k, off in enumerate(schedules):
        want = struct.unpack_from("<h", data, schedules[k + 1])[0] & 0xFFFF if k + 1 < len(schedules) else 9999
        got = struct.unpack_from("<H", data, off + 2)[0]
        fails.check(got == want, "schedule end %d, expected %d" % (got, want))
    pad = (-pos) % 16
    fails.check(data[pos:pos + pad] == bytes(pad), "padding after the items")
    pos += pad
    return pos, refs


def walk(data, fmt, sources, expect_refs, fails):
    fails.check(len(data) >= 48, "container of %d bytes" % len(data))
    magic, version, total = struct.unpack_from("<HHI", data, 0)
    fails.check(magic == 0x4D4B, "magic %#x" % magic)
    fails.check(version == 140, "version %d" % version)
    const, count, zero = struct.unpack_from("<HHI", data, 16)
    fails.check(const == 100 and zero == 0, "information block %d %d" % (const, zero))
    walked = walk_items(data, count, fails)
    if walked is None:
        return
    pos, refs = walked
    tag, own, nres, z = struct.unpack_from("<4sIII", data, pos)
    if tag == b"RESN":
        # Item-file mode: the record, then three repeats beyond the length.
        rec = data[pos:pos + 16]
        fails.check(own == pos and nres == 2048 and z == 0, "RESN record %d %d %d" % (own, nres, z))
        fails.check(total == pos + 16, "length field %d, RESN ends at %d" % (total, pos + 16))
        fails.check(data[pos + 16:] == rec * 3, "the three RESN repeats")
        if expect_refs is not None:
            got = [tuple(r[k] for k in (0, 1, 2, 4, 5)) for _, r in refs]
            fails.check(got == expect_refs, "references %r, expected %r" % (got, expect_refs))
        return
    fails.check(total == len(data), "length field %d, file %d" % (total, len(data)))
    fails.check(tag == b"RESH", "table tag %r" % tag)
    fails.check(own == pos, "RESH offset %d at %d" % (own, pos))
    fails.check(z == 0, "RESH reserved")
    resh = pos
    offsets = struct.unpack_from("<%dI" % nres, data, pos + 16)
    pos += 16 + 4 * nres
    pad = (-pos) % 16
    fails.check(data[pos:pos + pad] == bytes(pad), "padding after the offsets")
    pos += pad
    bfmt = board_format(fmt)
    kinds = []
    for r in range(nres):
        fails.check(resh + offsets[r] == pos, "resource %d at %d, expected %d" % (r, resh + offsets[r], pos))
        pos = resh + offsets[r]
        fails.check(pos % 16 == 0, "resource %d not aligned" % r)
        kind, f, timing, w, h, bpr, size = struct.unpack_from("<HHHHHHI", data, pos)
        frames, delay = timing & 0xFFF, timing >> 12
        kinds.append(kind)
        fails.check(f == bfmt, "resource %d format %d" % (r, f))
        fails.check(kind in (1, 256, 0x4400), "resource %d kind %#x" % (r, kind))
        fails.check(kind != 1 or frames == 1, "still resource %d has %d frames" % (r, frames))
        fails.check(kind != 256 or frames > 1, "animation resource %d has %d frames" % (r, frames))
        fails.check(w > 0 and h > 0 and 1 <= frames <= 4095, "resource %d size %dx%d frames %d" % (r, w, h, frames))
        fails.check(bpr == bytes_per_row(bfmt, w), "resource %d bytes per row %d" % (r, bpr))
        fails.check(size == bpr * h * frames, "resource %d data size %d" % (r, size))
        pixels = data[pos + 16: pos + 16 + size]
        fails.check(len(pixels) == size, "resource %d cut short" % r)
        if r in sources:
            kind_name, path = sources[r]
            fn = {"still": expected_still, "gif": expected_gif, "movie": expected_movie}[kind_name]
            (ew, eh), eframes, edelay, epix = fn(bfmt, path)
            fails.check((w, h) == (ew, eh), "resource %d is %dx%d, source %dx%d" % (r, w, h, ew, eh))
            fails.check(frames == eframes, "resource %d frames %d, source %d" % (r, frames, eframes))
            if eframes > 1 or kind_name == "movie":
                fails.check(delay == edelay, "resource %d delay %d, source %d" % (r, delay, edelay))
            else:
                fails.check(timing == 1, "still resource %d timing %d" % (r, timing))
            fails.check(pixels == epix, "resource %d pixels differ from the source" % r)
        pos += 16 + size
        pad = (-pos) % 16
        fails.check(data[pos:pos + pad] == bytes(pad), "padding after resource %d" % r)
        pos += pad
    fails.check(pos == len(data), "container ends at %d, file %d" % (pos, len(data)))
    for i, ref in refs:
        attr, rkind, num, _res, opt, opt2 = ref
        if not fails.check(num < nres, "item %d names resource %d of %d" % (i, num, nres)):
            continue
        want = {0: (1,), 1: (1, 256), 2: (0x4400,)}.get(rkind)
        fails.check(want is not None and kinds[num] in want,
                    "item %d reference kind %d names a block of kind %#x" % (i, rkind, kinds[num]))
    if expect_refs is not None:
        got = [ref[:3] + ref[4:] for _i, ref in refs]
        fails.check(got == expect_refs, "references %s, expected %s" % (got, expect_refs))


def walk_chunks(folder, records_path, container_path, block_size, fails):
    records = open(records_path, "rb").read()
    container = open(container_path, "rb").read()
    fails.check(len(records) % 16 == 0, "records length %d" % len(records))
    joined = b""
    for n in range(len(records) // 16):
        raw_len, packed_len, blocks, zero, crc = struct.unpack_from("<IIIHH", records, 16 * n)
        raw = open(os.path.join(folder, "ksd%04d.ksd" % n), "rb").read()
        packed = open(os.path.join(folder, "ksd%04d.kzp" % n), "rb").read()
        fails.check(len(raw) == raw_len, "chunk %d raw length %d, file %d" % (n, raw_len, len(raw)))
        fails.check(len(packed) == packed_len, "chunk %d packed length" % n)
        fails.check(blocks == -(-packed_len // block_size), "chunk %d blocks %d" % (n, blocks))
        fails.check(zero == 0, "chunk %d bytes 12-13" % n)
        fails.check(crc == binascii.crc_hqx(raw, 0), "chunk %d checksum" % n)
        sub = Failures()
        fails.check(inflate_zalp(packed, sub) == raw and not sub, "chunk %d packed data" % n)
        fails.check(raw_len == 32768 or n == len(records) // 16 - 1, "chunk %d is short" % n)
        joined += raw
    fails.check(joined == container, "the chunks do not make up the container")


def stored_frame_bytes(mode, data, at, w, h, size):
    """Bytes a frame's data takes in an item file of this encoding."""
    if mode in (40, 41):
        return size
    if mode == 42:
        return h * ((3 * w + 1) // 2)
    if mode == 43 and at + 8 <= len(data):
        return struct.unpack_from("<I", data, at + 4)[0]
    return size


def walk_knt(first, fmt, want_frames, source, fails, want_mode=40):
    folder = os.path.dirname(first)
    number = int(os.path.basename(first).split(".")[0])
    seen = set()
    pixels = b""
    total = 0
    headers = []
    while True:
        if not fails.check(number not in seen, "part %d named twice" % number):
            return
        seen.add(number)
        path = os.path.join(folder, "%d.knt" % number)
        data = open(path, "rb").read()
        kzp = os.path.join(folder, "%d.kzp" % number)
        if fails.check(os.path.exists(kzp), "%d.kzp is missing" % number):
            fails.check(inflate_zalp(open(kzp, "rb").read(), fails) == data, "%d.kzp does not inflate to it" % number)
        if not fails.check(len(data) >= 36, "%d.knt is short" % number):
            return
        (magic, tag, length, table_end, crc, mode, still, w18, _created, w24, w26, d28, last,
         frames) = struct.unpack_from("<HHIIIBBHIHHIHH", data, 0)
        fails.check(magic == 475, "magic %d" % magic)
        fails.check(tag == number + 1000, "tag %d for %d" % (tag, number))
        fails.check(length == len(data), "length %d of %d" % (length, len(data)))
        fails.check(crc == zlib.crc32(data[16:]), "%d.knt checksum" % number)
        fails.check(mode == want_mode, "mode %d" % mode)
        recon = None  # each part is decoded from zero
        fails.check((w18, w24, w26, d28) == (32, 26, 0, 0), "fixed words")
        entries = frames + (1 if last else 2)
        fails.check(table_end == 36 + 4 * entries, "table end %d" % table_end)
        table = struct.unpack_from("<%dI" % entries, data, 36)
        fails.check(table[-1] == len(data), "last table entry")
        pos = table_end
        nxt = None
        if not last:
            fails.check(table[0] == pos, "continuation offset")
            nxt = struct.unpack_from("<H", data, pos)[0]
            fails.check(data[pos + 2:pos + 16] == bytes(14), "continuation padding")
            pos += 16
            table = table[1:]
        for i in range(frames):
            fails.check(table[i] == pos, "frame %d offset" % i)
            kind, f, timing, w, h, bpr, size = struct.unpack_from("<HHHHHHI", data, pos)
            headers.append((kind, f, timing, w, h, bpr, size))
            fails.check(f == board_format(fmt), "frame format %d" % f)
            fails.check(bpr == bytes_per_row(f, w) and size == bpr * h, "frame sizes")
            fails.check((still == 1) == (timing == 0), "timing %d with still flag %d" % (timing, still))
            stored = stored_frame_bytes(mode, data, pos + 16, w, h, size)
            if mode == 40:
                pixels += data[pos + 16:pos + 16 + stored]
            else:
                try:
                    if recon is None:
                        recon = [0] * (w * h * 3)
                    frame_decoder.decode_frame(mode, data[pos + 16:pos + 16 + stored], recon, w, h, f)
                except frame_decoder.DecodeError as e:
                    fails.check(False, "frame %d: %s" % (i, e))
            end = pos + 16 + stored
            pad = (-(16 + stored)) % 16
            fails.check(data[end:end + pad] == bytes(pad), "frame %d padding" % i)
            pos = end + pad
        fails.check(pos == len(data), "bytes after the frames")
        total += frames
        if last:
            break
        number = nxt
    if want_frames is not None:
        fails.check(total == want_frames, "%d frames, expected %d" % (total, want_frames))
    if source is not None and headers and want_mode == 40:
        kind, path = source
        expect = {"still": expected_still, "gif": expected_gif, "movie": expected_movie}[kind](board_format(fmt), path)
        fails.check(expect[3] == pixels, "pixels differ from the source")
        fails.check((headers[0][3], headers[0][4]) == expect[0], "frame size differs from the source")
        # Item files keep the source's delay in hundredths of a second.
        if kind == "gif":
            from PIL import Image
            with Image.open(path) as img:
                d = img.info.get("duration", 0) // 10
            fails.check(headers[0][2] == (2 if d < 1 else d), "animation delay %d" % headers[0][2])
        elif kind == "movie":
            d = struct.unpack_from("<H", open(path, "rb").read(), 24)[0] // 10
            fails.check(headers[0][2] == max(d, 1), "movie delay %d" % headers[0][2])


def decode_pixels(fmt, data, w, h):
    """The (r, g, b) bytes of a raw frame in format 32 or 16."""
    out = bytearray()
    if fmt == 32:
        for (v,) in struct.iter_unpack("<I", data[:4 * w * h]):
            out += bytes(((v >> 16) & 63, (v >> 8) & 63, v & 63))
    elif fmt == 16:
        for (v,) in struct.iter_unpack("<H", data[:2 * w * h]):
            out += bytes(((v >> 11) & 31, (v >> 5) & 63, v & 31))
    else:
        raise ValueError(fmt)
    return bytes(out)


def walk_card(root, expect_refs, fails, dump=None):
    """An SD card: "orvix.kzp" (the container with its "RESM" record) and
    the unpacked item files "eRes/<n>.knt" numbered 24 on without gaps."""
    data = inflate_zalp(open(os.path.join(root, "orvix.kzp"), "rb").read(), fails)
    if not fails.check(len(data) >= 40, "container of %d bytes" % len(data)):
        return
    magic, version, total = struct.unpack_from("<HHI", data, 0)
    fails.check(magic == 0x4D4B and version == 140, "head %#x %d" % (magic, version))
    const, count, zero = struct.unpack_from("<HHI", data, 16)
    fails.check(const == 100 and zero == 0, "information block %d %d" % (const, zero))
    walked = walk_items(data, count, fails)
    if walked is None:
        return
    pos, refs = walked
    tag, own, nres, z = struct.unpack_from("<4sIII", data, pos)
    fails.check(tag == b"RESM" and own == pos and z == 0, "RESM record %r %d %d" % (tag, own, z))
    fails.check(total == pos + 16 == len(data), "length %d, RESM ends at %d, file %d" % (total, pos + 16, len(data)))
    files = nres - 1
    folder = os.path.join(root, "eRes")
    kinds = {}
    for n in range(24, 24 + files):
        path = os.path.join(folder, "%d.knt" % n)
        if fails.check(os.path.exists(path), "eRes/%d.knt is missing" % n):
            kinds[n] = walk_card_file(path, n, fails, dump)
    for i, (attr, rkind, num, _res, opt, opt2) in refs:
        if fails.check(num in kinds, "item %d names card file %d" % (i, num)) and kinds[num] is not None:
            fails.check(kinds[num] == rkind, "item %d reference kind %d, file kind %s" % (i, rkind, kinds[num]))
    if expect_refs is not None:
        got = [ref[:3] + ref[4:] for _i, ref in refs]
        fails.check(got == expect_refs, "references %s, expected %s" % (got, expect_refs))


def walk_card_file(path, number, fails, dump=None):
    """One card item file; its reference kind (0 still, 1 animation, 2 movie)."""
    data = open(path, "rb").read()
    if not fails.check(len(data) >= 36, "%s is short" % path):
        return None
    (magic, tag, length, table_end, crc, mode, still, w18, _created, w24, w26, d28, last,
     frames) = struct.unpack_from("<HHIIIBBHIHHIHH", data, 0)
    fails.check(magic == 475 and tag == number + 1000, "%d: magic %d tag %d" % (number, magic, tag))
    fails.check(length == len(data), "%d: length %d of %d" % (number, length, len(data)))
    fails.check(crc == 0, "%d: bytes 12-15 are %#x" % (number, crc))
    fails.check(mode == 40 and last == 1, "%d: mode %d last part %d" % (number, mode, last))
    fails.check((w18, w24, w26, d28) == (32, 26, 0, 0), "%d: fixed words" % number)
    fails.check(frames >= 1 and table_end == 36 + 4 * (frames + 1), "%d: table end %d" % (number, table_end))
    table = struct.unpack_from("<%dI" % (frames + 1), data, 36)
    fails.check(table[-1] == len(data), "%d: last table entry" % number)
    pos = table_end
    kind_of = None
    for i in range(frames):
        fails.check(table[i] == pos, "%d: frame %d offset" % (number, i))
        kind, f, timing, w, h, bpr, size = struct.unpack_from("<HHHHHHI", data, pos)
        if still:
            fails.check(f == 32 and timing == 1 and frames == 1, "%d: still format %d timing %d" % (number, f, timing))
            kind_of = 0
        else:
            fails.check(f == 16 and timing >= 1, "%d: motion format %d timing %d" % (number, f, timing))
            kind_of = 2 if kind == 0x4400 else 1
        fails.check(bpr == bytes_per_row(f, w) and size == bpr * h and w > 0 and h > 0,
                    "%d: frame %d sizes" % (number, i))
        end = pos + 16 + size
        if dump is not None and f in (16, 32) and end <= len(data):
            with open(os.path.join(dump, "%d-%d.px" % (number, i)), "wb") as out:
                out.write(b"%d %d %d\n" % (w, h, f))
                out.write(decode_pixels(f, data[pos + 16:end], w, h))
        pad = (-(16 + size)) % 16
        fails.check(data[end:end + pad] == bytes(pad), "%d: frame %d padding" % (number, i))
        pos = end + pad
    fails.check(pos == len(data), "%d: bytes after the frames" % number)
    return kind_of


def walk_index(path, fails):
    raw = open(path, "rb").read()
    fails.check(b"\r" not in raw, "carriage return in the index")
    lines = raw.decode("cp949").split("\n")
    fails.check(lines[-1] == "", "the last line is not ended")
    lines = lines[:-1]
    entries = []
    i = 0
    n = len(lines)
    if n == 1 and lines[0] == "}":
        return entries
    while i < n:
        if not fails.check(lines[i] == "{//", "line %d: %r where a block opens" % (i + 1, lines[i])):
            return entries
        i += 1
        first = lines[i:i + 5]
        names = [l.split("=", 1)[0] for l in first]
        if not fails.check(names == ["Type", "Src", "Path", "Modified", "Ksize"],
                           "line %d: first part %r" % (i + 1, first)):
            return entries
        vals = [l.split("=", 1)[1] for l in first]
        kind, key, stamp = int(vals[1]), vals[2], int(vals[3])
        entries.append((int(vals[0]), 0, kind, stamp, int(vals[4]), key))
        i += 5
        while i < n and lines[i].startswith("Part="):
            later = lines[i:i + 3]
            names = [l.split("=", 1)[0] for l in later]
            if not fails.check(names == ["Part", "Type", "Ksize"] and kind in (256, 0x4400),
                               "line %d: later part %r of kind %d" % (i + 1, later, kind)):
                return entries
            entries.append((int(later[1][5:]), int(later[0][5:]), kind, stamp, int(later[2][6:]), key))
            i += 3
        if not fails.check(i < n and lines[i] == "}", "line %d: the block is not closed" % (i + 1)):
            return entries
        i += 1
    numbers = [e[0] for e in entries]
    fails.check(len(set(numbers)) == len(numbers), "a number stands twice: %r" % numbers)
    for e in entries:
        fails.check(24 <= e[0] <= 2047, "number %d outside 24-2047" % e[0])
        fails.check(e[4] > 0, "file %d: Ksize %d" % (e[0], e[4]))
    keys = [e[5] for e in entries]
    for k in range(1, len(keys)):
        # Only the later parts of one source share a block.
        if entries[k][1] == 0:
            continue
        fails.check(keys[k] == keys[k - 1], "part %d of %r apart from its first" % (entries[k][1], keys[k]))
    return entries


def main(argv):
    ap = argparse.ArgumentParser()
    ap.add_argument("container", nargs="?")
    ap.add_argument("--format", type=int, default=2)
    ap.add_argument("--source", action="append", default=[])
    ap.add_argument("--expect-refs")
    ap.add_argument("--chunks")
    ap.add_argument("--records")
    ap.add_argument("--block-size", type=int, default=512)
    ap.add_argument("--knt")
    ap.add_argument("--frames", type=int)
    ap.add_argument("--mode", type=int, default=40)
    ap.add_argument("--card")
    ap.add_argument("--dump")
    ap.add_argument("--index")
    args = ap.parse_args(argv)
    fails = Failures()
    if args.index:
        for e in walk_index(args.index, fails):
            print("%d %d %d %d %d %s" % e)
    elif args.card:
        expect = None
        if args.expect_refs is not None:
            expect = [tuple(int(v) for v in r.split(",")) for r in args.expect_refs.split(";") if r]
        walk_card(args.card, expect, fails, args.dump)
    elif args.knt:
        src = None
        for s in args.source:
            kind, path = s.split("=", 1)[1].split(":", 1)
            src = (kind, path)
        walk_knt(args.knt, args.format, args.frames, src, fails, args.mode)
    elif args.chunks:
        walk_chunks(args.chunks, args.records, args.container, args.block_size, fails)
    else:
        sources = {}
        for s in args.source:
            n, rest = s.split("=", 1)
            kind, path = rest.split(":", 1)
            sources[int(n)] = (kind, path)
        expect = None
        if args.expect_refs is not None:
            expect = [tuple(int(v) for v in r.split(",")) for r in args.expect_refs.split(";") if r]
        data = inflate_zalp(open(args.container, "rb").read(), fails)
        fails.check(args.format in FORMATS, "format %d" % args.format)
        walk(data, args.format, sources, expect, fails)
    for f in fails:
        print(f)
    return 1 if fails else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
