#!/usr/bin/python3
"""An independent model of the wave, bounce, cylinder, mask, enlarge and
reduce, rotation and burst effects, compared frame by frame with what
orvix-effect-harness draws.

The model plays each effect on the same board the harness builds (a test
pattern on the board, a test pattern as the new picture), hashes every
frame of the board with CRC-32 and compares the hashes with the harness's
--crc output. The middle frame of every case, and any frame whose hash
differs, is also read back from the harness's PNG output with Pillow and
compared pixel by pixel, so a difference is listed where it is.

Numbers follow one precision rule: tables are 32-bit floats (rounded with
struct), positions and inverse mappings are worked in double, the mask
level is the frame index times the 32-bit step worked in double, and the
burst velocities are multiplied in 32-bit float.

usage: effect_model.py HARNESS [NUMBER ...]
"""
import binascii
import math
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts"))
import make_effect_masks  # noqa: E402  (the mask tables are data, shared with the engine)

from PIL import Image  # noqa: E402


def f32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


def trunc(v):
    return int(math.trunc(v))


def round_half_away(v):
    return int(math.floor(abs(v) + 0.5)) * (1 if v >= 0 else -1)


def cdiv(a, b):
    """Integer division truncating toward zero, as the board's code divides."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def cmod(a, b):
    return a - cdiv(a, b) * b


# ---------------------------------------------------------------- test pictures

M32 = 0xFFFFFFFF


def mix(v):
    v ^= v >> 16
    v = (v * 0x7FEB352D) & M32
    v ^= v >> 15
    v = (v * 0x846CA68B) & M32
    v ^= v >> 16
    return v


def pattern(width, height, fmt, seed):
    bpp = {32: 4, 16: 2}.get(fmt, 1)
    out = bytearray(width * height * bpp)
    if seed == 0:
        return out
    for y in range(height):
        for x in range(width):
            h = mix((seed * 0x9E3779B9 + x * 131 + y * 7919) & M32)
            base = (x * 5 + y * 9 + seed * 37) & M32
            i = (y * width + x) * bpp
            if fmt == 32:
                out[i] = (base + (h & 7)) & 63
                out[i + 1] = (base * 3 + 11) & 63
                out[i + 2] = ((base >> 1) + 20 + ((h >> 8) & 3)) & 63
            elif fmt == 16:
                v = ((base * 0x0841) ^ (h & 0x0821)) & 0xFFFF
                out[i], out[i + 1] = v & 0xFF, v >> 8
            else:
                out[i] = (base + (h & 3)) & 0xFF
    return out


def to_rgb(canvas, fmt):
    def scale(v, bits):
        m = (1 << bits) - 1
        return (v & m) * 255 // m
    bpp = {32: 4, 16: 2}.get(fmt, 1)
    rgb = []
    for i in range(0, len(canvas), bpp):
        if fmt == 32:
            rgb.append((scale(canvas[i + 2], 6), scale(canvas[i + 1], 6), scale(canvas[i], 6)))
        elif fmt == 16:
            v = canvas[i] | canvas[i + 1] << 8
            rgb.append((scale(v >> 11, 5), scale(v >> 5, 6), scale(v, 5)))
        else:
            v = canvas[i]
            rgb.append((scale(v >> 5, 3), scale(v >> 2, 3), scale(v, 2)))
    return rgb


# ---------------------------------------------------------------- the context

SINE = [trunc(128.0 * math.sin(i * f32(1130.4) / f32(23040.0))) for i in range(128)]


class Ctx:
    def __init__(self, g, number):
        self.fmt = g["format"]
        self.P = {32: 4, 16: 2}.get(self.fmt, 1)
        self.bw, self.bh = g["board"]
        self.rx, self.ry, self.W, self.H = g["region"]
        self.SW, self.SH = g["source"]
        self.number = number
        self.frames, self.delay = g["frames"], g["delay"]
        self.canvas = pattern(self.bw, self.bh, self.fmt, g["board_seed"])
        self.src = pattern(self.SW, self.SH, self.fmt, g["source_seed"])
        P, W, H = self.P, self.W, self.H
        self.rb = W * P
        self.prev = bytearray(W * H * P)
        for i in range(H):
            s = ((self.ry + i) * self.bw + self.rx) * P
            self.prev[i * self.rb:(i + 1) * self.rb] = self.canvas[s:s + self.rb]
        self.target = bytearray(W * H * P)
        dy = (H - self.SH) // 2 if H >= self.SH else 0
        dx = (W - self.SW) // 2 if W >= self.SW else 0
        n = min(W, self.SW) * P
        for i in range(min(H, self.SH)):
            d = (dy + i) * self.rb + dx * P
            self.target[d:d + n] = self.src[i * self.SW * P:i * self.SW * P + n]
        self.frame = bytearray(self.prev)
        self.fc, self.f, self.running = self.frames, 0, True
        self.seed = 1
        self.st = {}

    def rand(self):
        self.seed = (self.seed * 1103515245 + 12345) & M32
        return (self.seed >> 16) & 0x7FFF

    def px(self, buf, x, y):
        i = (y * self.W + x) * self.P
        return buf[i:i + self.P]

    def put(self, x, y, value):
        i = (y * self.W + x) * self.P
        self.frame[i:i + self.P] = value

    def blit(self):
        for i in range(self.H):
            d = ((self.ry + i) * self.bw + self.rx) * self.P
            self.canvas[d:d + self.rb] = self.frame[i * self.rb:(i + 1) * self.rb]

    def shift_left(self):
        P, rb = self.P, self.rb
        for y in range(self.H):
            row = self.frame[y * rb:(y + 1) * rb]
            self.frame[y * rb:(y + 1) * rb] = row[P:] + bytes(P)


# ---------------------------------------------------------------- 9, 10, 20, 21, 23

def sine_wave(c):
    W, H, P = c.W, c.H, c.P
    if c.f == 0:
        c.st.update(c1=0, c0=W - 1)
        c.fc = W + W // 3
    c.shift_left()
    phase = 64 - 3 * c.f
    for x in range(c.st["c0"], W):
        a = x - c.st["c0"]
        if x < c.st["c1"]:
            phase = 32
        amp = (H * SINE[phase % 128] + 127) >> 7
        phase += 1
        d = abs(amp) // 2 * 2
        for y in range(H):
            c.put(x, y, bytes(P))
        acc, buf, out = -cdiv(H, 2), bytearray(P), 0
        for k in range(H):
            p = c.px(c.target, a, H - 1 - k if amp < 0 else k)
            acc += d
            for b in range(P):
                buf[b] |= p[b]
            if acc > 0:
                acc -= H
                if out < d:
                    c.put(x, H // 2 - d // 2 + out, bytes(buf))
                out += 1
                buf = bytearray(P)
    c.st["c0"] -= 1
    if c.st["c0"] < 0:
        c.st["c0"] = 0
        c.st["c1"] += 3
        if c.st["c1"] > W:
            c.running = False


def folding_wave(c):
    W, H, P = c.W, c.H, c.P
    s = c.st
    if c.f == 0:
        s.update(up=False, A=H, c0=W - 1, o=cdiv(H, 2))
        c.fc = H // 2 + W - 1
    c.shift_left()
    for x in range(s["c0"], W):
        a = x - s["c0"]
        v = -s["o"] if a & 16 else s["o"]
        for y in range(H):
            if v >= 0:
                c.put(x, y, c.px(c.target, a, y + v) if y < H - v else bytes(P))
            else:
                c.put(x, y, bytes(P) if y < -v else c.px(c.target, a, y + v))
    s["c0"] -= 1
    if s["c0"] < 0:
        s["c0"] = 0
        c.fc += 1
        if s["o"] == 0 and s["up"]:
            s["A"] -= max(cdiv(s["A"], 2), 1)
            if s["A"] < 0:
                c.running = False
    if s["up"]:
        s["o"] += 1
        if s["o"] >= cdiv(s["A"], 2):
            s["up"] = False
    else:
        s["o"] -= 1
        if s["o"] <= -cdiv(s["A"], 2):
            s["up"] = True


BOUNCE = [50, 100, 120, 140, 150, 100, 120, 140, 120, 100, 110, 120, 110, 100]


def drop_stripe(c, index, x0, w):
    if index > 13 or index < 0:
        return
    H = c.H
    d = BOUNCE[index] * H // 100
    cols = range(x0, min(x0 + w, c.W))
    if index == 0:
        for r in range(H):
            for x in cols:
                if r + d < H:
                    c.put(x, r, c.px(c.frame, x, r + d))
    else:
        for r in range(H):
            for x in cols:
                c.put(x, r, bytes(c.P))
    for j in range(H):
        row = H + j - d
        if 0 <= row < H:
            for x in cols:
                c.put(x, row, c.px(c.target, x, j))


def bounce(c):
    if c.number == 20:
        if c.f == 0:
            c.fc = 14
        drop_stripe(c, c.f, 0, c.W)
        return
    S = (c.W + 15) // 16
    if c.f == 0:
        c.fc = S + 28
    for i in range(max(0, c.f - 13), min(S, c.f + 2)):
        drop_stripe(c, cmod(c.f - i, 14), 16 * i, 16)


def cylinder(c):
    W, H, P = c.W, c.H, c.P
    s = c.st
    if c.f == 0:
        if W < 4:
            c.fc = 1
            c.frame[:] = c.target
            c.running = False
            return
        n = W // 2
        b = float(n - 1)
        around = b * 6.283185307
        s["half"] = trunc(around * 0.5)
        cm = [0] * W
        arc = lambda v: trunc(math.acos(v) * 57.29577951471995 * around * 0.002777777777777778)
        for i in range(n):
            cm[i] = arc((b - i) / b)
            cm[n + i] = s["half"] - arc(i / b)
        shade = [0] * W
        for i in range(n):
            shade[i] = shade[W - 1 - i] = 20 + trunc(80.0 * math.sin(i * 1.57079632675 / b))
        if W % 2:
            cm[W - 1] = cm[W - 2]
            shade[n] = shade[n - 1]
        strip_w = max(c.SW, W) + cm[W - 1] + W + 16
        strip = [[bytes(P)] * strip_w for _ in range(H)]
        x0 = W if c.SW >= W else W + (W - c.SW) // 2
        y0 = 0 if c.SH >= H else (H - c.SH) // 2
        for r in range(c.SH):
            if y0 + r >= H:
                break
            for x in range(c.SW):
                i = (r * c.SW + x) * P
                strip[y0 + r][x0 + x] = c.src[i:i + P]
        s.update(cm=cm, shade=shade, strip=strip, strip_w=strip_w)
        c.fc = strip_w - W
    cm, shade, strip, strip_w = s["cm"], s["shade"], s["strip"], s["strip_w"]
    diff = cm[W - 1] - W
    for x in range(W):
        p = cmod(cm[x] - diff + c.f, strip_w)
        if p < 0:
            continue
        sh = shade[x]
        for r in range(H):
            v = strip[r][p]
            if P == 4:
                out = bytes([v[0] * sh // 100, v[1] * sh // 100, v[2] * sh // 100, v[3]])
            elif P == 2:
                q = v[0] | v[1] << 8
                o = ((q >> 11) & 31) * sh // 100 << 11 | ((q >> 5) & 63) * sh // 100 << 5 | (q & 31) * sh // 100
                out = bytes([o & 0xFF, o >> 8])
            else:
                out = v
            c.put(x, r, out)


# ---------------------------------------------------------------- masks

MASKS = {name: (w, h, levels, values) for name, w, h, levels, values in make_effect_masks.MASKS}

GROWING_113 = ["SPIRAL", "BLOCK_SPIRAL", "PINWHEEL", "RINGS", "CURTAIN", "STAR", "WINDMILL", "FLOWER",
               "V_CURTAIN", "ROUND_SPIRAL", "CHECK", "PATCH_SPIRAL", "TRIANGLES", "BRICKS", "QUADRANTS"]
MEMBERS = {102: ("WATERDROP", 5, "g"), 103: ("WATERDROP", 0, "g"), 104: ("CIRCLE", 5, "g"),
           105: ("CIRCLE", 0, "g"), 106: ("CIRCLE", 52, "g"), 107: ("FAN", 2, "g"), 108: ("FAN", 0, "g"),
           109: ("FAN", 23, "g"), 110: ("DIAMOND", 30, "g"), 111: ("DIAMOND", 0, "g"), 112: ("LASER", 1, "g"),
           201: ("WATERDROP", 5, "s"), 202: ("CIRCLE", 5, "s"), 203: ("FAN", 2, "s"), 204: ("FAN", 0, "s"),
           205: ("FAN", 23, "s"), 206: ("DIAMOND", 30, "s"), 207: ("CURTAIN", 12, "t"),
           208: ("PINWHEEL", 28, "t"), 209: ("BLOCK_SPIRAL", 8, "t"), 210: ("CURTAIN", 25, "t"),
           211: ("PINWHEEL", 1, "t"), 212: ("BLOCK_SPIRAL", 1, "t"), 213: ("FLOWER", 5, "t"),
           214: ("V_CURTAIN", 10, "t"), 215: ("PATCH_SPIRAL", 19, "t"), 216: ("TRIANGLES", 30, "t"),
           217: ("BRICKS", 33, "t"), 218: ("CHECK", 5, "t"), 219: ("ROUND_SPIRAL", 3, "t"),
           220: ("QUADRANTS", 0, "t")}
for _k, _name in enumerate(GROWING_113):
    MEMBERS[113 + _k] = (_name, 5, "g")
for _k, _name in enumerate(["WATERDROP", "STAR", "FLOWER", "V_CURTAIN", "SPIRAL", "CHECK", "ROUND_SPIRAL",
                            "CURTAIN", "PINWHEEL", "RINGS"]):
    MEMBERS[1017 + _k] = (_name, 0, "b")


def mask_map(c, mask):
    """Per pixel level of the mask: tiled above twice the mask's area,
    else stretched about both centres (cells kept inside the mask)."""
    mw, mh, _, values = mask
    W, H = c.W, c.H
    levels = [[0] * W for _ in range(H)]
    if W * H > 2 * mw * mh:
        y0 = cdiv(mh - H, 2) if H < mh else 0
        for y in range(H):
            for x in range(W):
                levels[y][x] = values[((y0 + y) % mh) * mw + x % mw]
        return levels
    sx, sy = W / mw, H / mh
    for y in range(H):
        my = round_half_away((y - H // 2) / sy)
        if my == mh // 2:
            my = mh // 2 - 1
        my = min(max(my + mh // 2, 0), mh - 1)
        for x in range(W):
            mx = round_half_away((x - W // 2) / sx)
            if mx == mw // 2:
                mx = mw // 2 - 1
            mx = min(max(mx + mw // 2, 0), mw - 1)
            levels[y][x] = values[my * mw + mx]
    return levels


def edge_colour(c):
    f, fmt = c.f, c.fmt
    b, k = f % 8, min(f // 8, 6)
    if fmt in (16, 32):
        if fmt == 16:
            table = [(4 * b + 3, 8 * b, 0), (4 * b, 7, 4 * b + 3), (4 * b + 3, 0, 4 * b + 3), (4 * b + 3, 0, 0),
                     (0, 4 * b | 7, 0), (0, 0, 4 * b + 3), (4 * b + 3, 4 * b | 7, 4 * b + 3)]
            r, g, bl = table[k]
            v = r << 11 | g << 5 | bl
            c.st["edge"] = bytes([v & 0xFF, v >> 8])
        else:
            table = [(4 * b + 3, 4 * b, 0), (4 * b, 3, 4 * b + 3), (4 * b + 3, 0, 4 * b + 3), (4 * b + 3, 0, 0),
                     (0, 4 * b + 3, 0), (0, 0, 4 * b + 3), (4 * b + 3, 4 * b + 3, 4 * b + 3)]
            r, g, bl = table[k]
            c.st["edge"] = bytes([bl, g, r, 0])
        return
    if f % 4:
        return
    top = {4: 7, 8: 255, 9: 255, 10: 15, 11: 63}.get(fmt, 3)
    v = 0
    while v == 0:
        v = c.rand() & top
    c.st["edge"] = bytes([v])


def smooth(c):
    if c.P != 4:
        return
    fr, rb = c.frame, c.rb
    for y in range(c.H - 1):
        for x in range(c.W - 1):
            i = y * rb + x * 4
            j = i + rb
            for ch in range(4):
                fr[i + ch] = (fr[i + ch] + fr[i + 4 + ch] + fr[j + ch] + fr[j + 4 + ch]) >> 2


def mask_reveal(c):
    name, o, kind = MEMBERS[c.number]
    mask = MASKS["MASK_" + name]
    mw, mh, L, values = mask
    s = c.st
    if c.f == 0:
        span = L + o + 1 if kind == "s" else L + o + 2
        s["step"] = f32(float(span) / float(max(c.fc - 1, 1)))
        if kind == "t":
            s["levels"] = [[values[(y % mh) * mw + x % mw] for x in range(c.W)] for y in range(c.H)]
        else:
            s["levels"] = mask_map(c, mask)
        s["edge"] = bytes(c.P)
    edge_colour(c)
    if kind == "s":
        level = trunc(L - c.f * s["step"])
        edge = level - o
    else:
        level = trunc(c.f * s["step"])
        edge = level
    lv = s["levels"]
    for y in range(c.H):
        for x in range(c.W):
            if lv[y][x] == edge:
                c.put(x, y, s["edge"])
    smooth(c)
    for y in range(c.H):
        for x in range(c.W):
            v = lv[y][x]
            show = (level <= L and v >= level) if kind == "s" else (level >= o and v <= level - o)
            if show:
                c.put(x, y, c.px(c.target, x, y))


def spray(c):
    if c.f == 0:
        c.st["th"] = [((c.rand() * c.fc) >> 15) & 0xFF for _ in range(c.W * c.H)]
    th = c.st["th"]
    for i in range(c.W * c.H):
        if th[i] <= c.f:
            c.frame[i * c.P:(i + 1) * c.P] = c.target[i * c.P:(i + 1) * c.P]


def rotate_colours(c, buf):
    P = c.P
    for i in range(0, len(buf), P):
        if P == 4:
            b, g, r = buf[i], buf[i + 1], buf[i + 2]
            buf[i + 2], buf[i + 1], buf[i] = b, r, g
        elif P == 2:
            v = buf[i] | buf[i + 1] << 8
            r, g, b = (v >> 11) & 31, (v >> 5) & 63, v & 31
            o = (b << 11 | (r << 1) << 5 | (g >> 1)) & 0xFFFF
            buf[i], buf[i + 1] = o & 0xFF, o >> 8
        else:
            buf[i] = ((buf[i] << 4) | (buf[i] >> 4)) & 0xFF


def background_pattern(c):
    if c.fmt < 9:
        return
    name, _, _ = MEMBERS[c.number]
    mask = MASKS["MASK_" + name]
    L = mask[2]
    s = c.st
    if c.f == 0:
        delay = c.delay or 20  # the catalogue's delay of 1017-1026
        n = c.frames * 100 // delay
        c.fc = L * (n // L + 1)
        s["saved"] = bytearray(c.frame)
        s["levels"] = mask_map(c, mask)
        s["count"] = 0
    if c.f % L == 0:
        c.target = bytearray(c.frame)
        rotate_colours(c, c.target)
        s["count"] = 0
    lv = s["levels"]
    for y in range(c.H):
        for x in range(c.W):
            if lv[y][x] <= s["count"]:
                c.put(x, y, c.px(c.target, x, y))
    s["count"] += 1
    if c.f == c.fc - 1:
        c.frame[:] = s["saved"]


# ---------------------------------------------------------------- 301-320

ZOOM = [f32(v) for v in (0.075085, 0.100113, 0.133484, 0.177979, 0.237305, 0.316406, 0.421875, 0.5625, 0.75, 1.0,
                         1.0, 1.25, 1.5625, 1.953125, 2.441406, 3.051758, 3.814697, 4.768372, 5.960464, 7.450581)]
ZOOM_MEMBERS = [("c", 1, 1), ("c", 1, 0), ("tl", 1, 1), ("tr", 1, 1), ("bl", 1, 1), ("br", 1, 1),
                ("tl", 1, 0), ("tr", 1, 0), ("tl", 0, 1), ("br", 0, 1)]


def zoom(c):
    if c.f == 0:
        c.st["saved"] = bytearray(c.frame)
        c.fc = 10
    c.frame[:] = c.st["saved"]
    s = ZOOM[c.f if c.number <= 310 else 19 - c.f]
    anchor, ax, ay = ZOOM_MEMBERS[(c.number - 301) % 10]
    sx, sy = (s if ax else 1.0), (s if ay else 1.0)
    W, H = c.W, c.H
    if anchor == "c":
        hw, hh = W // 2, H // 2
        for i in range(-hh, H - hh):
            my = round_half_away(i / sy)
            if not -hh <= my <= H - hh - 1:
                continue
            for j in range(-hw, W - hw):
                mx = round_half_away(j / sx)
                if -hw <= mx <= W - hw - 1:
                    c.put(j + hw, i + hh, c.px(c.target, mx + hw, my + hh))
        return
    right, bottom = anchor in ("tr", "br"), anchor in ("bl", "br")
    for i in range(H):
        my = trunc(i / sy + 0.5)
        if my >= H:
            continue
        for j in range(W):
            mx = trunc(j / sx + 0.5)
            if mx >= W:
                continue
            c.put(W - 1 - j if right else j, H - 1 - i if bottom else i,
                  c.px(c.target, W - 1 - mx if right else mx, H - 1 - my if bottom else my))


# ---------------------------------------------------------------- 401-404, 411-420

FLAT = [(f32(math.sin(10.0 * k * math.pi / 180.0)), f32(math.cos(10.0 * k * math.pi / 180.0))) for k in range(36)]
DEG_SIN = [f32(math.sin(d * 3.14154 / 180.0)) for d in range(360)]
DEG_COS = [f32(math.cos(d * 3.14154 / 180.0)) for d in range(360)]
AXES = [(1, 0, 0), (0, 0, 1), (0, 1, 0), (0, 1, 1), (1, 0, 1), (1, 1, 0), (1, 1, 1), (2, 0, 0), (0, 2, 0), (0, 0, 2)]


def turn_round(v):
    return trunc(v) if v > 0 else trunc(v - 1.0)


def flat_turn(c):
    if c.f == 0:
        c.fc = 37
    if c.f >= 36:
        c.frame[:] = c.target
        return
    c.frame[:] = bytes(len(c.frame))
    hw, hh = c.W // 2, c.H // 2
    reach, f = hh + hw, c.f
    dx = dy = 0
    if c.number == 401:
        dx = hw * f // 36 - hw
    elif c.number == 402:
        dx = hw - hw * f // 36
    elif c.number == 403:
        dy = reach - reach * f // 36
    else:
        dy = reach * f // 36 - reach
    s, co = FLAT[f % 36]
    for y in range(-hh, hh):
        for x in range(-hw, hw):
            X = dx + turn_round(x * co + y * s)
            Y = dy + turn_round(y * co - x * s)
            if -hw <= X < hw and -hh <= Y < hh:
                c.put(X + hw, Y + hh, c.px(c.target, x + hw, y + hh))


def perspective(c):
    if c.f == 0:
        c.fc = 21
        c.f = 1
    if c.f >= 20:
        c.frame[:] = c.target
        c.running = False
        return
    A = c.f + 20
    k = 0.02083 * f32(float(A) * f32(0.02475))
    spin, tilt, turn = ((A * 9 * m) % 360 for m in AXES[c.number - 411])
    # The forward transform applied to the two basis directions of (x, y).
    u, v, z = [k, 0.0], [0.0, -k], [0.0, 0.0]
    sn, cs = DEG_SIN[spin], DEG_COS[spin]
    u, v = [u[i] * cs - v[i] * sn for i in range(2)], [u[i] * sn + v[i] * cs for i in range(2)]
    sn, cs = DEG_SIN[tilt], DEG_COS[tilt]
    v, z = [v[i] * cs - z[i] * sn for i in range(2)], [v[i] * sn + z[i] * cs for i in range(2)]
    sn, cs = DEG_SIN[turn], DEG_COS[turn]
    u, z = [u[i] * cs - z[i] * sn for i in range(2)], [u[i] * sn + z[i] * cs for i in range(2)]
    m = [[48.0 * u[0], 48.0 * u[1], 0.0], [-48.0 * v[0], -48.0 * v[1], 0.0], [-z[0], -z[1], 1.0]]
    adj = [[m[1][1] * m[2][2] - m[1][2] * m[2][1], m[0][2] * m[2][1] - m[0][1] * m[2][2],
            m[0][1] * m[1][2] - m[0][2] * m[1][1]],
           [m[1][2] * m[2][0] - m[1][0] * m[2][2], m[0][0] * m[2][2] - m[0][2] * m[2][0],
            m[0][2] * m[1][0] - m[0][0] * m[1][2]],
           [m[1][0] * m[2][1] - m[1][1] * m[2][0], m[0][1] * m[2][0] - m[0][0] * m[2][1],
            m[0][0] * m[1][1] - m[0][1] * m[1][0]]]
    hw, hh = c.W // 2, c.H // 2
    for Y in range(-hh, hh):
        for X in range(-hw, hw):
            gx = adj[0][0] * X + adj[0][1] * Y + adj[0][2]
            gy = adj[1][0] * X + adj[1][1] * Y + adj[1][2]
            d = adj[2][0] * X + adj[2][1] * Y + adj[2][2]
            if abs(d) < 0.00001:
                d = -0.00001 if d < 0 else 0.00001
            col, row = turn_round(gx / d), turn_round(gy / d)
            if -hw < col < hw and -hh < row < hh:
                c.put(X + hw, Y + hh, c.px(c.target, col + hw, row + hh))
            else:
                c.put(X + hw, Y + hh, bytes(c.P))


# ---------------------------------------------------------------- 501-506

EXP1 = [(1.2, 1.6), (-0.8, 0.8), (0.8, 0.8), (-1.6, 1.2), (1.6, -0.4), (0.4, 1.2), (-0.8, 1.2), (-0.8, 1.2),
        (1.2, -1.2), (1.2, -0.4), (-0.8, -1.2), (-1.6, -0.8), (0.8, -1.6), (1.2, 0), (-1.2, 0), (-1.6, -0.8)]
GATHER = [(6, 6), (0, 0), (12, 0), (0, 12), (12, 12)]


def burst(c):
    e = c.number - 501
    if c.f == 0:
        c.fc = 31
        c.st["saved"] = bytearray(c.frame)
    c.frame[:] = bytes(len(c.frame))
    g = max(0, min(10, c.f if c.f <= 20 else 30 - c.f))
    src = c.st["saved"] if c.f <= 20 else c.target
    for k in range(16):
        x0, y0 = (k % 4) * 4, (k // 4) * 4
        if e == 0:
            vx, vy = f32(EXP1[k][0]), f32(EXP1[k][1])
        else:
            vx, vy = f32((GATHER[e - 1][0] - x0) / 10.0), f32((GATHER[e - 1][1] - y0) / 10.0)
        dx = x0 + trunc(f32(f32(g) * vx))
        dy = y0 + trunc(f32(f32(g) * vy))
        for r in range(4):
            for col in range(4):
                if not (0 <= dx + col <= 15 and 0 <= dy + r <= 15):
                    continue
                for ty in range((c.H + 15) // 16):
                    for tx in range((c.W + 15) // 16):
                        sx, sy = 16 * tx + x0 + col, 16 * ty + y0 + r
                        nx, ny = 16 * tx + dx + col, 16 * ty + dy + r
                        if sx >= c.W or sy >= c.H or nx >= c.W or ny >= c.H:
                            continue
                        p = c.px(src, sx, sy)
                        if c.P == 1:
                            p = bytes([c.px(c.frame, nx, ny)[0] | p[0]])
                        c.put(nx, ny, p)
    if c.f >= 30:
        c.running = False


# ---------------------------------------------------------------- the driver

def step_for(number):
    if number == 9:
        return sine_wave
    if number == 10:
        return folding_wave
    if number in (20, 21):
        return bounce
    if number == 23:
        return cylinder
    if number == 101:
        return spray
    if 1017 <= number <= 1026:
        return background_pattern
    if number in MEMBERS:
        return mask_reveal
    if 301 <= number <= 320:
        return zoom
    if 401 <= number <= 404:
        return flat_turn
    if 411 <= number <= 420:
        return perspective
    if 501 <= number <= 506:
        return burst
    raise ValueError(number)


def play(g, number):
    """The board after every frame of one pass."""
    c = Ctx(g, number)
    step = step_for(number)
    boards = []
    while c.running:
        if c.fc == 0:
            c.running = False
        else:
            step(c)
        c.blit()
        boards.append(bytes(c.canvas))
        c.f += 1
        if c.f >= c.fc:
            break
    return boards


GEOMETRIES = [
    # A one-byte board with odd sizes: the 96 x 16 masks are stretched.
    dict(format=8, board=(27, 19), region=(2, 1, 21, 15), source=(13, 9)),
    # A two-byte board, the source wider and higher than the region: the
    # 16 x 16 masks are tiled.
    dict(format=16, board=(40, 24), region=(3, 2, 32, 17), source=(45, 21)),
    # A four-byte board (the smoothing of the masks, shading of the drum).
    dict(format=32, board=(36, 20), region=(1, 1, 33, 18), source=(20, 11)),
]
for _g in GEOMETRIES:
    _g.update(frames=30, delay=30, source_seed=3, board_seed=5)

NUMBERS = ([9, 10, 20, 21, 23] + list(range(101, 128)) + list(range(201, 221)) + list(range(301, 321)) +
           list(range(401, 405)) + list(range(411, 421)) + list(range(501, 507)) + list(range(1017, 1027)))


def harness_args(g, number):
    return ["--effect", str(number), "--format", str(g["format"]), "--board", "%dx%d" % g["board"],
            "--region", "%d,%d,%d,%d" % g["region"], "--source", "%dx%d" % g["source"],
            "--source-seed", str(g["source_seed"]), "--board-seed", str(g["board_seed"]),
            "--frames", str(g["frames"]), "--delay", str(g["delay"])]


def pixel_differences(png, board, g, limit=12):
    im = Image.open(png).convert("RGB")
    want = to_rgb(board, g["format"])
    got = list(im.getdata())
    width = g["board"][0]
    diffs = [(i % width, i // width, got[i], want[i]) for i in range(len(want)) if got[i] != want[i]]
    return diffs[:limit], len(diffs)


def refuses_pipes_and_devices(harness, tmp):
    """A pipe as --picture would keep an ordinary open waiting for a writer:
    it is refused at once, with the text a device gets."""
    pipe = os.path.join(tmp, "picture.fifo")
    os.mkfifo(pipe)
    failures = 0
    for source in (pipe, "/dev/zero"):
        try:
            r = subprocess.run([harness, "--effect", "1", "--picture", source, "--crc"],
                               capture_output=True, text=True, timeout=60)
        except subprocess.TimeoutExpired:
            print("--picture %s: no answer" % source)
            failures += 1
            continue
        if r.returncode != 1 or r.stderr != "orvix-effect-harness: %s: not a readable file\n" % source:
            print("--picture %s: %d %r" % (source, r.returncode, r.stderr))
            failures += 1
    return failures


def main():
    harness = sys.argv[1]
    numbers = [int(a) for a in sys.argv[2:]] or NUMBERS
    failures = 0
    with tempfile.TemporaryDirectory(prefix="orvix_effect_model_") as tmp:
        failures += refuses_pipes_and_devices(harness, tmp)
        for gi, g in enumerate(GEOMETRIES):
            for number in numbers:
                boards = play(g, number)
                args = [harness] + harness_args(g, number)
                out = subprocess.run(args + ["--crc"], capture_output=True, text=True, check=True).stdout
                hashes = [int(line.split()[1], 16) for line in out.splitlines()]
                mine = [binascii.crc32(b) for b in boards]
                bad = [f for f in range(min(len(mine), len(hashes))) if mine[f] != hashes[f]]
                where = "effect %d geometry %d" % (number, gi)
                if len(mine) != len(hashes):
                    print("%s: %d frames, the model has %d" % (where, len(hashes), len(mine)))
                    failures += 1
                # The PNG of the middle frame, and of the first frame that differs.
                look = sorted(set([len(mine) // 2] + bad[:1]))
                pngs = os.path.join(tmp, "e%d_%d" % (number, gi))
                os.makedirs(pngs)
                subprocess.run(args + ["--max-frames", str(max(look) + 1), "--png", pngs], check=True)
                for f in look:
                    if f >= len(mine):
                        continue
                    diffs, count = pixel_differences(os.path.join(pngs, "frame%05d.png" % f), boards[f], g)
                    if count:
                        print("%s frame %d: %d pixels differ, first %s" % (where, f, count, diffs))
                        failures += 1
                if bad:
                    print("%s: frames %s differ" % (where, bad[:20]))
                    failures += 1
    print("effect model: %d cases, %d differences" % (len(GEOMETRIES) * len(numbers), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
