#!/usr/bin/python3
"""An independent reader of the editor's clipboard block ("CBF_ORVIX").

Usage: clipboard_peer.py BLOCK_FILE
Prints the header, then one line per record; exits 1 on a malformed block.
Written from the layout alone: a 16-byte header (magic "OC01", record count,
bytes used, 0), then records of u16 "CH", u16 type, u32 length and the
fields; strings are zero-ended and padded to (len + 4) & ~3 bytes.
"""
import struct
import sys

FIXED = {4: 4, 8: 8, 16: 4, 32: 8, 512: 4, 1024: 32, 2048: 16, 0x2000: 16,
         0x4000: 8, 0x4001: 8, 0x4002: 8, 0x8001: 16, 0x8002: 16, 0x8003: 16,
         0x8005: 16}


class Bad(Exception):
    pass


def clip_string(buf, pos, end):
    zero = buf.find(b"\0", pos, end)
    if zero < 0:
        raise Bad("unterminated string at %d" % pos)
    n = zero - pos
    return buf[pos:zero].decode("cp949", "replace"), pos + ((n + 4) & ~3)


def image_entry(buf, pos, end):
    attr = buf[pos]
    if buf[pos + 1:pos + 4] != b"\0\0\0":
        raise Bad("entry padding")
    path, pos = clip_string(buf, pos + 4, end)
    name, pos = clip_string(buf, pos, end)
    if pos + 12 > end:
        raise Bad("entry tail")
    code, value, value2, opt, opt2 = struct.unpack_from("<HIIBB", buf, pos)
    return ("attr=%d path=%s name=%s code=%d value=%d value2=%d options=%d,%d"
            % (attr, path, name, code, value, value2, opt, opt2)), pos + 12


def main():
    buf = open(sys.argv[1], "rb").read()
    if len(buf) < 16:
        raise Bad("short header")
    magic, count, used, zero = struct.unpack_from("<4sIII", buf, 0)
    if magic != b"OC01" or zero != 0 or used != len(buf):
        raise Bad("header")
    print("block records=%d used=%d" % (count, used))
    pos = 16
    for _ in range(count):
        tag, typ, length = struct.unpack_from("<2sHI", buf, pos)
        end = pos + length
        if tag != b"CH" or length < 8 or end > used:
            raise Bad("record at %d" % pos)
        f = pos + 8
        if typ in (1, 3, 256):
            text, f = image_entry(buf, f, end)
        elif typ in (64, 128):
            t, f = clip_string(buf, f, end)
            s, f = clip_string(buf, f, end)
            words = struct.unpack_from("<10I4B2I", buf, f)
            f += 52
            text = "text=%s source=%s back_image=%d shadow=%d" % (t, s, words[9], words[15])
            if words[9]:
                entry, f = image_entry(buf, f, end)
                text += " " + entry
        elif typ == 4096:
            tabs = struct.unpack_from("<256I", buf, f)
            f += 1024
            text = "tabs=%d,%d..%d" % (tabs[0], tabs[1], tabs[255])
        elif typ == 0x4400:
            p, f = clip_string(buf, f, end)
            n, f = clip_string(buf, f, end)
            repeat = struct.unpack_from("<I", buf, f)[0]
            f += 16
            text = "movie=%s name=%s repeat=%d" % (p, n, repeat)
        elif typ == 0x8004:
            list_len = struct.unpack_from("<h", buf, f + 2)[0]
            if not 0 <= list_len <= 400:
                raise Bad("day list")
            f += 16 + list_len
            text = "days=%d" % list_len
        elif typ in FIXED:
            text = "fixed=" + buf[f:f + FIXED[typ]].hex()
            f += FIXED[typ]
        else:
            raise Bad("type %d" % typ)
        if f != end:
            raise Bad("record %d: fields end at %d, length says %d" % (typ, f, end))
        print("record type=%d length=%d %s" % (typ, length, text))
        pos = end
    if pos != used:
        raise Bad("trailing bytes")


if __name__ == "__main__":
    try:
        main()
    except (Bad, struct.error, IndexError) as e:
        print("bad block:", e)
        sys.exit(1)
