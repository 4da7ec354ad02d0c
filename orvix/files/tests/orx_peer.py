#!/usr/bin/python3
"""An independent reader and writer of ".orx" scenario files, for tests.

Commands:
  walk FILE              check the layout of FILE and print one line per item
                         and per resource; exit 1 on any layout fault.
  dib FILE INDEX OUT     write resource INDEX (a packed DIB) as a BMP file OUT
                         after checking that Pillow decodes it.
  compare FILE INDEX IMG check that Pillow decodes resource INDEX of FILE to
                         the same pixels as the picture file IMG.
  generate VERSION OUT DIR
                         write a scenario file of the given layout version
                         (109, 129, 139 or 140) whose embedded files name
                         missing paths below DIR; DIR/expected.bmp is the
                         picture it embeds.
  corpus DIR             write the replay corpus: good_*.orx files of every
                         layout version and bad_*.orx damaged or hostile ones.
  pictures DIR           write test pictures: 1-, 4-, 8- and 24-bit BMP, PNG,
                         JPEG, a ".kif" container holding a BMP.
"""
import io
import os
import struct
import sys
import zlib

from PIL import Image

RECORD = 264
PICTURE_TYPES = {1, 256}

FIXED = {
    4: 4, 8: 8, 16: 4, 32: 8, 512: 4, 1024: 32, 2048: 16, 4096: 1024,
    8192: 16, 0x4000: 8, 0x4001: 8, 0x4002: 8,
    0x8001: 16, 0x8002: 16, 0x8003: 16, 0x8005: 16,
}


class Fault(Exception):
    pass


def cstr(b):
    z = b.find(b"\0")
    return b if z < 0 else b[:z]


def parse_record(data, pos):
    if pos + RECORD > len(data):
        raise Fault("record past end at %d" % pos)
    attr = data[pos]
    path = cstr(data[pos + 1:pos + 129])
    name = cstr(data[pos + 129:pos + 257])
    index, colour = struct.unpack_from("<HH", data, pos + 258)
    opt, opt2 = data[pos + 262], data[pos + 263]
    return dict(attr=attr, path=path, name=name, index=index, colour=colour,
                opt=opt, opt2=opt2), pos + RECORD


def parse(data):
    if len(data) < 24:
        raise Fault("short file")
    magic, version, total, wword, hword = struct.unpack_from("<HHIII", data, 0)
    if magic != 0x4D4B:
        raise Fault("bad magic")
    if total != len(data):
        raise Fault("total length %d, file %d" % (total, len(data)))
    if len(data) % 16:
        raise Fault("file length not a multiple of 16")
    const, count, fmt = struct.unpack_from("<HHI", data, 16)
    pos = 24
    items = []
    keys = []
    for _ in range(count):
        itype, sub = struct.unpack_from("<HH", data, pos)
        pos += 4
        item = dict(type=itype, sub=sub)
        if itype in (1, 3, 256, 0x4400):
            rec, pos = parse_record(data, pos)
            item["rec"] = rec
            if itype == 1:
                keys.append((rec["path"], 1, rec["index"]))
            elif itype == 256:
                keys.append((rec["path"] + b"#", 256, rec["index"]))
            elif itype == 0x4400:
                keys.append((rec["path"] + b"*", 0x4400, rec["index"]))
        elif itype == 2:
            recs = []
            for _ in range(sub):
                rec, pos = parse_record(data, pos)
                recs.append(rec)
            item["recs"] = recs
        elif itype in (64, 128):
            tlen, = struct.unpack_from("<I", data, pos)
            text = data[pos + 4:pos + 4 + tlen]
            pos += 4 + tlen
            slen, = struct.unpack_from("<I", data, pos)
            source = data[pos + 4:pos + 4 + slen]
            pos += 4 + slen
            if tlen == 0 or text[-1:] != b"\0" or slen == 0 or source[-1:] != b"\0":
                raise Fault("text strings without terminating zero")
            item["text"] = text[:-1]
            item["source"] = source[:-1]
            nvals = 2 + (8 if version >= 110 else 0)
            vals = list(struct.unpack_from("<%dI" % nvals, data, pos))
            pos += 4 * nvals
            item["vals"] = vals
            if version >= 140:
                item["bytes"] = list(data[pos:pos + 4])
                item["tail"] = list(struct.unpack_from("<II", data, pos + 4))
                pos += 12
            back = vals[9] if nvals == 10 else 0
            if back:
                rec, pos = parse_record(data, pos)
                item["rec"] = rec
                keys.append((rec["path"], 1, rec["index"]))
        elif itype == 0x8004:
            block = data[pos:pos + 16]
            n, = struct.unpack_from("<h", block, 2)
            if n < 0 or n > 400:
                raise Fault("day list length %d" % n)
            item["block"] = block
            item["days"] = data[pos + 16:pos + 16 + n]
            pos += 16 + n
        elif itype in FIXED:
            item["block"] = data[pos:pos + FIXED[itype]]
            pos += FIXED[itype]
        if pos > len(data):
            raise Fault("items run past the end")
        items.append(item)
    resh = (pos + 15) & ~15
    if any(data[pos:resh]):
        raise Fault("padding before RESH not zero")
    tag, own, rcount, zero = struct.unpack_from("<4sIII", data, resh)
    if tag != b"RESH" or own != resh or zero != 0:
        raise Fault("bad RESH header at %d" % resh)
    if rcount != len(keys):
        raise Fault("RESH count %d, keys %d" % (rcount, len(keys)))
    slots = list(struct.unpack_from("<%dI" % rcount, data, resh + 16))
    first = (resh + 16 + 4 * rcount + 15) & ~15
    if any(data[resh + 16 + 4 * rcount:first]):
        raise Fault("padding after slots not zero")
    resources = []
    expect = first
    for i, slot in enumerate(slots):
        if keys[i][2] != i:
            raise Fault("item record index %d for resource %d" % (keys[i][2], i))
        if slot == 0:
            resources.append(None)
            continue
        at = resh + slot
        if at != expect:
            raise Fault("resource %d at %d, expected %d" % (i, at, expect))
        kind, fmtc, timing, w, h, bpr, size = struct.unpack_from("<HHHHHHI", data, at)
        if kind != keys[i][1]:
            raise Fault("resource %d kind %d, key says %d" % (i, kind, keys[i][1]))
        body = data[at + 16:at + 16 + size]
        if len(body) != size:
            raise Fault("resource %d past end" % i)
        end = (at + 16 + size + 15) & ~15
        if any(data[at + 16 + size:end]):
            raise Fault("padding after resource %d not zero" % i)
        expect = end
        resources.append(dict(kind=kind, format=fmtc, timing=timing, width=w,
                              height=h, bpr=bpr, size=size, data=body))
    if expect != len(data):
        raise Fault("resources end at %d, file is %d" % (expect, len(data)))
    return dict(version=version, wword=wword, hword=hword, const=const,
                format=fmt, items=items, keys=keys, resh=resh,
                resources=resources)


def dib_to_bmp(dib):
    hsize, = struct.unpack_from("<I", dib, 0)
    bits, = struct.unpack_from("<H", dib, 14)
    colours, = struct.unpack_from("<I", dib, 32)
    if bits <= 8:
        colours = colours or (1 << bits)
    else:
        colours = 0
    off = 14 + hsize + 4 * colours
    return b"BM" + struct.pack("<IHHI", len(dib) + 14, 0, 0, off) + dib


def cmd_walk(path):
    with open(path, "rb") as f:
        data = f.read()
    s = parse(data)
    print("file version=%d width=%#x height=%#x format=%d items=%d resh=%d resources=%d"
          % (s["version"], s["wword"], s["hword"], s["format"], len(s["items"]),
             s["resh"], len(s["resources"])))
    for i, it in enumerate(s["items"]):
        line = "item %d type=%d sub=%d" % (i, it["type"], it["sub"])
        if "rec" in it:
            r = it["rec"]
            line += " attr=%d path=%s name=%s index=%d colour=%d opt=%d" % (
                r["attr"], r["path"].decode("latin-1"), r["name"].decode("latin-1"),
                r["index"], r["colour"], r["opt"])
        if "recs" in it:
            line += " colours=" + ",".join("%d" % r["colour"] for r in it["recs"])
        if "text" in it:
            line += " textlen=%d sourcelen=%d" % (len(it["text"]), len(it["source"]))
        if "days" in it:
            line += " days=%d" % len(it["days"])
        print(line)
    for i, r in enumerate(s["resources"]):
        if r is None:
            print("resource %d empty" % i)
        else:
            print("resource %d kind=%d format=%d timing=%d width=%d height=%d bpr=%d size=%d"
                  % (i, r["kind"], r["format"], r["timing"], r["width"], r["height"],
                     r["bpr"], r["size"]))


def decode_resource(path, index):
    with open(path, "rb") as f:
        s = parse(f.read())
    r = s["resources"][index]
    if r is None or r["kind"] != 1:
        raise Fault("resource %d is no picture" % index)
    img = Image.open(io.BytesIO(dib_to_bmp(r["data"])))
    img.load()
    if img.size != (r["width"], r["height"]):
        raise Fault("header size %dx%d, DIB %dx%d" % (r["width"], r["height"], *img.size))
    return img


def cmd_dib(path, index, out):
    img = decode_resource(path, int(index))
    img.save(out, "BMP")
    print("dib %d mode=%s size=%dx%d" % (int(index), img.mode, *img.size))


def cmd_compare(path, index, original):
    got = decode_resource(path, int(index)).convert("RGB")
    want = Image.open(original)
    want.load()
    want = want.convert("RGB")
    if got.size != want.size:
        raise Fault("size %s, original %s" % (got.size, want.size))
    if got.tobytes() != want.tobytes():
        raise Fault("pixels differ")
    print("same %dx%d" % got.size)


# --- generator ----------------------------------------------------------

def record(attr, path, name, index, colour=0, opt=0, opt2=0):
    return (bytes([attr]) + path.ljust(128, b"\0")[:128] + name.ljust(128, b"\0")[:128]
            + b"\0" + struct.pack("<HHBB", index, colour, opt, opt2))


def text_payload(version, text, source, back_colour, ttype, middle, tail):
    b = struct.pack("<I", len(text) + 1) + text + b"\0"
    b += struct.pack("<I", len(source) + 1) + source + b"\0"
    b += struct.pack("<II", back_colour, ttype)
    if version >= 110:
        b += struct.pack("<8I", *middle)
    if version >= 140:
        b += bytes(tail[0:4]) + struct.pack("<II", tail[4], tail[5])
    return b


def make_bmp24(w, h):
    img = Image.new("RGB", (w, h))
    img.putdata([((x * 40) & 255, (y * 60) & 255, (x * y * 7) & 255)
                 for y in range(h) for x in range(w)])
    out = io.BytesIO()
    img.save(out, "BMP")
    return out.getvalue()


def cmd_generate(version, out, folder):
    version = int(version)
    os.makedirs(folder, exist_ok=True)
    bmp = make_bmp24(5, 3)
    dib = bmp[14:]
    gif = b"GIF89a" + bytes(range(20))
    kmv = b"kmv\x01" + struct.pack("<I", 40) + bytes(32)
    d = folder.encode()
    missing_bmp = d + b"/gone/picture.jpg"
    missing_gif = d + b"/gone/anim.gif"
    missing_kmv = d + b"/gone/clip.kmv"

    items = []
    keys = []  # (kind, data, width, height)
    items.append(struct.pack("<HH", 16, 1) + struct.pack("<HH", 7, 0))
    items.append(struct.pack("<HH", 1, 1) + record(1, missing_bmp, b"picture.jpg", 0))
    keys.append((1, dib, 5, 3))
    middle = [90, 0, 3, 0, 2, 64, 32, 0]
    tail = [1, 0, 0, 2, 0, 0x123456]
    items.append(struct.pack("<HH", 64, 1) + text_payload(
        version, b"Hello", b"{\\rtf1 Hello}", 0x00FF00, 64, middle, tail))
    items.append(struct.pack("<HH", 256, 1) + record(0, missing_gif, b"anim.gif", 1))
    keys.append((256, gif, 0, 0))
    items.append(struct.pack("<HH", 0x4400, 1) + record(0, missing_kmv, b"clip.kmv", 2, opt=7))
    keys.append((0x4400, kmv, 0, 0))
    items.append(struct.pack("<HH", 0x4001, 1) + struct.pack("<IBBBB", 240115, 1, 2, 3, 1))
    days = bytes([0x41, 2, 1, 15]) + bytes(12)
    items.append(struct.pack("<HH", 0x8004, 1)
                 + struct.pack("<HhIhHHH", 3, len(days), 0, 2024, 1, 0x41, 0) + days)
    items.append(struct.pack("<HH", 2, 2) + record(12, b"Gulim", b"Bold", 0xB0A1, 0x3F00)
                 + record(10, b"Gulim", b"Regular", 0x41, 0x0C03))

    if version >= 130:
        wword, hword = 192 | 32 << 16, 64 | 32 << 16
    else:
        wword, hword = 192, 64
    body = struct.pack("<HHI", 100, len(items), 4) + b"".join(items)
    pos = 16 + len(body)
    pad = (-pos) & 15
    resh = pos + pad
    slots_end = resh + 16 + 4 * len(keys)
    first = (slots_end + 15) & ~15
    res = b""
    slots = []
    at = first
    for kind, data, w, h in keys:
        slots.append(at - resh)
        chunk = struct.pack("<HHHHHHI", kind, 4, 1 if kind == 1 else 0, w, h, w, len(data)) + data
        chunk += bytes((-len(chunk)) & 15)
        res += chunk
        at += len(chunk)
    table = struct.pack("<4sIII", b"RESH", resh, len(keys), 0) + struct.pack("<%dI" % len(slots), *slots)
    table += bytes(first - slots_end)
    total = at
    data = struct.pack("<HHIII", 0x4D4B, version, total, wword, hword) + body + bytes(pad) + table + res
    assert len(data) == total
    with open(out, "wb") as f:
        f.write(data)
    with open(os.path.join(folder, "expected.bmp"), "wb") as f:
        f.write(bmp)
    print("generated version %d length %d" % (version, total))


def bmp4(w, h):
    """A 4-bit BMP written by hand (Pillow writes palette pictures as 8-bit)."""
    palette = [(i * 17, 255 - i * 17, (i * 53) & 255) for i in range(16)]
    stride = ((w * 4 + 31) // 32) * 4
    rows = b""
    for y in range(h - 1, -1, -1):
        row = bytearray(stride)
        for x in range(w):
            v = (x + 3 * y) % 16
            if x % 2 == 0:
                row[x // 2] |= v << 4
            else:
                row[x // 2] |= v
        rows += bytes(row)
    pal = b"".join(bytes([b, g, r, 0]) for r, g, b in palette)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 4, 0, len(rows), 2835, 2835, 16, 0)
    off = 14 + 40 + len(pal)
    return b"BM" + struct.pack("<IHHI", off + len(rows), 0, 0, off) + info + pal + rows


def zalp_container(payload, name=b"pic.bmp"):
    """A Zalp container: 1F AB, method 8, flags (8: name), time, size, name,
    raw deflate, CRC-32."""
    comp = zlib.compressobj(6, zlib.DEFLATED, -15)
    body = comp.compress(payload) + comp.flush()
    head = bytes([0x1F, 0xAB, 8, 8]) + struct.pack("<II", 0, len(payload)) + name + b"\0"
    return head + body + struct.pack("<I", zlib.crc32(payload) & 0xFFFFFFFF)


def cmd_pictures(folder):
    os.makedirs(folder, exist_ok=True)
    w, h = 13, 7
    rgb = Image.new("RGB", (w, h))
    rgb.putdata([((x * 19) & 255, (y * 37) & 255, ((x + y) * 11) & 255)
                 for y in range(h) for x in range(w)])
    rgb.save(os.path.join(folder, "p24.bmp"), "BMP")
    rgb.save(os.path.join(folder, "p.png"), "PNG")
    rgb.resize((40, 24)).save(os.path.join(folder, "p.jpg"), "JPEG", quality=90)
    rgb.convert("1").save(os.path.join(folder, "p1.bmp"), "BMP")
    rgb.convert("P", palette=Image.ADAPTIVE, colors=200).save(os.path.join(folder, "p8.bmp"), "BMP")
    with open(os.path.join(folder, "p4.bmp"), "wb") as f:
        f.write(bmp4(w, h))
    buf = io.BytesIO()
    rgb.save(buf, "BMP")
    with open(os.path.join(folder, "p.kif"), "wb") as f:
        f.write(zalp_container(buf.getvalue()))
    print("pictures written")


def cmd_corpus(folder):
    os.makedirs(folder, exist_ok=True)
    tmp = os.path.join(folder, "_work")
    good = {}
    for v in (109, 129, 139, 140):
        path = os.path.join(folder, "good_v%d.orx" % v)
        cmd_generate(v, path, tmp + "/x")
        with open(path, "rb") as f:
            good[v] = bytearray(f.read())
    base = good[140]
    s = parse(bytes(base))
    resh = s["resh"]

    def put(name, data):
        with open(os.path.join(folder, "bad_%s.orx" % name), "wb") as f:
            f.write(bytes(data))

    def fix_total(d):
        struct.pack_into("<I", d, 4, len(d))
        return d

    put("truncated", base[:len(base) // 2])
    put("truncated_fixed_length", fix_total(base[:len(base) // 2]))
    d = bytearray(base); struct.pack_into("<I", d, resh + 16, 0x7FFFFFF0); put("slot_past_end", d)
    d = bytearray(base); struct.pack_into("<I", d, resh + 16, 8); put("slot_into_table", d)
    d = bytearray(base); slot, = struct.unpack_from("<I", d, resh + 16)
    struct.pack_into("<I", d, resh + slot + 12, 0xFFFFFFF0); put("data_size_huge", d)
    # The annual item: find its header (type 0x8004, sub 1) and set the
    # day-list length to 1000.
    at = bytes(base).find(struct.pack("<HH", 0x8004, 1), 24)
    d = bytearray(base); struct.pack_into("<h", d, at + 4 + 2, 1000); put("day_list_1000", d)
    d = bytearray(base); struct.pack_into("<H", d, 10, 0); put("module_width_0", d)
    d = bytearray(base); struct.pack_into("<H", d, 18, 65535); put("items_65535", d)
    d = bytearray(base); d[resh] = ord("X"); put("no_resh", d)
    at = bytes(base).find(struct.pack("<HH", 2, 2), 24)
    d = bytearray(base); struct.pack_into("<H", d, at + 2, 65535); put("chars_65535", d)
    at = bytes(base).find(struct.pack("<HH", 64, 1), 24)
    d = bytearray(base); struct.pack_into("<I", d, at + 4, 0xFFFFFFFF); put("text_length_huge", d)
    for name in os.listdir(tmp + "/x"):
        os.remove(os.path.join(tmp, "x", name))
    os.rmdir(tmp + "/x")
    os.rmdir(tmp)
    print("corpus written")


def main(argv):
    cmds = {"walk": cmd_walk, "dib": cmd_dib, "compare": cmd_compare, "generate": cmd_generate,
            "pictures": cmd_pictures, "corpus": cmd_corpus}
    if len(argv) < 2 or argv[1] not in cmds:
        print(__doc__)
        return 2
    try:
        cmds[argv[1]](*argv[2:])
    except Fault as e:
        print("fault: %s" % e)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
