#!/usr/bin/python3
"""JPEG 2000 pictures whose colours and geometry a reader must honour.

  make_j2k_cases.py OUTDIR

Codestreams made by opj_compress from raw components of chosen values
(every sample different from its neighbours, so that a sample read from
the wrong place shows), and JP2 files written around them box by box: a
colour box ("colr") naming sYCC, e-sYCC, CMYK or CIELab (with the default
ranges and with given ones), or embedding an ICC profile written here from
its format (an RGB profile with a strong cast, a grey one). Beside them,
pictures whose origin is not a multiple of their components' subsampling,
a codestream holding a marker without a length, a JP2 file whose
codestream box claims more bytes than the file has, and a near-blank
8000 x 8000 colour page of a few KB. Needs libopenjp2-tools.
"""
import os
import random
import struct
import subprocess
import sys
import tempfile


def box(kind, payload):
    return struct.pack('>I', 8 + len(payload)) + kind + payload


def s15(v):
    return struct.pack('>i', round(v * 65536))


def icc_profile(space, tags):
    """A version 2 display profile of `space` (b'RGB ' or b'GRAY') in XYZ."""
    body = b''
    table = []
    offset = 128 + 4 + 12 * len(tags)
    for sig, data in tags:
        while len(data) % 4:
            data += b'\0'
        table.append((sig, offset + len(body), len(data)))
        body += data
    size = offset + len(body)
    header = struct.pack('>I4sI4s4s4s12s4s4sI4s4sQI', size, b'none', 0x02100000, b'mntr', space, b'XYZ ',
                         bytes(12), b'acsp', b'none', 0, b'none', b'none', 0, 0)
    header += s15(0.9642) + s15(1.0) + s15(0.8249) + b'none' + bytes(16) + bytes(28)
    assert len(header) == 128
    return header + struct.pack('>I', len(tags)) + b''.join(struct.pack('>4sII', *t) for t in table) + body


def xyz(x, y, z):
    return b'XYZ ' + bytes(4) + s15(x) + s15(y) + s15(z)


def gamma(g):
    return b'curv' + bytes(4) + struct.pack('>IH', 1, round(g * 256))


# Colorants that turn neutral input blue-violet and pull greens to yellow.
RGB_PROFILE = icc_profile(b'RGB ', [
    (b'wtpt', xyz(0.9642, 1.0, 0.8249)),
    (b'rXYZ', xyz(0.30, 0.15, 0.35)),
    (b'gXYZ', xyz(0.40, 0.70, 0.10)),
    (b'bXYZ', xyz(0.2642, 0.15, 0.3749)),
    (b'rTRC', gamma(1.8)), (b'gTRC', gamma(1.8)), (b'bTRC', gamma(1.8)),
])
GREY_PROFILE = icc_profile(b'GRAY', [(b'wtpt', xyz(0.9642, 1.0, 0.8249)), (b'kTRC', gamma(1.5))])


def codestream(tmp, width, height, sampling, depth=8, extra=()):
    """A lossless codestream of components subsampled by `sampling`
    ([(dx, dy), ...]), of random samples."""
    rnd = random.Random(width * 7919 + height * 104729 + len(sampling) * 31 + sum(a * 3 + b for a, b in sampling))
    raw = bytearray()
    for dx, dy in sampling:
        raw += bytes(rnd.randrange(1 << depth) for _ in range(width * height // (dx * dy)))
    src = os.path.join(tmp, 'in.raw')
    out = os.path.join(tmp, 'out.j2k')
    with open(src, 'wb') as f:
        f.write(raw)
    spec = '%d,%d,%d,%d,u@%s' % (width, height, len(sampling), depth, ':'.join('%dx%d' % s for s in sampling))
    subprocess.run(['opj_compress', '-i', src, '-o', out, '-F', spec, '-n', '3'] + list(extra), check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(out, 'rb') as f:
        return f.read()


def siz(cs):
    """Width, height and components of a codestream."""
    x1, y1, x0, y0 = struct.unpack('>4I', cs[8:24])
    (n,) = struct.unpack('>H', cs[40:42])
    return x1 - x0, y1 - y0, n


def jp2(cs, colr, depth=8, claim_more=0):
    width, height, n = siz(cs)
    ihdr = box(b'ihdr', struct.pack('>IIHBBBB', height, width, n, depth - 1, 7, 0, 0))
    jp2c = box(b'jp2c', cs)
    if claim_more:
        jp2c = struct.pack('>I', len(jp2c) + claim_more) + jp2c[4:]
    return (box(b'jP  ', b'\r\n\x87\n') + box(b'ftyp', b'jp2 ' + bytes(4) + b'jp2 ') +
            box(b'jp2h', ihdr + box(b'colr', colr)) + jp2c)


def near_blank(tmp):
    """A valid 8000 x 8000 colour page, near white with one blue bar: a few
    KB that take some 750 MB to decode."""
    side = 8000
    src = os.path.join(tmp, 'page.ppm')
    out = os.path.join(tmp, 'page.jp2')
    white = bytes([250, 250, 250]) * side
    bar = bytes([250, 250, 250]) * 3000 + bytes([20, 40, 200]) * 2000 + bytes([250, 250, 250]) * 3000
    with open(src, 'wb') as f:
        f.write(b'P6\n%d %d\n255\n' % (side, side))
        for y in range(side):
            f.write(bar if 3000 <= y < 3020 else white)
    subprocess.run(['opj_compress', '-i', src, '-o', out], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    with open(out, 'rb') as f:
        return f.read()


def enumerated(space, extra=b''):
    return struct.pack('>BBBI', 1, 0, 0, space) + extra


def main(outdir):
    os.makedirs(outdir, exist_ok=True)
    full, across, both = [(1, 1)] * 3, [(1, 1), (2, 1), (2, 1)], [(1, 1), (2, 2), (2, 2)]
    with tempfile.TemporaryDirectory() as tmp:
        cases = {}
        for name, sampling in (('444', full), ('422', across), ('420', both)):
            cs = codestream(tmp, 32, 24, sampling)
            cases['j2k_sycc%s.jp2' % name] = jp2(cs, enumerated(18))
            cases['j2k_esycc%s.jp2' % name] = jp2(cs, enumerated(24))
        cases['j2k_plain420.j2k'] = codestream(tmp, 32, 24, both)
        cases['j2k_cmyk.jp2'] = jp2(codestream(tmp, 32, 24, [(1, 1)] * 4), enumerated(12))
        rgb = codestream(tmp, 32, 24, full)
        cases['j2k_lab_default.jp2'] = jp2(rgb, enumerated(14))
        # Ranges and offsets of L, a and b, then the illuminant (D50).
        given = struct.pack('>7I', 100, 0, 255, 128, 255, 96, 0x00443530)
        cases['j2k_lab_given.jp2'] = jp2(rgb, enumerated(14, given))
        cases['j2k_icc_rgb.jp2'] = jp2(rgb, struct.pack('>BBB', 2, 0, 0) + RGB_PROFILE)
        cases['j2k_icc_grey.jp2'] = jp2(codestream(tmp, 32, 24, [(1, 1)]), struct.pack('>BBB', 2, 0, 0) + GREY_PROFILE)
        # Origins that are not multiples of the subsampling, one with its
        # tiles offset too.
        cases['j2k_mono_1_160_5x3.j2k'] = codestream(tmp, 40, 30, [(5, 3)], extra=['-d', '1,160'])
        cases['j2k_colour_2_7_4x4.j2k'] = codestream(tmp, 32, 24, [(4, 4)] * 3, extra=['-d', '2,7'])
        cases['j2k_colour_5_128_2x1.j2k'] = codestream(tmp, 32, 24, [(2, 1)] * 3,
                                                       extra=['-d', '5,128', '-T', '3,120', '-t', '16,16'])
        # A marker of the range without a length segment, after SIZ.
        plain = cases['j2k_plain420.j2k']
        (lsiz,) = struct.unpack('>H', plain[4:6])
        cut = 4 + lsiz
        cases['j2k_marker_ff30.j2k'] = plain[:cut] + b'\xff\x30' + plain[cut:]
        cases['j2k_jp2c_claims_more.jp2'] = jp2(rgb, enumerated(16), claim_more=1000)
        cases['j2k_near_blank_8000.jp2'] = near_blank(tmp)
    for name, data in cases.items():
        with open(os.path.join(outdir, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else '.')
