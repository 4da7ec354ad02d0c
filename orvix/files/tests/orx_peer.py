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
  every-kind OUT DIR     write a scenario holding an embedded file of every
                         kind (pictures of each depth, ".kif", GIF and
                         other animations, movies with and without the
                         movie mark, a text's background picture, one
                         stored without data) whose originals are missing
                         below DIR/gone/; prints one "file" line each.
  same FIRST SECOND      check that every embedded file of SECOND has the
                         header and bytes it has in FIRST (a picture stored
                         without data: a header of no size; any other file:
                         slot 0).
  pictures DIR           write test pictures: 1-, 4-, 8- and 24-bit BMP, PNG,
                         JPEG, a ".kif" container holding a BMP.
  rows FILE PLACE [OPTIONS]
                         decode every item's payload and print the item
                         list's row of each item as the given place builds
                         it: "row INDEX TYPE<TAB>TYPE NAME<TAB>DESCRIPTION"
                         (UTF-8); items of an unknown type get no row.
                         PLACE: open, insert-scenario, paste, insert, edit,
                         print. OPTIONS: effect=NUMBER=NAME (catalogue
                         names), package-dir=DIR, package=PATH (a loaded
                         built-in image package), english (interface
                         language not Korean).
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
            # Only a file copied whole ("#", "*", a ".kif" picture) that could
            # not be read is left without a slot; a picture that could not be
            # loaded has a header of no size.
            path = keys[i][0]
            if keys[i][1] == 1 and not path.lower().endswith(b".kif"):
                raise Fault("bad_slot: resource %d (%s) is a picture with slot 0"
                            % (i, path.decode("latin-1")))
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
        if kind == 1 and size == 0 and (w, h, bpr) != (0, 0, 0):
            raise Fault("resource %d: a picture of no data %dx%d" % (i, w, h))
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


def is_picture(r):
    """A kind-1 resource holds a packed DIB, or a ".kif" file's own bytes;
    one of no size is a picture that could not be loaded."""
    return r["kind"] == 1 and r["size"] > 0 and r["data"][:2] != b"\x1f\xab"


def check_dib(i, dib, w, h):
    """A stored picture is a packed DIB: 40-byte header, the colour table of
    its depth (2, 16 or 256 entries for 1, 4 and 8 bits, none for 24) and
    the rows, each padded to 4 bytes."""
    if len(dib) < 40:
        raise Fault("resource %d: DIB header cut short" % i)
    hsize, dw, dh, planes, bits = struct.unpack_from("<IiiHH", dib, 0)
    if hsize != 40 or planes != 1 or (dw, dh) != (w, h):
        raise Fault("resource %d: DIB header %d %dx%d planes %d" % (i, hsize, dw, dh, planes))
    if bits not in (1, 4, 8, 24):
        raise Fault("resource %d: DIB of %d bits" % (i, bits))
    table = 1 << bits if bits <= 8 else 0
    used, = struct.unpack_from("<I", dib, 32)
    if used not in (0, table):
        raise Fault("resource %d: %d-bit DIB uses %d colours, table has %d" % (i, bits, used, table))
    stride = (w * bits + 31) // 32 * 4
    if len(dib) != 40 + 4 * table + stride * h:
        raise Fault("resource %d: DIB of %d bytes, %d-bit %dx%d needs %d"
                    % (i, len(dib), bits, w, h, 40 + 4 * table + stride * h))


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
            if is_picture(r):
                check_dib(i, r["data"], r["width"], r["height"])
            print("resource %d kind=%d format=%d timing=%d width=%d height=%d bpr=%d size=%d"
                  % (i, r["kind"], r["format"], r["timing"], r["width"], r["height"],
                     r["bpr"], r["size"]))


def decode_resource(path, index):
    with open(path, "rb") as f:
        s = parse(f.read())
    r = s["resources"][index]
    if r is None or r["kind"] != 1:
        raise Fault("resource %d is no picture" % index)
    if is_picture(r):
        check_dib(index, r["data"], r["width"], r["height"])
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


# --- item payloads and row texts ------------------------------------------

# Item type codes.
IMAGE, CHAR_LINE, BUILTIN, COLOR, REGION, WAIT, EFFECT = 1, 2, 3, 4, 8, 16, 32
TEXT, RTF, ANIMATION, CLOCK, REGION_EFFECT, TIME_SCHEDULE = 64, 128, 256, 512, 1024, 2048
TAB, EXTERNAL_INFO = 4096, 8192
NO_ACCIDENT, DDAY, DEPT_NO_ACCIDENT, MOVIE = 0x4000, 0x4001, 0x4002, 0x4400
BRIGHTNESS, KEY_ID, DATE_SCHEDULE, ANNUAL, EXTERNAL_OUTPUT = 0x8001, 0x8002, 0x8003, 0x8004, 0x8005

# The program's own Korean type names.
TYPE_NAMES = {
    IMAGE: " 이미지", CHAR_LINE: " 텍스트", BUILTIN: "내장이미지", COLOR: " 색",
    REGION: " 영역", WAIT: " 대기시간", EFFECT: " 효과", TEXT: " 텍스트", RTF: " 텍스트",
    ANIMATION: " 애니메이션", CLOCK: " 시간표시", REGION_EFFECT: " 영역효과",
    TIME_SCHEDULE: " 일정", TAB: " TAB", EXTERNAL_INFO: "외부정보", NO_ACCIDENT: " 무재해",
    DDAY: " D-DAY", DEPT_NO_ACCIDENT: "부서별무재해", MOVIE: "동영상",
    BRIGHTNESS: " LED밝기", KEY_ID: "SID", DATE_SCHEDULE: "DTable", ANNUAL: "Annual",
    EXTERNAL_OUTPUT: "외부출력",
}

# The eight named colours by index (red | green << 1 | blue << 2) and their
# COLORREF values.
COLOUR_NAMES = ["Black", "Red", "Green", "Yellow", "Blue", "Magenta", "Cyan", "White"]
COLOUR_NAMES_KO = ["검정", "빨강", "초록", "노랑", "파랑", "자홍", "청록", "흰색"]
COLOURREFS = [0x000000, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF]

KINDS_KO = ["목표일", "달성일", "달성률", "달성예정일", "시작일", "현재일"]
KINDS_EN = ["Target", "Achieve", "Achieve Rate", "Arrange", "Begin", "Current"]
DEPART_COLUMNS = ["부서명", "목표일", "달성일", "달성률", "달성예정일", "시작일"]
INFO_FORMATS_KO = ["섭씨온도표시", "화씨온도표시", "습도표시", "섭씨온도표시1", "화씨온도표시1",
                   "습도표시1", "습도표시2", "습도표시3"]
INFO_FORMATS_EN = ["Centigrade Display", "Fahrenheit Display", "Humidity Display",
                   "Centigrade Display 1", "Fahrenheit Display 1", "Humidity Display 1",
                   "Humidity Display 2", "Humidity Display 3"]

PLACES = ("open", "insert-scenario", "paste", "insert", "edit", "print")


def cp949(b):
    return b.decode("cp949", errors="replace")


def expand6(bits):
    """A 6-bit colour (bits 5-4 blue, 3-2 green, 1-0 red) as a COLORREF."""
    r, g, b = bits & 3, (bits >> 2) & 3, (bits >> 4) & 3
    return (r << 6) | (g << 6) << 8 | (b << 6) << 16


def decode_item(it):
    """Names the fields of an item's payload (the blocks parse() cut out)."""
    t = it["type"]
    f = {}
    blk = it.get("block", b"")
    if t in (IMAGE, ANIMATION, BUILTIN):
        r = it["rec"]
        f["entries"] = [dict(attribute=r["attr"], path=r["path"], name=r["name"],
                             code=r["index"], value=r["colour"] if t == BUILTIN else 0,
                             option=r["opt"], option2=r["opt2"])]
    elif t == CHAR_LINE:
        f["entries"] = [dict(attribute=r["attr"], path=r["path"], name=r["name"], code=r["index"],
                             value=expand6(r["colour"] >> 8), value2=expand6(r["colour"] & 0xFF),
                             option=r["opt"], option2=r["opt2"]) for r in it["recs"]]
    elif t == COLOR:
        b, g, r, _ = blk
        f["colorref"] = r | g << 8 | b << 16
    elif t == REGION:
        f["x"], f["y"], f["w"], f["h"] = struct.unpack("<4H", blk)
    elif t == WAIT:
        f["amount"], f["unit"] = struct.unpack("<2H", blk)
    elif t == EFFECT:
        f["number"], f["frames"], f["delay"], _ = struct.unpack("<4H", blk)
    elif t in (TEXT, RTF):
        f["text"] = it["text"]
        f["source"] = it["source"]
        f["back_colour"], f["text_type"] = it["vals"][0:2]
        f["has_back_image"] = it["vals"][9] if len(it["vals"]) == 10 else 0
        if "rec" in it:
            r = it["rec"]
            f["entries"] = [dict(attribute=r["attr"], path=r["path"], name=r["name"], code=r["index"])]
    elif t == CLOCK:
        style, f["seconds"] = struct.unpack("<2H", blk)
        f["size"] = (style & 15) + 1
        f["display_type"] = style >> 8
        f["colour_index"] = (~(style >> 4)) & 7
        f["double_width"] = (style >> 7) & 1
    elif t == REGION_EFFECT:
        v = struct.unpack("<8H12xHH", blk)
        f["start"], f["end"], f["duration"], f["steps"] = v[0:4], v[4:8], v[8], v[9]
    elif t == TIME_SCHEDULE:
        f["start"], f["end"] = struct.unpack_from("<hH", blk)
    elif t == TAB:
        f["tabs"] = list(struct.unpack("<256I", blk))
    elif t == EXTERNAL_INFO:
        size, f["format"] = blk[0], blk[1]
        f["size"] = (size & 127) + 1
        f["double_width"] = size >> 7
        b, g, r = blk[4], blk[5], blk[6]
        f["colorref"] = r | g << 8 | b << 16
    elif t == NO_ACCIDENT:
        f["kind"], f["char_size"], f["colour_index"], f["number_format"] = blk[0:4]
    elif t == DDAY:
        f["date"], = struct.unpack_from("<I", blk)
        f["format"], f["char_size"], f["colour_index"], f["flags"] = blk[4:8]
    elif t == DEPT_NO_ACCIDENT:
        f["column"], f["department"] = blk[0], blk[4]
    elif t == MOVIE:
        r = it["rec"]
        f["movie_path"], f["movie_name"], f["repeat"] = r["path"], r["name"], r["opt"]
    elif t == BRIGHTNESS:
        f["code"], f["time"], f["level"] = struct.unpack_from("<Ihh", blk)
    elif t == KEY_ID:
        f["key_id"], = struct.unpack_from("<i", blk)
    elif t == DATE_SCHEDULE:
        f["first"], _, f["last"], _ = struct.unpack("<4I", blk)
    elif t == ANNUAL:
        f["day_count"], f["length"], _, f["year"], f["one"], f["weekdays"] = struct.unpack_from(
            "<HhIhHH", blk)
        f["days"] = it["days"]
    elif t == EXTERNAL_OUTPUT:
        f["port"], f["value"] = blk[0], blk[1]
    return f


def clock_text(value, korean):
    h, m = value // 100, value % 100
    half = ("오전" if korean else "AM") if h <= 11 else ("오후" if korean else "PM")
    h = h - 12 if h >= 12 else h
    return "%s %d:%02d" % (half, h or 12, m)


def yymmdd(v):
    return v // 10000, v // 100 % 100, v % 100


def base_name(path):
    return path.rsplit(b"\\", 1)[-1]


def row_text(it, place, opts):
    """(type name, description) of one item as `place` builds it; None for
    a type that gets no row."""
    t = it["type"]
    if t not in TYPE_NAMES:
        return None
    f = decode_item(it)
    reader = place in ("open", "insert-scenario", "paste", "print")
    korean = not opts.get("english")

    colour_names = COLOUR_NAMES_KO if korean else COLOUR_NAMES

    def colour_name(colorref):
        if colorref in COLOURREFS:
            return colour_names[COLOURREFS.index(colorref)]
        # The editor takes the picker's index, 0 for a colour it lacks.
        return "" if reader else colour_names[0]

    if t in (IMAGE, ANIMATION):
        e = f.get("entries")
        d = cp949(e[0]["name"]) if e else ""
    elif t == CHAR_LINE:
        raw = b""
        for e in f["entries"]:
            c = e["code"]
            # Each byte goes in as a character; a zero byte adds nothing.
            for byte in ((c >> 8, c & 0xFF) if c > 0x80 else (c & 0xFF,)):
                if byte:
                    raw += bytes([byte])
        d = cp949(raw)
    elif t == BUILTIN:
        e = f["entries"][0]
        name = cp949(e["name"])
        loaded = opts.get("packages", [])
        if reader and opts.get("package_dir", "") + name not in loaded:
            d = "Embed File Not Found - Type:%d, Code:%d" % (e["value"], e["code"])
        else:
            d = "%s - Type:%d, Code:%d" % (name, e["value"], e["code"])
    elif t == COLOR:
        d = ("채움색 : %s" if korean else "Fill Color : %s") % colour_name(f["colorref"])
    elif t == REGION:
        mx, my = opts["module"]
        d = "%d,%d ~ %d,%d" % (f["x"] // mx + 1, f["y"] // my + 1,
                               f["x"] // mx + f["w"] // mx, f["y"] // my + f["h"] // my)
    elif t == WAIT:
        if korean:
            d = ({0: "%d초", 1: "%d ms"}.get(f["unit"], "%d분")) % f["amount"]
        else:
            d = "%d %s" % (f["amount"], {0: "sec", 1: "ms"}.get(f["unit"], "min"))
    elif t == EFFECT:
        d = opts.get("effects", {}).get(f["number"], "")
    elif t == TEXT:
        d = cp949(f["text"])
    elif t == RTF:
        d = cp949(base_name(f["text"]))
    elif t == CLOCK:
        d = ("크기:%d, 종류:%d, %d초, %s" if korean else "Size:%d, Type:%d, %dsec, %s") % (f["size"], f["display_type"], f["seconds"],
                                             colour_names[f["colour_index"]])
    elif t == REGION_EFFECT:
        d = "%d, %d, %d, %d" % f["end"]
    elif t == TIME_SCHEDULE:
        d = clock_text(f["start"], korean)
    elif t == TAB:
        d = "Local Tab Position"
    elif t == EXTERNAL_INFO:
        names = INFO_FORMATS_KO if korean else INFO_FORMATS_EN
        d = ("%s - 크기:%d, %s" if korean else "%s - Size:%d, %s") % (names[f["format"] % 8], f["size"], colour_name(f["colorref"]))
    elif t == NO_ACCIDENT:
        kinds = KINDS_KO if korean else KINDS_EN
        d = kinds[f["kind"] % 6] if reader else kinds[f["kind"] if f["kind"] < 6 else 0]
    elif t == DDAY:
        # A scenario read whole and the printed table leave out the final full stop.
        stop = "" if place in ("open", "print") else "."
        d = ("달성예정일 : " if korean else "Arrange : ") + "20%02d. %02d. %02d%s" % (yymmdd(f["date"]) + (stop,))
    elif t == DEPT_NO_ACCIDENT:
        column = DEPART_COLUMNS[f["column"]] if f["column"] < 6 else ""
        d = "부서%d - %s" % (f["department"] + 1, column)
    elif t == MOVIE:
        name = cp949(f["movie_name"])
        if place in ("insert-scenario", "paste"):
            d = name
        else:
            d = "%s - 반복횟수:%d" % (name, f["repeat"])
    elif t == BRIGHTNESS:
        d = ("밝기:%d, %s" if korean else "Bright:%d, %s") % (f["level"], clock_text(f["time"], korean))
    elif t == KEY_ID:
        d = "OUT_KID : %d" % f["key_id"]
    elif t == DATE_SCHEDULE:
        d = "20%02d년 %d월 %d일 ~ 20%02d년 %d월 %d일" % (yymmdd(f["first"]) + yymmdd(f["last"]))
    elif t == ANNUAL:
        d = "%d.%d ~ %d.%d" % (f["year"], 1, f["year"], 12)
    elif t == EXTERNAL_OUTPUT:
        d = "com%d %d" % (f["port"], f["value"])
    return TYPE_NAMES[t], d


def cmd_rows(path, place, *options):
    if place not in PLACES:
        raise Fault("unknown place %s" % place)
    opts = {"effects": {}, "packages": []}
    for o in options:
        key, _, value = o.partition("=")
        if key == "effect":
            number, _, name = value.partition("=")
            opts["effects"][int(number)] = name
        elif key == "package-dir":
            opts["package_dir"] = value
        elif key == "package":
            opts["packages"].append(value)
        elif key == "english":
            opts["english"] = True
        else:
            raise Fault("unknown option %s" % o)
    with open(path, "rb") as f:
        s = parse(f.read())
    if s["version"] >= 130:
        opts["module"] = (s["wword"] >> 16, s["hword"] >> 16)
    else:
        opts["module"] = (16, 16)
    if 0 in opts["module"]:
        raise Fault("module size 0")
    out = []
    for i, it in enumerate(s["items"]):
        row = row_text(it, place, opts)
        if row is not None:
            out.append("row %d %d\t%s\t%s" % (i, it["type"], row[0], row[1]))
    sys.stdout.buffer.write(("\n".join(out) + "\n").encode("utf-8"))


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
    # Palette pictures whose palette is shorter than their depth's table:
    # PNG keeps the short palette (1 colour at 1 bit, 10 at 4, 72 at 8).
    for name, count in (("s1.png", 1), ("s4.png", 10), ("s8.png", 72)):
        pal = Image.new("P", (w, h))
        pal.putpalette([v for k in range(count) for v in ((k * 37) & 255, (k * 91) & 255, 255 - k * 3)])
        pal.putdata([(x * 7 + y * 3) % count for y in range(h) for x in range(w)])
        pal.save(os.path.join(folder, name), "PNG")
    buf = io.BytesIO()
    rgb.save(buf, "BMP")
    with open(os.path.join(folder, "p.kif"), "wb") as f:
        f.write(zalp_container(buf.getvalue()))
    print("pictures written")


def packed_dib(w, h, bits, used=0, ppm=0):
    """A packed DIB written by hand: `used` colours in its table (0: the
    whole table of its depth), `ppm` pixels per metre in both directions."""
    count = used or ((1 << bits) if bits <= 8 else 0)
    table = b"".join(bytes([(k * 29) & 255, (k * 71) & 255, (255 - k * 13) & 255, 0]) for k in range(count))
    stride = (w * bits + 31) // 32 * 4
    rows = bytearray()
    for y in range(h):
        row = bytearray(stride)
        for x in range(w):
            if bits == 24:
                row[3 * x:3 * x + 3] = bytes([(x * 31) & 255, (y * 57) & 255, ((x ^ y) * 9) & 255])
            else:
                v = (x + 2 * y) % (used or (1 << bits))
                per = 8 // bits
                row[x // per] |= v << (8 - bits * (x % per + 1))
        rows += row
    head = struct.pack("<IiiHHIIiiII", 40, w, h, 1, bits, 0, len(rows), ppm, ppm, used, 0)
    return head + table + bytes(rows)


def every_kind(folder):
    """The embedded files of the every-kind scenario: (item type, path,
    kind, data, width, height); data None for a file stored without data."""
    d = folder.encode() + b"/gone/"
    gif = io.BytesIO()
    frames = [Image.new("P", (4, 3), k) for k in range(2)]
    frames[0].save(gif, "GIF", save_all=True, append_images=frames[1:], duration=100, loop=0)
    apng = io.BytesIO()
    rgb = [Image.new("RGB", (4, 3), (k * 90, 20, 200)) for k in range(2)]
    rgb[0].save(apng, "PNG", save_all=True, append_images=rgb[1:], duration=100)
    # An animated cursor: a RIFF file no picture decoder takes.
    ani = b"RIFF" + struct.pack("<I", 28) + b"ACONanih" + struct.pack("<I", 16) + bytes(range(16))
    # A short AVI: RIFF, no "kmv" mark.
    avi = b"RIFF" + struct.pack("<I", 36) + b"AVI LIST" + struct.pack("<I", 24) + b"hdrlavih" + bytes(20)
    kmv = b"kmv\x01" + struct.pack("<I", 24) + bytes(range(16))
    kmv_long = b"kmv\x01" + struct.pack("<I", 4000) + bytes(range(16))  # its length field disagrees
    inner = io.BytesIO()
    Image.new("RGB", (6, 5), (10, 20, 30)).save(inner, "BMP")
    return [
        (IMAGE, d + b"photo.bmp", 1, packed_dib(7, 5, 4, ppm=2835), 7, 5),
        (IMAGE, d + b"photo.png", 1, packed_dib(9, 4, 8, used=5), 9, 4),
        (IMAGE, d + b"photo.jpg", 1, packed_dib(6, 3, 24, ppm=3780), 6, 3),
        (IMAGE, d + b"mono.bmp", 1, packed_dib(17, 2, 1, used=2), 17, 2),
        (IMAGE, d + b"pic.kif", 1, zalp_container(inner.getvalue()), 6, 5),
        (ANIMATION, d + b"anim.gif", 256, gif.getvalue(), 0, 0),
        (ANIMATION, d + b"wave.png", 256, apng.getvalue(), 0, 0),
        (ANIMATION, d + b"cursor.ani", 256, ani, 0, 0),
        (MOVIE, d + b"clip.kmv", 0x4400, kmv, 0, 0),
        (MOVIE, d + b"long.kmv", 0x4400, kmv_long, 0, 0),
        (MOVIE, d + b"clip.avi", 0x4400, avi, 0, 0),
        (TEXT, d + b"back.bmp", 1, packed_dib(5, 4, 24), 5, 4),
        (IMAGE, d + b"lost.bmp", 1, None, 0, 0),
    ]


def cmd_every_kind(out, folder):
    """A scenario of version 140 holding one embedded file of every kind,
    whose originals are missing below FOLDER/gone/."""
    items = [struct.pack("<HH", WAIT, 1) + struct.pack("<HH", 3, 0)]
    files = every_kind(folder)
    for index, (itype, path, kind, data, w, h) in enumerate(files):
        name = base_name(path.replace(b"/", b"\\"))
        if itype == TEXT:
            middle = [100, 0, 0, 0, 0, 0, 0, 1]
            items.append(struct.pack("<HH", TEXT, 1) + text_payload(
                140, b"<BKIMAGE> ; Hi", b"{\\rtf1 Hi}", 0, 64, middle, [0] * 6)
                + record(1, path, name, index))
        elif itype == MOVIE:
            items.append(struct.pack("<HH", MOVIE, 1) + record(0, path, name, index, opt=3))
        else:
            items.append(struct.pack("<HH", itype, 1) + record(itype == IMAGE, path, name, index))
    body = struct.pack("<HHI", 100, len(items), 2) + b"".join(items)
    resh = (16 + len(body) + 15) & ~15
    first = (resh + 16 + 4 * len(files) + 15) & ~15
    slots, res, at = [], b"", first
    for itype, path, kind, data, w, h in files:
        slots.append(at - resh)
        if data is None:  # a picture that could not be loaded
            data = b""
        chunk = struct.pack("<HHHHHHI", kind, 2, 1 if kind == 1 else 0, w, h, w, len(data)) + data
        chunk += bytes((-len(chunk)) & 15)
        res += chunk
        at += len(chunk)
    table = struct.pack("<4sIII", b"RESH", resh, len(files), 0) + struct.pack("<%dI" % len(slots), *slots)
    head = struct.pack("<HHIII", 0x4D4B, 140, at, 64 | 16 << 16, 32 | 16 << 16)
    data = head + body
    data += bytes(resh - len(data)) + table
    data += bytes(first - len(data)) + res
    assert len(data) == at
    with open(out, "wb") as f:
        f.write(data)
    for itype, path, kind, data, w, h in files:
        print("file %s kind=%d size=%d" % (path.decode(), kind, -1 if data is None else len(data)))


def cmd_same(first, second):
    """Every embedded file of SECOND is the one of FIRST, byte for byte,
    with the same header; a picture stored without data has a header of no
    size, any other file stored without data slot 0."""
    with open(first, "rb") as f:
        a = parse(f.read())
    with open(second, "rb") as f:
        b = parse(f.read())
    if len(a["resources"]) != len(b["resources"]):
        raise Fault("%d embedded files, then %d" % (len(a["resources"]), len(b["resources"])))
    differ = 0
    for i, (x, y) in enumerate(zip(a["resources"], b["resources"])):
        if x is not None and x == y and x["size"] == 0:
            print("resource %d same (no data)" % i)
        elif y is not None and y["size"] == 0:
            print("resource %d: a slot for no data" % i)
            differ += 1
        elif x is None or y is None:
            if x is not y:
                print("resource %d: %s, then %s" % (i, "stored" if x else "none", "stored" if y else "none"))
                differ += 1
            else:
                print("resource %d same (none)" % i)
        elif x != y:
            fields = [k for k in ("kind", "timing", "width", "height", "bpr", "size") if x[k] != y[k]]
            print("resource %d differs: %s%s" % (i, ", ".join("%s %d then %d" % (k, x[k], y[k]) for k in fields),
                                                 "" if fields else "the bytes"))
            differ += 1
        else:
            print("resource %d same (kind %d, %d bytes)" % (i, x["kind"], x["size"]))
    if differ:
        raise Fault("%d embedded files differ" % differ)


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
    # What a reader of the format refuses although every length fits: a
    # stored bitmap 2147483647 rows high or of 32 bits, a record path
    # without its terminating zero, two resources stored in swapped order.
    pic = next(i for i, r in enumerate(s["resources"]) if r and is_picture(r))
    slot, = struct.unpack_from("<I", base, resh + 16 + 4 * pic)
    dib = resh + slot + 16
    d = bytearray(base); struct.pack_into("<i", d, dib + 8, 0x7FFFFFFF); put("picture_rows_2147483647", d)
    d = bytearray(base); struct.pack_into("<H", d, dib + 14, 32); put("picture_32_bits", d)
    at = bytes(base).find(struct.pack("<HH", 1, 1), 24)
    d = bytearray(base); d[at + 5:at + 5 + 128] = b"x" * 128; put("path_without_zero", d)
    stored = [i for i, r in enumerate(s["resources"]) if r]
    a, b = resh + 16 + 4 * stored[0], resh + 16 + 4 * stored[1]
    d = bytearray(base); d[a:a + 4], d[b:b + 4] = base[b:b + 4], base[a:a + 4]; put("offsets_swapped", d)
    # The text "Hello" whose terminating zero is a stray byte; the first
    # stored file's data one byte into the next file.
    at = bytes(base).find(struct.pack("<HH", 64, 1), 24)
    d = bytearray(base); d[at + 8 + 5] = ord("x"); put("text_without_zero", d)
    sa, = struct.unpack_from("<I", base, a)
    sb, = struct.unpack_from("<I", base, b)
    d = bytearray(base); struct.pack_into("<I", d, resh + sa + 12, sb - sa - 16 + 1); put("resources_overlap", d)
    cmd_every_kind(os.path.join(folder, "good_every_kind.orx"), tmp + "/x")
    for name in os.listdir(tmp + "/x"):
        os.remove(os.path.join(tmp, "x", name))
    os.rmdir(tmp + "/x")
    os.rmdir(tmp)
    print("corpus written")


def main(argv):
    cmds = {"walk": cmd_walk, "dib": cmd_dib, "compare": cmd_compare, "generate": cmd_generate,
            "pictures": cmd_pictures, "corpus": cmd_corpus, "rows": cmd_rows,
            "every-kind": cmd_every_kind, "same": cmd_same}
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
