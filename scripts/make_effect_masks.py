#!/usr/bin/python3
"""The pattern masks of the mask effects, written as a C++ table.

Each mask is a small grid of level numbers (lowest levels are revealed
first). MASK_SPIRAL is given cell by cell; every other mask is made from a
key per cell: cells are ordered by key (ties by row, then column) and the
ordered cells are spread evenly over the mask's levels, so every level is
used and the key decides the pattern. Run without arguments to print the
table that orvix/render/effect_masks.inc holds.
"""
import math
import sys

W96, H16 = 96, 16

SPIRAL = [
    12, 12, 12, 12, 12, 12, 11, 15,
    13, 8, 8, 8, 8, 7, 11, 15,
    13, 9, 5, 4, 4, 7, 11, 15,
    13, 9, 5, 0, 3, 7, 11, 15,
    13, 9, 5, 1, 2, 7, 11, 15,
    13, 9, 5, 6, 6, 6, 11, 15,
    13, 9, 10, 10, 10, 10, 10, 15,
    13, 14, 14, 14, 14, 14, 14, 14,
]


def ranked(width, height, levels, key, first=0):
    """Levels first..levels-1 spread over the cells in key order."""
    cells = sorted(((key(x, y), y, x) for y in range(height) for x in range(width)))
    span = levels - first
    out = [0] * (width * height)
    for pos, (_, y, x) in enumerate(cells):
        out[y * width + x] = first + pos * span // len(cells)
    return out


def direct(width, height, value):
    return [value(x, y) for y in range(height) for x in range(width)]


def square_spiral_order(n):
    """Cells of an n x n grid in the order of a square spiral from the middle."""
    x = y = (n - 1) // 2
    order, step, d = [(x, y)], 1, 0
    moves = [(0, 1), (1, 0), (0, -1), (-1, 0)]
    while len(order) < n * n:
        for _ in range(2):
            dx, dy = moves[d % 4]
            for _ in range(step):
                x, y = x + dx, y + dy
                if 0 <= x < n and 0 <= y < n:
                    order.append((x, y))
            d += 1
        step += 1
    return order


def angle(x, y, cx, cy):
    return math.atan2(y - cy, x - cx) % (2 * math.pi)


def block_spiral():
    rank = {cell: i for i, cell in enumerate(square_spiral_order(4))}
    return direct(8, 8, lambda x, y: rank[(x // 2, y // 2)])


def patch_spiral():
    rank = {cell: i for i, cell in enumerate(square_spiral_order(4))}
    return ranked(16, 16, 19, lambda x, y: rank[(x // 4, y // 4)] * 100 + abs(x % 4 - 1.5) + abs(y % 4 - 1.5))


def waterdrop():
    drops = [(10, 8), (31, 3), (50, 12), (70, 5), (88, 10)]
    return ranked(W96, H16, 31, lambda x, y: min(math.hypot(x - a, (y - b) * 1.5) for a, b in drops))


def star():
    def key(x, y):
        r = math.hypot(x - 7.5, y - 7.5)
        return r * (1.0 - 0.45 * math.cos(5 * angle(x, y, 7.5, 7.5)))
    return ranked(16, 16, 11, key, first=1)


def windmill():
    def key(x, y):
        q = (x >= 8) + 2 * (y >= 8)
        turn = [0, 1, 3, 2][q]  # top left, top right, bottom right, bottom left
        return turn * 10 + angle(x, y, 7.5, 7.5) % (math.pi / 2)
    return ranked(16, 16, 31, key)


def flower():
    petal_order = [0, 3, 1, 4, 2, 5]
    def key(x, y):
        petal = int(angle(x, y, 7.5, 7.5) / (2 * math.pi / 6)) % 6
        return petal_order.index(petal) * 100 + math.hypot(x - 7.5, y - 7.5)
    return ranked(16, 16, 24, key)


def bricks():
    def key(x, y):
        row = (15 - y) // 2
        col = (x + (2 if row % 2 else 0)) // 4
        return row * 100 + col * 10 + ((15 - y) % 2) * 4 + (x % 4)
    return ranked(16, 16, 67, key)


def triangles():
    def key(x, y):
        edge = min(x, 15 - x, y, 15 - y)
        along = min(abs(x - 7.5), abs(y - 7.5))
        return edge * 10 + along
    return ranked(16, 16, 30, key)


def quadrants():
    def key(x, y):
        q = [0, 1, 3, 2][(x >= 8) + 2 * (y >= 8)]
        return q * 1000 + (y % 8) * 8 + (x % 8)
    return ranked(16, 16, 45, key)


# name, width, height, levels, values
MASKS = [
    ("MASK_WATERDROP", W96, H16, 31, waterdrop()),
    ("MASK_CIRCLE", W96, H16, 52, ranked(W96, H16, 52, lambda x, y: math.hypot(x - 47.5, (y - 7.5) * 3))),
    ("MASK_DIAMOND", W96, H16, 61, ranked(W96, H16, 61, lambda x, y: abs(x - 47.5) + abs(y - 7.5) * 3)),
    ("MASK_LASER", W96, H16, 52, ranked(W96, H16, 52, lambda x, y: x + (15 - y) * 2 + (x % 6) * 8)),
    ("MASK_FAN", W96, H16, 47, ranked(W96, H16, 47, lambda x, y: angle(x, y, 47.5, 16.0))),
    ("MASK_SPIRAL", 8, 8, 16, SPIRAL),
    ("MASK_BLOCK_SPIRAL", 8, 8, 16, block_spiral()),
    ("MASK_PINWHEEL", 8, 8, 28, ranked(8, 8, 28, lambda x, y: angle(x, y, 3.5, 3.5) % (math.pi / 2) * 10 + math.hypot(x - 3.5, y - 3.5))),
    ("MASK_ROUND_SPIRAL", 8, 8, 47, ranked(8, 8, 47, lambda x, y: math.hypot(x - 3.5, y - 3.5) * 2 * math.pi + angle(x, y, 3.5, 3.5))),
    ("MASK_CHECK", 8, 8, 16, direct(8, 8, lambda x, y: ((x + y) & 1) * 8 + (x + y) // 2)),
    ("MASK_RINGS", 16, 16, 9, direct(16, 16, lambda x, y: 1 + int(max(abs(x - 7.5), abs(y - 7.5))))),
    ("MASK_CURTAIN", 16, 16, 25, direct(16, 16, lambda x, y: y + (x * 7 + (x // 3) * 3) % 10)),
    ("MASK_STAR", 16, 16, 12, star()),
    ("MASK_WINDMILL", 16, 16, 31, windmill()),
    ("MASK_FLOWER", 16, 16, 24, flower()),
    ("MASK_V_CURTAIN", 16, 16, 22, direct(16, 16, lambda x, y: y + int(abs(x - 7.5) * 0.8))),
    ("MASK_PATCH_SPIRAL", 16, 16, 19, patch_spiral()),
    ("MASK_TRIANGLES", 16, 16, 30, triangles()),
    ("MASK_BRICKS", 16, 16, 67, bricks()),
    ("MASK_QUADRANTS", 16, 16, 45, quadrants()),
]


def main():
    out = sys.stdout
    out.write("// The pattern masks: {name, width, height, levels, values row after row}.\n")
    out.write("// Generated by scripts/make_effect_masks.py; do not edit.\n")
    for name, w, h, levels, values in MASKS:
        assert len(values) == w * h and max(values) < levels, name
        out.write("const uint8_t k%s[%d] = {\n" % (name.title().replace("_", ""), w * h))
        for y in range(h):
            out.write("    " + ", ".join(str(v) for v in values[y * w:(y + 1) * w]) + ",\n")
        out.write("};\n")
    out.write("const EffectMask kEffectMasks[%d] = {\n" % len(MASKS))
    for name, w, h, levels, _ in MASKS:
        out.write('    {"%s", %d, %d, %d, k%s},\n' % (name, w, h, levels, name.title().replace("_", "")))
    out.write("};\n")


if __name__ == "__main__":
    main()
