#!/usr/bin/env python3
"""Independent expectations for the item rendering tests, written from the
rules of the items alone (datetime, Pillow).

    item_peer.py dday <now yyyy-mm-dd HH:MM:SS> <target yymmdd> <format> <flags>
    item_peer.py clock <yyyy-mm-dd HH:MM:SS> <tenths>       (33 lines, formats 0..32)
    item_peer.py hours <now> <reference yymmdd>
    item_peer.py glyphs <folder> <text utf-8> <width> <height> <rrggbb> <mode>
        mode "counter": right-aligned, bottoms on the bottom;
        mode "centre": right-aligned, vertically centred, stop at the left edge.
        Prints the picture's RGB bytes as hex, rows top first.
    item_peer.py movie <file> <width> <height> <delay> <frames: wxh,...>
    item_peer.py gif <file> <delay ms> <frames>
"""
import datetime
import struct
import sys


def parse_now(text):
    return datetime.datetime.strptime(text, "%Y-%m-%d %H:%M:%S")


def target_date(yymmdd):
    yymmdd = int(yymmdd)
    return datetime.date(2000 + yymmdd // 10000 % 100, yymmdd // 100 % 100, yymmdd % 100)


def dday(now, target, fmt, flags):
    days = (target - now.date()).days
    count = max(days, 0)
    if flags & 1 and count <= 1:
        left = int((datetime.datetime.combine(target, datetime.time()) - now).total_seconds())
        if left <= 0:
            return "00:00:00"
        return "%02d:%02d:%02d" % (left // 3600, left // 60 % 60, left % 60)
    return {1: "D-%d", 2: "%d일", 3: "D-%d일"}.get(fmt, "%d") % count


WEEKDAYS = ["일", "월", "화", "수", "목", "금", "토"]
MONTHS = ["Jan.", "Feb.", "Mar.", "Apr.", "May", "June", "July", "Aug.", "Sept.", "Oct.", "Nov.", "Dec."]


def clock(t, tenths):
    h, m, s = t.hour, t.minute, t.second
    h12 = h - 12 if h > 12 else (12 if h == 0 else h)
    mo, d, y = t.month, t.day, t.year
    ampm = "AM" if h < 12 else "PM"
    wd = WEEKDAYS[(t.weekday() + 1) % 7]
    c = ":"
    table = {
        1: "%02d%s%02d" % (h, c, m), 2: "%02d:%02d:%02d" % (h, m, s),
        3: "%2d:%02d:%02d%s" % (h12, m, s, ampm), 4: "%2d시%02d분" % (h12, m),
        5: "%02d시%02d분" % (h, m), 6: "%2d월%02d일" % (mo, d), 7: "%2d월 %02d일" % (mo, d),
        8: "%2d시 %02d분" % (h12, m), 9: "%02d시 %02d분" % (h, m), 10: "%04d/%02d/%02d" % (y, mo, d),
        11: "%02d/%02d/%04d" % (mo, d, y), 12: "%2d/%02d/%04d" % (mo, d, y), 13: "%04d%02d%02d" % (y, mo, d),
        14: "%04d년%2d월%2d일" % (y, mo, d), 15: "%04d년 %2d월 %2d일" % (y, mo, d),
        16: "%02d시%02d분%02d초" % (h, m, s), 17: "%02d시 %02d분 %02d초" % (h, m, s),
        18: "%2d%02d" % (h12, m), 19: "%02d%02d" % (h, m), 20: "%02d-%02d-%04d" % (d, mo, y),
        21: "%2d%s%02d" % (h12, c, m), 22: wd, 23: wd + "요일", 24: "%04d.%02d.%02d" % (y, mo, d),
        25: "%s%d,%d" % (MONTHS[mo - 1], d, y), 26: "%04d. %02d. %02d" % (y, mo, d),
        27: "%2d月 %02d日" % (mo, d), 28: "[%s]" % wd,
        29: "%s%2d시%2d분" % ("오전" if h < 12 else "오후", h12, m), 30: "%02d-%02d-%02d" % (d, mo, y % 100),
        31: "%2d:%02d:%02d.%d" % (h12, m, s, tenths), 32: "%2d:%02d:%02d.%d" % (h, m, s, tenths),
    }
    table[0] = "%2d%s%02d%s" % (h12, c, m, ampm)
    return [table[f] for f in range(33)]


def glyph_name(ch):
    if ch == "℃":
        return "C"
    if ch == "℉":
        return "F"
    if ord(ch) < 0x80:
        return "%x" % ord(ch)
    return ch


def glyphs(folder, text, width, height, rgb, mode):
    from PIL import Image
    picture = Image.new("RGB", (width, height), (0, 0, 0))
    colour = ((rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255)
    right = width
    for ch in reversed(text):
        try:
            g = Image.open("%s/%s.bmp" % (folder, glyph_name(ch)))
        except OSError:
            continue
        gw, gh = g.size
        x = right - gw
        if mode == "centre":
            if x < 0:
                break
            y = (height - gh) // 2
        else:
            x = max(x, 0)
            y = height - gh
        lit = g.convert("L") if g.mode == "1" else g.convert("P")
        for gy in range(gh):
            for gx in range(gw):
                tx, ty = x + gx, y + gy
                if 0 <= tx < width and 0 <= ty < height and lit.getpixel((gx, gy)) != 0:
                    picture.putpixel((tx, ty), colour)
        right = x
    print(picture.tobytes().hex())


def movie(path, width, height, delay, frames):
    sizes = [tuple(int(v) for v in f.split("x")) for f in frames.split(",")]
    table = 32
    data = b""
    offsets = []
    pos = table + 4 * len(sizes)
    for k, (fw, fh) in enumerate(sizes):
        pixels = b"".join(struct.pack("<H", (x * 7 + y * 3 + k * 11) & 0xFFFF) for y in range(fh) for x in range(fw))
        head = struct.pack("<6sHHHI", b"FRAME\0", fw, fh, 0, len(pixels))
        offsets.append(pos)
        data += head + pixels
        pos += len(head) + len(pixels)
    head = struct.pack("<8sIIIII4s", b"MOVIE\0\0\0", width, height, table, len(sizes), delay, b"\0" * 4)
    with open(path, "wb") as f:
        f.write(head + b"".join(struct.pack("<I", o) for o in offsets) + data)


def gif(path, delay, count):
    from PIL import Image
    colours = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0)]
    images = [Image.new("RGB", (12, 6), colours[k % 4]) for k in range(count)]
    images[0].save(path, save_all=True, append_images=images[1:], duration=delay, loop=0)


def main():
    cmd = sys.argv[1]
    if cmd == "dday":
        print(dday(parse_now(sys.argv[2]), target_date(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])))
    elif cmd == "clock":
        for line in clock(parse_now(sys.argv[2]), int(sys.argv[3])):
            print(line)
    elif cmd == "hours":
        ref = datetime.datetime.combine(target_date(sys.argv[3]), datetime.time())
        print(int((parse_now(sys.argv[2]) - ref).total_seconds() // 3600))
    elif cmd == "glyphs":
        glyphs(sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6], 16), sys.argv[7])
    elif cmd == "movie":
        movie(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), sys.argv[6])
    elif cmd == "gif":
        gif(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))


if __name__ == "__main__":
    main()
