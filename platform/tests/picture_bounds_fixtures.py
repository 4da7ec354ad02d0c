#!/usr/bin/python3
"""Pictures whose headers ask for far more than their data hold, and real
pictures of the same kinds, for the readers' bounds test.

  picture_bounds_fixtures.py READER OUTDIR
      Writes the files of READER (gif, jpeg or j2k), each named NAME, and
      OUTDIR/manifest, a line per file:
      READER NAME KIND WIDTH HEIGHT FRAMES TOLERANCE
      KIND is 'refuse' (a hostile file), 'decode' (NAME.ref holds the RGB
      bytes of every frame as Pillow decodes them; a GIF's as ImageMagick
      composes them over black), or, for JPEG, 'arith' /
      'arithprog': the test codes the file anew with arithmetic coding
      (sequential / progressive), which keeps its coefficients, so Pillow's
      decode of the file as written is the reference.
Hostile files are written from the formats; real ones by Pillow and
ImageMagick.
"""
import io
import os
import random
import struct
import subprocess
import sys
import tempfile

from PIL import Image, ImageDraw, ImageSequence


def save(im, fmt, **kw):
    buf = io.BytesIO()
    im.save(buf, fmt, **kw)
    return buf.getvalue()


def magick(*pictures):
    """GIFs written by ImageMagick's convert, one for each list of its
    arguments, in one run."""
    with tempfile.TemporaryDirectory() as tmp:
        args = ['convert']
        for i, picture in enumerate(pictures):
            args += ['(', *picture, '-write', os.path.join(tmp, '%d.gif' % i), ')', '+delete']
        subprocess.run(args + ['null:'], check=True)
        return [open(os.path.join(tmp, '%d.gif' % i), 'rb').read() for i in range(len(pictures))]


def photo(rnd, w, h):
    """Smooth colour with noise: something like a photograph."""
    grad = Image.linear_gradient('L').resize((w, h))
    noise = Image.effect_noise((w, h), 40)
    other = Image.linear_gradient('L').rotate(90).resize((w, h))
    return Image.merge('RGB', (grad, noise, other))


def blocks_p(rnd, w, h, colours=64):
    im = Image.new('P', (w, h))
    im.putpalette([rnd.getrandbits(8) for _ in range(3 * colours)])
    d = ImageDraw.Draw(im)
    for _ in range(200):
        x, y = rnd.randrange(w), rnd.randrange(h)
        d.rectangle((x, y, x + rnd.randrange(1, w // 4), y + rnd.randrange(1, h // 4)), fill=rnd.randrange(colours))
    return im


# ---- GIF -------------------------------------------------------------------

def gif_small_frames(sw, sh, frames, control=True):
    """A two-colour screen and `frames` white 1 x 1 frames along its rows."""
    g = b'GIF89a' + struct.pack('<HH', sw, sh) + bytes([0x80, 0, 0, 0, 0, 0, 255, 255, 255])
    for i in range(frames):
        if control:
            g += bytes([0x21, 0xF9, 4, 1 << 2, 1, 0, 0, 0])
        g += b',' + struct.pack('<HHHHB', i % sw, (i // sw) % sh, 1, 1, 0)
        g += bytes([2, 2, 0x4C, 0x01, 0])  # clear, pixel 1, end
    return g + b';'


def gif_animation(rnd, w, h, frames):
    base = blocks_p(rnd, w, h)
    pal = base.getpalette()
    seq = []
    for i in range(frames):
        f = base.copy()
        d = ImageDraw.Draw(f)
        x, y = rnd.randrange(w), rnd.randrange(h)
        d.rectangle((x, y, x + w // 5, y + h // 5), fill=rnd.randrange(64))
        f.putpalette(pal)
        seq.append(f)
        base = f
    return save(seq[0], 'GIF', save_all=True, append_images=seq[1:], duration=40, loop=0,
                disposal=[(1, 2, 3)[i % 3] for i in range(frames)])


def gif_cases(rnd):
    repage200, repage300, frames, interlaced = magick(
        ['-size', '200x200', 'xc:red', '-repage', '2000x2000+900+900'],
        ['-size', '300x300', 'xc:red', '-repage', '2000x2000+900+900'],
        ['-delay', '20', '-dispose', 'none',
         '(', '-size', '300x200', 'gradient:red-blue', '-repage', '900x700+100+50', ')',
         '-dispose', 'previous',
         '(', '-size', '120x90', 'xc:green', '-repage', '900x700+600+400', ')',
         '-dispose', 'none',
         '(', '-size', '200x100', 'xc:yellow', '-repage', '900x700+50+500', ')',
         '(', '-size', '80x80', 'xc:navy', '-repage', '900x700+800+600', ')',
         '-loop', '0'],
        ['-size', '640x480', 'gradient:white-purple', '-interlace', 'GIF'])
    return [
        ('gif_2000_screen_1000_frames', gif_small_frames(2000, 2000, 1000), 'refuse'),
        ('gif_2000_screen_650_bare_frames', gif_small_frames(2000, 2000, 650, control=False), 'refuse'),
        ('gif_9472_screen_3_frames', gif_small_frames(9472, 5913, 3), 'refuse'),
        ('gif_200_on_2000_screen', repage200, 'decode'),
        ('gif_300_on_2000_screen', repage300, 'decode'),
        ('gif_frames_on_larger_screen', frames, 'decode'),
        ('gif_interlaced', interlaced, 'decode'),
        ('gif_disposals', gif_animation(rnd, 320, 240, 9), 'decode'),
        ('gif_large_still', save(blocks_p(rnd, 3000, 2000), 'GIF'), 'decode'),
        # Six frames of 2000 x 1500 take more than any picture may without
        # data.
        ('gif_large_animation', gif_animation(rnd, 2000, 1500, 6), 'decode'),
    ]


# ---- JPEG ------------------------------------------------------------------

def jpeg_arith_progressive(w, h, scan, eoi):
    """Grey, arithmetic coding, progressive (SOF10), one DC scan of a few
    bytes."""
    j = b'\xff\xd8\xff\xdb' + struct.pack('>HB', 67, 0) + bytes([1] * 64)
    j += b'\xff\xca' + struct.pack('>HBHHB', 11, 8, h, w, 1) + bytes([1, 0x11, 0])
    j += b'\xff\xda' + struct.pack('>HB', 8, 1) + bytes([1, 0x00, 0, 0, 0]) + scan
    return j + (b'\xff\xd9' if eoi else b'')


def jpeg_many_scans(w, h, scans, arith, pad=0):
    """Grey progressive: a DC scan, then `scans` DC refinements of the whole
    picture, each a few bytes; `pad` bytes of an APP1 segment make the file
    larger without adding to any scan."""
    j = b'\xff\xd8\xff\xdb' + struct.pack('>HB', 67, 0) + bytes([1] * 64)
    j += (b'\xff\xca' if arith else b'\xff\xc2') + struct.pack('>HBHHB', 11, 8, h, w, 1) + bytes([1, 0x11, 0])
    if not arith:
        j += b'\xff\xc4' + struct.pack('>HB', 20, 0) + bytes([1] + [0] * 15) + bytes([0])
    while pad > 0:
        n = min(pad, 65000)
        j += b'\xff\xe1' + struct.pack('>H', n + 2) + bytes(n)
        pad -= n
    j += b'\xff\xda' + struct.pack('>HB', 8, 1) + bytes([1, 0x00, 0, 0, 0x01]) + (bytes(4) if arith else b'\x7f')
    for _ in range(scans):
        j += b'\xff\xda' + struct.pack('>HB', 8, 1) + bytes([1, 0x00, 0, 0, 0x10]) + (bytes(2) if arith else b'\x7f')
    return j + b'\xff\xd9'


def jpeg_cases(rnd):
    return [
        ('jpeg_arith_16392x2052_cut_short', jpeg_arith_progressive(16392, 2052, bytes(21), False), 'refuse'),
        ('jpeg_arith_16392x2052_ended', jpeg_arith_progressive(16392, 2052, bytes(19), True), 'refuse'),
        ('jpeg_arith_3000_490_scans', jpeg_many_scans(3000, 3000, 490, True), 'refuse'),
        ('jpeg_huffman_4096_490_scans', jpeg_many_scans(4096, 4096, 490, False, pad=33000), 'refuse'),
        ('jpeg_progressive', save(photo(rnd, 1600, 1200), 'JPEG', quality=85, progressive=True), 'decode'),
        ('jpeg_progressive_grey', save(photo(rnd, 900, 700).convert('L'), 'JPEG', progressive=True), 'decode'),
        ('jpeg_large_baseline', save(photo(rnd, 3000, 2000), 'JPEG', quality=90), 'decode'),
        ('jpeg_arith', save(photo(rnd, 1200, 900), 'JPEG', quality=85), 'arith'),
        ('jpeg_arith_progressive', save(photo(rnd, 1200, 900), 'JPEG', quality=85), 'arithprog'),
        # A flat picture costs next to nothing in arithmetic coding.
        ('jpeg_arith_flat', save(Image.new('RGB', (4000, 3000), (200, 30, 40)), 'JPEG'), 'arith'),
    ]


# ---- JPEG 2000 ---------------------------------------------------------------

def j2k_codestream(w, h, comps, block=4, levels=5, precincts=None, tile_precincts=None, data=b'\0\0'):
    """A codestream of one tile whose packets are cut to `data`. `block` is
    the code-block size exponent less 2; `precincts` / `tile_precincts` set
    precinct exponents in the main / the tile-part header."""
    siz = struct.pack('>HIIIIIIIIH', 0, w, h, 0, 0, w, h, 0, 0, comps) + b'\x07\x01\x01' * comps
    s = b'\xff\x4f\xff\x51' + struct.pack('>H', 2 + len(siz)) + siz

    def cod(prec):
        body = bytes([1 if prec is not None else 0, 0]) + struct.pack('>H', 1)
        body += bytes([1 if comps >= 3 else 0, levels, block, block, 0, 1])
        if prec is not None:
            body += bytes([prec | (prec << 4)] * (levels + 1))
        return b'\xff\x52' + struct.pack('>H', 2 + len(body)) + body

    s += cod(precincts)
    qcd = bytes([0x40] * (3 * levels + 2))
    s += b'\xff\x5c' + struct.pack('>H', 2 + len(qcd)) + qcd
    tile_header = cod(tile_precincts) if tile_precincts is not None else b''
    s += b'\xff\x90' + struct.pack('>HHIBB', 10, 0, 12 + len(tile_header) + 2 + len(data), 0, 1)
    return s + tile_header + b'\xff\x93' + data + b'\xff\xd9'


def j2k_cases(rnd):
    rgb = photo(rnd, 200, 150)
    rgba = rgb.convert('RGBA')
    rgba.putalpha(Image.linear_gradient('L').resize((200, 150)))
    return [
        ('j2k_8000x8000x3_empty', j2k_codestream(8000, 8000, 3), 'refuse'),
        ('j2k_8000x8000x16_empty', j2k_codestream(8000, 8000, 16), 'refuse'),
        ('j2k_tiny_code_blocks', j2k_codestream(1000, 1000, 3, block=0), 'refuse'),
        ('j2k_tiny_precincts', j2k_codestream(2000, 2000, 3, precincts=1), 'refuse'),
        # The main header is modest; the tile-part header asks for more.
        ('j2k_tile_part_precincts', j2k_codestream(2000, 2000, 3, precincts=9, tile_precincts=1), 'refuse'),
        # Whole codestreams (an empty packet for each precinct of each
        # resolution) of flat pictures whose samples or code-blocks cost
        # more than any picture may (4 x 4 code-blocks of 2000 x 2000 take
        # some 350 MB, of 3000 x 3000 some 800).
        ('j2k_8000x8000x3_blank', j2k_codestream(8000, 8000, 3, data=bytes(18)), 'refuse'),
        ('j2k_tiny_code_blocks_blank', j2k_codestream(3000, 3000, 3, block=0, data=bytes(18)), 'refuse'),
        ('j2k_grey', save(rgb.convert('L'), 'JPEG2000', no_jp2=True), 'decode'),
        ('j2k_grey_alpha', save(rgba.convert('LA'), 'JPEG2000', no_jp2=True), 'decode'),
        ('j2k_rgb', save(rgb, 'JPEG2000', no_jp2=True), 'decode'),
        ('j2k_rgba', save(rgba, 'JPEG2000', no_jp2=True), 'decode'),
        ('jp2_rgb', save(rgb, 'JPEG2000'), 'decode'),
        ('j2k_large_photo', save(photo(rnd, 2400, 1800), 'JPEG2000', no_jp2=True,
                                 quality_mode='rates', quality_layers=[40]), 'decode'),
        # A flat picture this size is a few hundred bytes: it is read whole
        # all the same.
        ('j2k_flat_4000x3000', save(Image.new('RGB', (4000, 3000), (200, 30, 40)), 'JPEG2000', no_jp2=True),
         'decode'),
    ]


def gif_reference(data):
    """A GIF's frames as ImageMagick composes them, laid over black: what no
    frame has drawn, and what a frame disposed to the background leaves, is
    transparent and shows black (Pillow shows the screen's background colour
    there, which a board would light). The frames are given an opaque alpha
    channel first: ImageMagick lays frames without one on a canvas of the
    background colour, with one on a transparent canvas."""
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, 'in.gif')
        with open(source, 'wb') as f:
            f.write(data)
        out = subprocess.run(['convert', source, '-alpha', 'set', '-coalesce', '-background', 'black', '-alpha', 'remove',
                              '-depth', '8', 'rgb:-'], check=True, stdout=subprocess.PIPE).stdout
    return out


def reference(data):
    im = Image.open(io.BytesIO(data))
    im.load()
    ref = b''
    count = 0
    for frame in ImageSequence.Iterator(im):
        ref += frame.convert('RGB').tobytes()
        count += 1
    if data[:3] == b'GIF':
        ref = gif_reference(data)
        assert len(ref) == im.size[0] * im.size[1] * 3 * count
    return im.size, count, ref


READERS = {'gif': (gif_cases, 0), 'jpeg': (jpeg_cases, 3), 'j2k': (j2k_cases, 0)}


def make(reader, outdir):
    """Manifest lines: READER NAME KIND WIDTH HEIGHT FRAMES TOLERANCE."""
    rnd = random.Random(58)
    lines = []
    cases, tolerance = READERS[reader]
    for case in cases(rnd):
        name, data, kind = case
        with open(os.path.join(outdir, name), 'wb') as f:
            f.write(data)
        if kind == 'refuse':
            lines.append('%s %s refuse 0 0 0 0' % (reader, name))
            continue
        size, count, ref = reference(data)
        with open(os.path.join(outdir, name + '.ref'), 'wb') as f:
            f.write(ref)
        lines.append('%s %s %s %d %d %d %d' % (reader, name, kind, size[0], size[1], count, tolerance))
    with open(os.path.join(outdir, 'manifest'), 'w') as f:
        f.write('\n'.join(lines) + '\n')

if __name__ == '__main__':
    make(sys.argv[1], sys.argv[2])
