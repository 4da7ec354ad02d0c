#!/usr/bin/python3
"""Independent model of the transitions, fades, wait actions, fire and
background actions and the pan and zoom, written from their descriptions.

It reads a dump of the effect harness (the starting region frame, the new
picture, the source and every frame the engine made with its delay),
recomputes every frame itself and reports the first difference.

    effect_transition_model.py DUMP...  -> per dump "NAME: same N" or a
                                         description; exit 1 on a difference
    effect_transition_model.py --plan SX SY SW SH EX EY EW EH DURATION
                                      -> frame count and the delays
"""
import math
import struct
import sys


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def trunc(x):
    return int(math.trunc(x))


class Random:
    """The engine's per-pass generator: a 32-bit LCG, 15-bit output, seed 1."""

    def __init__(self):
        self.state = 1

    def next(self):
        self.state = (self.state * 1103515245 + 12345) & 0xFFFFFFFF
        return (self.state >> 16) & 0x7FFF


def blend(a, b, step, steps):
    if step > steps or a == b or steps == 0:
        return b
    if a < b:
        return a + (b - a) * step // steps
    return a - (a - b) * step // steps


# Catalogue default delays of the wait group, used when a delay of 0 is stored.
DEFAULT_DELAY = {1001: 200, 1002: 200, 1003: 20, 1004: 20, 1005: 20, 1006: 20, 1007: 20,
                 1008: 30, 1009: 30, 1010: 30, 1011: 200}
for _n in range(1012, 1017):
    DEFAULT_DELAY[_n] = 20

PAL32 = [(0, 0, 0), (32, 0, 0), (0, 32, 0), (32, 32, 0), (0, 0, 32), (32, 0, 32), (0, 32, 32),
         (32, 32, 32), (56, 56, 56), (63, 0, 0), (0, 63, 0), (63, 63, 0), (0, 0, 63), (63, 0, 63),
         (0, 63, 63), (63, 63, 63)]
PALETTES = {
    16: [0x0000, 0x8000, 0x0400, 0x8400, 0x0010, 0x8010, 0x0410, 0x8410, 0xE71C, 0xF800, 0x07E0,
         0xFFE0, 0x001F, 0xF81F, 0x07FF, 0xFFFF],
    8: [0, 128, 16, 144, 2, 130, 18, 146, 109, 224, 28, 252, 3, 227, 31, 255],
    9: [0, 112, 7, 119, 0, 112, 7, 119, 119, 240, 15, 255, 0, 240, 15, 255],
    10: [0, 7, 0, 7, 0, 7, 0, 7, 7, 15, 0, 15, 0, 15, 0, 15],
    11: [0, 7, 0, 7, 0, 7, 0, 7, 7, 15, 31, 63, 0, 15, 31, 63],
    4: [0, 1, 2, 3, 4, 5, 6, 7, 7, 1, 2, 3, 4, 5, 6, 7],
}
PAL_OTHER = [0, 1, 2, 3, 0, 1, 2, 3, 3, 1, 2, 3, 0, 1, 2, 3]


def channel_mask(P):
    """Bits of a display pixel: six a channel in the four-byte layout."""
    return 0x3F3F3F if P == 4 else (1 << (8 * P)) - 1


def palette(fmt, i):
    if fmt == 32:
        r, g, b = PAL32[i]
        return b | g << 8 | r << 16
    return PALETTES.get(fmt, PAL_OTHER)[i]


def colour_index(fmt, n):
    if fmt == 4:
        return n & 7
    if 8 <= fmt <= 11 or fmt in (16, 32):
        return n & 15
    return n & 3


SHAKE = [100, 110, 120, 110, 100, 90, 80, 90, 100, 110, 100, 90, 100, 100, 100, 100]
STAR_PLUS = [(7, 7), (8, 7), (9, 7), (8, 6), (8, 8)]
STAR_DOTTED = [(8, 4), (8, 6), (8, 8), (8, 10), (5, 7), (7, 7), (9, 7), (11, 7)]
STAR_OUTLINE = [(8, 4), (8, 5), (8, 9), (8, 10), (7, 6), (9, 6), (7, 8), (9, 8), (5, 7), (6, 7),
                (10, 7), (11, 7)]
STARS = [STAR_PLUS, STAR_DOTTED, STAR_OUTLINE, STAR_DOTTED]


def fire_palette():
    t = []
    for i in range(256):
        if i <= 32:
            t.append((2 * i, 0, 0))
        elif i <= 63:
            t.append((64 - 2 * (i - 32), 0, 2 * (i - 32)))
        elif i <= 95:
            t.append((0, 8 * (i - 64), 255))
        elif i <= 127:
            t.append((4 * (i - 96), 255, 255))
        elif i <= 143:
            t.append((64 + 4 * (i - 128), 255, 255))
        elif i <= 159:
            t.append((128 + 4 * (i - 144), 255, 255))
        elif i <= 175:
            t.append((128 + 4 * (i - 160), 255, 255))
        elif i <= 191:
            t.append((192 + 4 * (i - 176), 255, 255))
        else:
            t.append((192 + (i - 192), 255, 255))
    return t


FIRE = fire_palette()


def rainbow():
    t = []
    for run in range(6):
        for j in range(96):
            ramp = trunc(j * 0.6711)
            fall = 63 - ramp
            t.append([(63, 0, ramp), (fall, 0, 63), (0, ramp, 63), (0, 63, fall), (ramp, 63, 0),
                      (63, fall, 0)][run])
    return t


RAINBOW = rainbow()
RAMP = [0xF0 + k for k in range(16)] + [0xFF - 0x10 * k for k in range(16)] + \
       [0x0F + 0x0F * k for k in range(16)]


def rainbow_pixel(i, P):
    r, g, b = RAINBOW[i % 576]
    if P == 2:
        return (r // 2) << 11 | g << 5 | (b // 2)
    return b | g << 8 | r << 16


def fire_colour(fmt, h):
    b, g, r = FIRE[h]
    if fmt == 4:
        return (4 if b & 128 else 0) + 2 * (g >> 7) + (r >> 7)
    if fmt == 8:
        return (b >> 6) | ((g >> 3) & 0x1C) | (r & 0xE0)
    if fmt == 9:
        return (r & 0xF0) | (g >> 4)
    if fmt == 10:
        return r >> 4
    if fmt == 11:
        return (b // 4 + 6 * (g // 4) + 3 * (r // 4)) // 10
    if fmt == 16:
        return (b >> 3) | ((g // 4) << 5) | ((r >> 3) << 11)
    return (b // 4) | (g // 4) << 8 | (r // 4) << 16


def fields(fmt, P):
    """(shift, mask) of the parts averaged or blended per field."""
    if P == 2:
        return [(11, 31), (5, 63), (0, 31)]
    if P == 4:
        return [(0, 255), (8, 255), (16, 255)]
    if fmt == 8:
        return [(5, 7), (2, 7), (0, 3)]
    return [(4, 15), (0, 15)]


def mix_fire(fmt, P, pic, fire):
    if P == 1 and fmt not in (8, 9):
        return (pic + fire) // 2
    parts = fields(fmt, P) + ([(24, 255)] if P == 4 else [])
    return sum(((((pic >> s) & m) + ((fire >> s) & m)) // 2) << s for s, m in parts)


def rotate(v, P):
    if P == 4:
        b, g, r = v & 255, (v >> 8) & 255, (v >> 16) & 255
        return g | r << 8 | b << 16 | (v & 0xFF000000)
    if P == 2:
        r, g, b = v >> 11, (v >> 5) & 63, v & 31
        return b << 11 | ((r << 1) & 63) << 5 | (g >> 1)
    return ((v << 4) | (v >> 4)) & 0xFF


EASE = [30, 28, 26, 24, 22, 0]


def plan(sx, sy, sw, sh, ex, ey, ew, eh, duration):
    """The pan and zoom planner; returns a dict or None for duration 0."""
    if duration == 0:
        return None
    ch = [ex - sx, ey - sy, (ex + ew) - (sx + sw), (ey + eh) - (sy + sh)]
    dom = 0
    for e in range(1, 4):
        if abs(ch[e]) > abs(ch[dom]):
            dom = e
    D = abs(ch[dom])
    n, S = 5, 130
    p = dict(delayScale=1.0, cruiseDelay=20.0, easeSkip=0)
    if D <= 2 * n:
        p.update(stepPixels=1, cruiseFrames=0, moveFrames=D, easeCount=(D + 1) // 2)
        s = sum(EASE[:p['easeCount']])
        p['delayScale'] = max(f32(duration / (s if s else 1)), f32(0.0001))
    else:
        r = duration - 2 * S
        while r <= 0 and p['easeSkip'] < n:
            r += 2 * EASE[p['easeSkip']]
            p['easeSkip'] += 1
        ends = 2 * (n - p['easeSkip'])
        budget = max(trunc(r / 20) + ends, 1)
        step = D // budget
        if step > 0:
            mf = -(-D // step)
            p.update(stepPixels=step, moveFrames=mf, cruiseFrames=mf - ends)
        else:
            p.update(stepPixels=1, moveFrames=D, cruiseFrames=D - ends)
            p['delayScale'] = max(f32(duration / (20 * p['cruiseFrames'] + S)), f32(0.0001))
        p['easeCount'] = n
    if (sx, sy, sw, sh) == (ex, ey, ew, eh):
        p['delayScale'] = 1.0
    if p['moveFrames'] == 0:
        p['moveFrames'] = 1
    inc = [f32(c / p['moveFrames']) for c in ch]
    inc[dom] = float(p['stepPixels'] if ch[dom] > 0 else -p['stepPixels'])
    p['inc'] = inc
    return p


def plan_delay(p, f):
    m = p['easeCount'] - p['easeSkip']
    if f < m:
        e = EASE[f + p['easeSkip']]
    elif f < p['cruiseFrames'] + m:
        e = p['cruiseDelay']
    elif f < p['moveFrames']:
        e = EASE[p['moveFrames'] - f - 1]
    else:
        e = EASE[0] // 3
    d = trunc(f32(e * p['delayScale']))
    return 20 if d < 1 else d


class Model:
    def __init__(self, dump):
        (magic, self.fmt, self.number, self.F, self.D, self.W, self.H, self.SW, self.SH, self.P) = \
            struct.unpack_from('<4s4H5I', dump, 0)
        assert magic == b'OVXD'
        off = 4 + 8 + 20
        self.path = struct.unpack_from('<9H', dump, off)
        off += 18
        self.preview = dump[off]
        off += 1
        n = self.W * self.H * self.P
        self.start = self.pixels(dump[off:off + n]); off += n
        self.target = self.pixels(dump[off:off + n]); off += n
        m = self.SW * self.SH * self.P
        self.source = self.pixels(dump[off:off + m]); off += m
        self.frames = []
        while off < len(dump):
            delay = struct.unpack_from('<I', dump, off)[0]
            self.frames.append((delay, self.pixels(dump[off + 4:off + 4 + n])))
            off += 4 + n
        self.mask = (1 << (8 * self.P)) - 1

    def pixels(self, data):
        P = self.P
        return [int.from_bytes(data[i:i + P], 'little') for i in range(0, len(data), P)]

    # --- the pass -----------------------------------------------------
    def run(self):
        self.frame = list(self.start)
        self.previous = [0] * len(self.start) if self.preview else list(self.start)
        self.random = Random()
        self.heat = [0] * (self.W * (self.H + 1))
        self.frameCount = self.F
        self.delay = self.D
        self.running = True
        self.st = {}
        out = []
        f = 0
        while self.running:
            if self.frameCount == 0:
                self.running = False
            else:
                self.step(f)
            out.append((self.delay, list(self.frame)))
            f += 1
            if f >= self.frameCount:
                break
        return out

    def step(self, f):
        n = self.number
        if 601 <= n <= 616:
            self.line_wipe(f)
        elif n in (621, 622):
            self.block_wipe(f)
        elif 701 <= n <= 703:
            self.fade(f)
        elif n in (1006, 1007) or 1012 <= n <= 1016:
            self.fire_family(f)
        elif 1001 <= n <= 1011:
            self.wait_action(f)
        elif n == 8001:
            self.pan_zoom(f)
        else:
            raise SystemExit('number %d is not modelled' % n)

    def copy_rect(self, x, y, w, h):
        if x < 0:
            w += x
            x = 0
        if y < 0:
            h += y
            y = 0
        w = min(w, self.W - x)
        h = min(h, self.H - y)
        for r in range(y, y + max(h, 0)):
            for c in range(x, x + max(w, 0)):
                self.frame[r * self.W + c] = self.target[r * self.W + c]

    # --- transitions and fades -----------------------------------------
    def line_wipe(self, f):
        n, W, H = self.number, self.W, self.H
        if f == 0:
            self.previous = list(self.frame)
            self.frameCount = {601: W, 602: W, 603: H, 604: H, 605: max(W // 2, 1),
                               606: max(W // 2, 1), 607: max(H // 2, 1), 608: max(H // 2, 1)}.get(
                n, 16 if n <= 612 else 8)
        R = {601: [(f, 0, 1, H)], 602: [(W - f - 1, 0, 1, H)], 603: [(0, f, W, 1)],
             604: [(0, H - f - 1, W, 1)],
             605: [(W // 2 - f - 1, 0, 1, H), (W // 2 + f, 0, 1, H)],
             606: [(f, 0, 1, H), (W - f - 1, 0, 1, H)],
             607: [(0, H // 2 - f - 1, W, 1), (0, H // 2 + f, W, 1)],
             608: [(0, f, W, 1), (0, H - f - 1, W, 1)],
             609: [(f, 0, 1, 16)], 610: [(15 - f, 0, 1, 16)], 611: [(0, f, 16, 1)],
             612: [(0, 15 - f, 16, 1)], 613: [(7 - f, 0, 1, 16), (8 + f, 0, 1, 16)],
             614: [(f, 0, 1, 16), (15 - f, 0, 1, 16)], 615: [(0, 7 - f, 16, 1), (0, 8 + f, 16, 1)],
             616: [(0, f, 16, 1), (0, 15 - f, 16, 1)]}[n]
        if n <= 608:
            for r in R:
                self.copy_rect(*r)
            if f == self.frameCount - 1:
                # the line an odd side leaves out
                if n in (605, 606) and W % 2:
                    self.copy_rect(W - 1 if n == 605 else W // 2, 0, 1, H)
                if n in (607, 608) and H % 2:
                    self.copy_rect(0, H - 1 if n == 607 else H // 2, W, 1)
            return
        for by in range((H + 15) // 16):
            for bx in range((W + 15) // 16):
                for (x, y, w, h) in R:
                    self.copy_rect(bx * 16 + x, by * 16 + y, w, h)

    def block_wipe(self, f):
        B = (self.W + 15) // 16
        if f == 0:
            self.previous = list(self.frame)
            self.frameCount = B
        b = f if self.number == 621 else B - f - 1
        self.copy_rect(16 * b, 0, 16, self.H)

    def blend_pixel(self, a, b, step, steps, alpha, keep):
        P = self.P
        if P == 2:
            if a == b:
                return b
            return (blend(a >> 11, b >> 11, step, steps) << 11 |
                    blend((a >> 5) & 63, (b >> 5) & 63, step, steps) << 5 |
                    blend(a & 31, b & 31, step, steps))
        v = 0
        for k in range(3):
            v |= blend((a >> 8 * k) & 255, (b >> 8 * k) & 255, step, steps) << 8 * k
        top = blend(a >> 24, b >> 24, step, steps) if alpha else keep >> 24
        return v | top << 24

    def fade(self, f):
        n, W, H = self.number, self.W, self.H
        F = max(self.F, 1)
        c = max(W // F, 1)
        if f == 0:
            self.previous = list(self.frame)
            blocks = (W + c - 1) // c
            self.frameCount = F if n == 701 else max(2 * F + 1, F + blocks - 1)
        if self.P == 1:
            self.frame = list(self.target)
            return
        for y in range(H):
            counter = f + 1
            cols = range(W - 1, -1, -1) if n == 703 else range(W)
            for x in cols:
                i = y * W + x
                a, b = self.previous[i], self.target[i]
                if n == 701:
                    self.frame[i] = self.blend_pixel(a, b, f + 1, F, False, self.frame[i])
                elif counter > 0:
                    self.frame[i] = self.blend_pixel(a, b, min(counter, F), F, True, 0)
                else:
                    self.frame[i] = a
                if (x % c == c - 1) if n == 702 else (x % c == 0):
                    counter -= 1

    # --- wait actions ---------------------------------------------------
    def wait_frames(self):
        d = self.D or DEFAULT_DELAY[self.number]
        return max(self.F * 100 // d, 1)

    def wait_action(self, f):
        n, W, H, P, fmt = self.number, self.W, self.H, self.P, self.fmt
        if f == 0:
            self.previous = list(self.frame)
            self.frameCount = self.wait_frames()
            if n == 1010:
                self.stars = []
                count = (W // 32) * (H // 16)
                if count > 32:
                    count = 3
                for _ in range(count):
                    x = self.random.next() % (W - 10)
                    y = self.random.next() % (H - 10)
                    shape = self.random.next() & 3
                    colour = (self.random.next() & 7) | 8
                    self.stars.append([x, y, shape, colour])
        last = f == self.frameCount - 1
        self.frame = list(self.previous)
        if last:
            return
        if n in (1001, 1002, 1011):
            if f % 2 == 0:
                return
            for i, v in enumerate(self.frame):
                if n == 1002:
                    self.frame[i] = 0
                elif v != 0 or n == 1011:
                    self.frame[i] = v ^ 3 if (P == 1 and fmt in (1, 2)) else v ^ channel_mask(P)
        elif n in (1003, 1004, 1005):
            L = 2 * (W + H) - 4
            rings = min(H // 32 + 1, 3)
            for i in range(L):
                k = f - i if n == 1003 else f + i if n == 1004 else (
                    f - i if i < L // 2 else f + (i - L // 2))
                col = palette(fmt, colour_index(fmt, k))
                for r in range(rings):
                    xy = self.neon(i, r)
                    if xy:
                        self.frame[xy[1] * W + xy[0]] = col
        elif n in (1008, 1009):
            if n == 1008:
                self.shake(f % 16, 0, W)
            else:
                s = 0
                while 16 * s < W:
                    self.shake((s + f) % 16, 16 * s, 16)
                    s += 1
        elif n == 1010:
            for x0, y0, shape, colour in self.stars:
                for (cx, cy) in STARS[shape]:
                    x, y = x0 + cx, y0 + cy
                    if 0 <= x < W and 0 <= y < H:
                        self.frame[y * W + x] = palette(fmt, colour)
            for s in self.stars:
                s[2] += 1
                if s[2] > 3:
                    s[2] = 0
                    s[0] = self.random.next() % (W - 10)
                    s[1] = self.random.next() % (H - 10)
                    s[3] = (self.random.next() & 7) | 8

    def neon(self, i, r):
        W, H = self.W, self.H
        if i < W - 1:
            j = i
            if r and (r > j or r > W - 2 - j):
                return None
            x, y = j, r
        elif i - (W - 1) < H - 1:
            j = i - (W - 1)
            if r and (r > j or r > H - 2 - j):
                return None
            x, y = W - 1 - r, j
        elif i - (W - 1) - (H - 1) < W - 1:
            j = i - (W - 1) - (H - 1)
            if r and (r > W - 1 - j or r > j):
                return None
            x, y = W - 1 - j, H - 1 - r
        else:
            j = i - 2 * (W - 1) - (H - 1)
            if r and (r > H - 1 - j or r > j):
                return None
            x, y = r, H - 1 - j
        return (x, y) if 0 <= x < W and 0 <= y < H else None

    def shake(self, index, x0, w):
        W, H = self.W, self.H
        w = min(w, W - x0)
        for y in range(H):
            for x in range(x0, x0 + w):
                self.frame[y * W + x] = 0
        shift = H - SHAKE[index] * H // 100
        for i in range(H):
            row = i + shift
            if 0 <= row < H:
                for x in range(x0, x0 + w):
                    self.frame[row * W + x] = self.previous[i * W + x]

    # --- fire and background actions -------------------------------------
    def fire_family(self, f):
        n, W, H, P, fmt = self.number, self.W, self.H, self.P, self.fmt
        if n != 1014 and n >= 1012 and fmt < 9:
            return
        if f == 0:
            self.previous = list(self.frame)
            k = self.wait_frames()
            self.frameCount = k
            if n == 1015:
                self.frameCount = (k // 10 + 1) * 10
            if n == 1016:
                c = W // 8 + 2
                self.frameCount = c * (k // c + 1)
            if n in (1012, 1013):
                self.phase = 48 if P == 1 else 576
            if n == 1013:
                lit = lambda x, y: 0 <= x < W and 0 <= y < H and self.previous[y * W + x] != 0
                self.marked = [not lit(x, y) and (lit(x - 1, y) or lit(x + 1, y) or lit(x, y - 1) or
                                                  lit(x, y + 1))
                               for y in range(H) for x in range(W)]
            if n == 1014:
                self.bar, self.dir = 0, 1
        if f == self.frameCount - 1:
            self.frame = list(self.previous)
            return
        if n in (1006, 1007):
            heat = self.heat
            for x in range(W):
                r = self.random.next()
                heat[(H - 1) * W + x] = 255 if 1 + 16 * (r % 32767) // 32768 > 11 else 0
            for y in range(H - 2, -1, -1):
                for x in range(W):
                    s, b = heat[y * W + x], heat[(y + 1) * W + x]
                    if W == 1:
                        v = (s + 2 * b) // 3
                    elif x == 0:
                        v = (s + b + heat[(y + 1) * W + 1]) // 3
                    elif x == W - 1:
                        v = (s + b + heat[(y + 1) * W + x - 1]) // 3
                    else:
                        v = (s + b + heat[(y + 1) * W + x - 1] + heat[(y + 1) * W + x + 1]) // 4
                    heat[y * W + x] = v
            if fmt in (1, 2):
                return
            for y in range(H):
                for x in range(W):
                    i = y * W + x
                    fire = fire_colour(fmt, heat[i])
                    pic = self.previous[i]
                    right_black = x == W - 1 or self.previous[i + 1] == 0
                    if pic == 0 and right_black:
                        v = 0
                    elif n == 1006 and pic != 0:
                        v = mix_fire(fmt, P, pic, fire)
                    else:
                        v = fire
                    self.frame[i] = v
        elif n in (1012, 1013):
            marked = n == 1013
            rs, ps = (8, 2) if marked else (4, 1)
            self.frame = list(self.previous)
            for i in range(W // 2):
                col = RAMP[(self.phase + ps * i) % 48] if P == 1 else rainbow_pixel(
                    (self.phase + rs * i) % 576, P)
                for x in (W // 2 - 1 - i, W // 2 + i):
                    for y in range(H):
                        j = y * W + x
                        if (self.marked[j] if marked else self.frame[j] == 0):
                            self.frame[j] = col
            self.phase = (self.phase + (ps if P == 1 else rs)) & 0xFFFF
        elif n == 1014:
            self.frame = list(self.previous)
            for y in range(H):
                for x in range(max(self.bar, 0), min(self.bar + 32, W)):
                    v = self.frame[y * W + x]
                    if v:
                        self.frame[y * W + x] = v ^ channel_mask(P)
            if self.dir > 0:
                self.bar += 8
                if self.bar >= W:
                    self.bar, self.dir = self.bar - 8, -1
            else:
                self.bar -= 8
                if self.bar <= -32:
                    self.bar, self.dir = self.bar + 8, 1
        elif n == 1015:
            if f % 10 == 0:
                self.aux = list(self.frame)
                self.rot = [rotate(v, P) for v in self.frame]
            step = f % 10 + 1
            for i in range(W * H):
                a, t = self.aux[i], self.rot[i]
                if P == 4:
                    v = self.frame[i] & 0xFF000000
                else:
                    v = 0
                for s, m in fields(9, P):
                    v |= blend((a >> s) & m, (t >> s) & m, step, 10) << s
                self.frame[i] = v
        else:  # 1016
            c = W // 8 + 2
            if f % c == 0:
                self.rot = [rotate(v, P) for v in self.frame]
                self.wipe = -8
            w = min(max(self.wipe, 0), W)
            for y in range(H):
                for x in range(w):
                    self.frame[y * W + x] = self.rot[y * W + x]
            self.wipe += 8

    # --- pan and zoom ----------------------------------------------------
    def pan_zoom(self, f):
        sx, sy, sw, sh, ex, ey, ew, eh, duration = self.path
        if f == 0:
            self.plan = plan(sx, sy, sw, sh, ex, ey, ew, eh, duration)
            if self.plan is None:
                self.frameCount = 0
                self.running = False
                return
            self.frameCount = self.plan['moveFrames']
        p = self.plan
        if f == self.frameCount - 1:
            L, T, R, B = ex, ey, ex + ew, ey + eh
        else:
            t = float(f + 1)
            il, it, ir, ib = p['inc']
            L = sx + trunc(f32(t * il))
            T = sy + trunc(f32(t * it))
            R = sx + sw + trunc(f32(t * ir))
            B = sy + sh + trunc(f32(t * ib))
        W, H, SW, SH = self.W, self.H, self.SW, self.SH

        def position(k, side, first, last, source_side):
            pos = first
            if last != first:
                a = f32(side / (last - first))
                if abs(a) < f32(0.000002):
                    a = f32(0.000001)
                pos = first + trunc(f32(f32(k / a) + 0.5))
            if pos == source_side:
                pos = source_side - 1
            return pos if 0 <= pos < source_side else -1

        self.frame = [0] * (W * H)
        if SW and SH:
            cols = [position(k, W, L, R, SW) for k in range(W)]
            for j in range(H):
                row = position(j, H, T, B, SH)
                if row < 0:
                    continue
                for k in range(W):
                    if cols[k] >= 0:
                        self.frame[j * W + k] = self.source[row * SW + cols[k]]
        self.delay = plan_delay(p, f)


def main():
    if sys.argv[1] == '--plan':
        args = [int(a) for a in sys.argv[2:11]]
        p = plan(*args)
        if p is None:
            print('0')
            return 0
        print(p['moveFrames'], ' '.join(str(plan_delay(p, f)) for f in range(p['moveFrames'])))
        return 0
    status = 0
    for path in sys.argv[1:]:
        verdict = compare(path)
        print('%s: %s' % (path.rsplit('/', 1)[-1], verdict))
        if not verdict.startswith('same'):
            status = 1
    return status


def compare(path):
    with open(path, 'rb') as fh:
        model = Model(fh.read())
    want = model.run()
    got = model.frames
    if len(want) != len(got):
        return 'effect %d: %d frames, the model makes %d' % (model.number, len(got), len(want))
    for f, ((wd, wp), (gd, gp)) in enumerate(zip(want, got)):
        if wd != gd:
            return 'effect %d frame %d: delay %d, the model says %d' % (model.number, f, gd, wd)
        if wp != gp:
            i = next(i for i in range(len(wp)) if wp[i] != gp[i])
            return 'effect %d frame %d pixel (%d, %d): %#x, the model says %#x' % (
                model.number, f, i % model.W, i // model.W, gp[i], wp[i])
    return 'same %d' % len(got)


if __name__ == '__main__':
    sys.exit(main())
