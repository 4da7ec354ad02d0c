#!/usr/bin/python3
"""Picture fixtures for the picture layer tests, with Pillow's decoding as
the reference.

  picture_fixtures.py make OUTDIR
      Writes every fixture file and, per fixture, NAME.ref: Pillow's RGB
      bytes of every frame one after another, and a line in OUTDIR/manifest:
      NAME FILE WIDTH HEIGHT FRAMES DELAYS(comma list) TOLERANCE BITS
      (BITS: the depth the packed DIB should keep, 0 = not checked)
  picture_fixtures.py check FILE REF
      Exits 0 when Pillow decodes FILE to the RGB bytes in REF.
  picture_fixtures.py dib FILE WIDTH HEIGHT BITS
      Exits 0 when FILE is a BMP that Pillow reads at WIDTH x HEIGHT and
      whose header says BITS bits per pixel.
"""
import io
import os
import random
import struct
import sys

from PIL import Image, ImageSequence

W, H = 37, 23


def noise_rgb(rnd, w=W, h=H):
    return Image.frombytes('RGB', (w, h), bytes(rnd.getrandbits(8) for _ in range(w * h * 3)))


def noise_l(rnd, w=W, h=H):
    return Image.frombytes('L', (w, h), bytes(rnd.getrandbits(8) for _ in range(w * h)))


def noise_p(rnd, colours=256, w=W, h=H):
    im = Image.frombytes('P', (w, h), bytes(rnd.randrange(colours) for _ in range(w * h)))
    im.putpalette([rnd.getrandbits(8) for _ in range(3 * colours)])
    return im


def blocks_rgb(rnd, w=W, h=H):
    """Pictures with runs, so that RLE coders have something to do."""
    im = Image.new('RGB', (w, h))
    px = im.load()
    for y in range(h):
        x = 0
        while x < w:
            run = rnd.randrange(1, 9)
            c = (rnd.getrandbits(8), rnd.getrandbits(8), rnd.getrandbits(8))
            for k in range(x, min(w, x + run)):
                px[k, y] = c
            x += run
    return im


def blocks_p(rnd, colours, w=W, h=H):
    im = Image.new('P', (w, h))
    im.putpalette([rnd.getrandbits(8) for _ in range(3 * colours)] + [0] * (3 * (256 - colours)))
    px = im.load()
    for y in range(h):
        x = 0
        while x < w:
            run = rnd.randrange(1, 12)
            c = rnd.randrange(colours)
            for k in range(x, min(w, x + run)):
                px[k, y] = c
            x += run
    return im


# ---------------------------------------------------------------- hand-made BMPs

def bmp_file(info_header, palette, bits, off=None):
    off = 14 + len(info_header) + len(palette) if off is None else off
    head = b'BM' + struct.pack('<IHHI', off + len(bits), 0, 0, off)
    return head + info_header + palette + bits


def info40(w, h, bpp, compression=0, size_image=0, colours=0):
    return struct.pack('<IiiHHIIiiII', 40, w, h, 1, bpp, compression, size_image, 2835, 2835, colours, 0)


def pal_bytes(im, count, quad=True):
    p = im.getpalette()[:3 * count]
    p += [0] * (3 * count - len(p))
    out = b''
    for i in range(count):
        r, g, b = p[3 * i:3 * i + 3]
        out += bytes([b, g, r]) + (b'\0' if quad else b'')
    return out


def rows_indices(im, bpp, top_down=False):
    w, h = im.size
    px = im.load()
    stride = ((w * bpp + 31) // 32) * 4
    out = b''
    order = range(h) if top_down else range(h - 1, -1, -1)
    for y in order:
        row = bytearray(stride)
        for x in range(w):
            v = px[x, y]
            if bpp == 8:
                row[x] = v
            elif bpp == 4:
                row[x // 2] |= v << (0 if x % 2 else 4)
            elif bpp == 1:
                row[x // 8] |= v << (7 - x % 8)
        out += row
    return out


def bmp_4bit(rnd):
    im = noise_p(rnd, 16)
    return bmp_file(info40(W, H, 4, colours=16), pal_bytes(im, 16), rows_indices(im, 4))


def bmp_8bit_topdown(rnd):
    im = noise_p(rnd, 256)
    return bmp_file(info40(W, -H, 8), pal_bytes(im, 256), rows_indices(im, 8, top_down=True))


def bmp_os2_core(rnd):
    im = noise_p(rnd, 256)
    head = struct.pack('<IHHHH', 12, W, H, 1, 8)
    return bmp_file(head, pal_bytes(im, 256, quad=False), rows_indices(im, 8))


def bmp_16(rnd, masks):
    w, h = W, H
    stride = ((w * 16 + 31) // 32) * 4
    bits = bytearray()
    for y in range(h):
        row = bytearray(stride)
        for x in range(w):
            struct.pack_into('<H', row, 2 * x, rnd.getrandbits(16) & (0xFFFF if masks else 0x7FFF))
        bits += row
    if masks:
        head = info40(w, h, 16, compression=3) + struct.pack('<III', *masks)
        return bmp_file(head, b'', bytes(bits))
    return bmp_file(info40(w, h, 16), b'', bytes(bits))


def bmp_32_bitfields(rnd):
    w, h = W, H
    bits = bytes(rnd.getrandbits(8) for _ in range(w * h * 4))
    head = info40(w, h, 32, compression=3) + struct.pack('<III', 0xFF0000, 0xFF00, 0xFF)
    return bmp_file(head, b'', bits)


def rle8_encode(im):
    w, h = im.size
    px = im.load()
    out = bytearray()
    for y in range(h - 1, -1, -1):
        row = [px[x, y] for x in range(w)]
        x = 0
        while x < w:
            run = 1
            while x + run < w and run < 255 and row[x + run] == row[x]:
                run += 1
            if run >= 2 or w - x < 3:
                out += bytes([run, row[x]])
                x += run
            else:
                # absolute run of literal pixels
                n = 3
                while x + n < w and n < 255 and not (x + n + 1 < w and row[x + n] == row[x + n + 1]):
                    n += 1
                out += bytes([0, n]) + bytes(row[x:x + n])
                if n % 2:
                    out += b'\0'
                x += n
        out += b'\0\0'
    out += b'\0\1'
    return bytes(out)


def rle4_encode(im):
    w, h = im.size
    px = im.load()
    out = bytearray()
    for y in range(h - 1, -1, -1):
        row = [px[x, y] for x in range(w)]
        x = 0
        while x < w:
            # Runs alternate two colours; use runs of a single colour or pairs.
            run = 1
            while x + run < w and run < 255 and row[x + run] == row[x]:
                run += 1
            if run >= 2 or w - x < 3:
                out += bytes([run, (row[x] << 4) | row[x]])
                x += run
            else:
                n = min(w - x, 3 + rnd_abs_len(x, w))
                lit = row[x:x + n]
                packed = bytearray((n + 1) // 2)
                for i, v in enumerate(lit):
                    packed[i // 2] |= v << (0 if i % 2 else 4)
                out += bytes([0, n]) + packed
                if len(packed) % 2:
                    out += b'\0'
                x += n
        out += b'\0\0'
    # Also a delta escape: move 0 right 0 up is a no-op but must be parsed.
    out += b'\0\2\0\0'
    out += b'\0\1'
    return bytes(out)


def rnd_abs_len(x, w):
    return (x * 7) % 5


def bmp_rle8(rnd):
    im = blocks_p(rnd, 200)
    data = rle8_encode(im)
    return bmp_file(info40(W, H, 8, compression=1, size_image=len(data), colours=256), pal_bytes(im, 256), data)


def bmp_rle4(rnd):
    """RLE4 with odd absolute runs and a delta escape. Pillow's reader drops
    the last pixel of an odd absolute run, so the reference here is the
    picture that was encoded."""
    im = blocks_p(rnd, 16)
    data = rle4_encode(im)
    return bmp_file(info40(W, H, 4, compression=2, size_image=len(data), colours=16), pal_bytes(im, 16), data), im


# ---------------------------------------------------------------- other hand-made files

def tga_16_topdown(rnd):
    head = struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, W, H, 16, 0x20)
    return head + bytes(rnd.getrandbits(8) & (0xFF if i % 2 == 0 else 0x7F) for i in range(W * H * 2))


def pnm_plain(kind, rnd):
    if kind == 1:
        vals = [rnd.getrandbits(1) for _ in range(W * H)]
        body = '\n'.join(' '.join(str(v) for v in vals[y * W:(y + 1) * W]) for y in range(H))
        return ('P1\n# plain bits\n%d %d\n' % (W, H) + body + '\n').encode()
    if kind == 2:
        vals = [rnd.getrandbits(8) for _ in range(W * H)]
        return ('P2\n%d %d\n255\n' % (W, H) + ' '.join(map(str, vals)) + '\n').encode()
    vals = [rnd.getrandbits(8) for _ in range(W * H * 3)]
    return ('P3\n%d %d\n255\n' % (W, H) + '\n'.join(map(str, vals)) + '\n').encode()


def sun(rnd, depth, rle=False, rgb_type=False, w=W):
    h = H
    line = ((w * depth + 15) // 16) * 2
    colmap = b''
    maptype = 0
    if depth == 8:
        colmap = bytes(rnd.getrandbits(8) for _ in range(768))
        maptype = 1
    if rle:
        raw = bytearray()
        for y in range(h):
            x = 0
            row = bytearray()
            while len(row) < line:
                v = rnd.choice([0x80, rnd.getrandbits(8)])
                row += bytes([v]) * rnd.randrange(1, 6)
            raw += row[:line]
        enc = bytearray()
        i = 0
        while i < len(raw):
            n = 1
            while i + n < len(raw) and raw[i + n] == raw[i] and n < 256:
                n += 1
            if n >= 3 or raw[i] == 0x80:
                if raw[i] == 0x80 and n < 3:
                    enc += b'\x80\x00' * n
                else:
                    enc += bytes([0x80, n - 1, raw[i]])
                i += n
            else:
                enc += bytes([raw[i]])
                i += 1
        data = bytes(enc)
        ftype = 2
    else:
        data = bytes(rnd.getrandbits(8) for _ in range(line * h))
        ftype = 3 if rgb_type else 1
    head = struct.pack('>IIIIIIII', 0x59A66A95, w, h, depth, len(data), ftype, maptype, len(colmap))
    return head + colmap + data


def wbmp(rnd):
    w, h = W, H
    rows = bytearray()
    for y in range(h):
        row = bytearray((w + 7) // 8)
        for x in range(w):
            row[x // 8] |= rnd.getrandbits(1) << (7 - x % 8)
        rows += row
    # Multi-byte width/height (37, 23 fit in one byte; make width 2 bytes by
    # using 130 columns in a second fixture is not needed).
    return bytes([0, 0, w, h]) + bytes(rows)


def wbmp_expected(data):
    w, h = data[2], data[3]
    rows = data[4:]
    out = bytearray()
    rb = (w + 7) // 8
    for y in range(h):
        for x in range(w):
            v = 255 if (rows[y * rb + x // 8] >> (7 - x % 8)) & 1 else 0
            out += bytes([v, v, v])
    return bytes(out)


# ---------------------------------------------------------------- the set

def save(im, fmt, **kw):
    buf = io.BytesIO()
    im.save(buf, fmt, **kw)
    return buf.getvalue()


def animated_gif(rnd, w, h):
    frames = []
    base = blocks_p(rnd, 64, w, h).convert('RGB')
    for i in range(5):
        f = base.copy()
        # change a block in each frame so the encoder crops frames
        x0, y0 = rnd.randrange(w // 2), rnd.randrange(h // 2)
        patch = noise_rgb(rnd, w // 3, h // 3).quantize(16).convert('RGB')
        f.paste(patch, (x0, y0))
        frames.append(f.quantize(64))
        base = f
    return save(frames[0], 'GIF', save_all=True, append_images=frames[1:],
                duration=[100, 50, 200, 70, 30], disposal=[1, 2, 1, 0, 2], loop=0)


def animated_gif_transparent(rnd, w, h):
    """Frames with transparent holes over the previous picture, restored
    frames (disposal 3), and a palette entry 0 that is both the background
    and the transparent colour."""
    pal = [0, 0, 0] + [rnd.getrandbits(8) for _ in range(3 * 31)]
    frames = []
    for i in range(4):
        im = Image.new('P', (w, h), 0 if i else 5)
        im.putpalette(pal)
        px = im.load()
        for y in range(h):
            for x in range(w):
                if i == 0 or (x + y + i) % 3:
                    px[x, y] = rnd.randrange(1, 32) if i == 0 or (x * y + i) % 5 else 0
        frames.append(im)
    return save(frames[0], 'GIF', save_all=True, append_images=frames[1:], transparency=0,
                duration=[40, 80, 120, 160], disposal=[1, 3, 1, 1], loop=0, optimize=False)


def fixtures(rnd):
    f = []
    # name, bytes, tolerance, own bits (0 = not checked)
    f.append(('bmp1', save(noise_l(rnd).convert('1', dither=Image.Dither.NONE), 'BMP'), 0, 1))
    f.append(('bmp4', bmp_4bit(rnd), 0, 4))
    data, truth = bmp_rle4(rnd)
    f.append(('bmp4rle', data, 0, 4, truth))
    f.append(('bmp8', save(noise_p(rnd), 'BMP'), 0, 8))
    f.append(('bmp8gray', save(noise_l(rnd), 'BMP'), 0, 8))
    f.append(('bmp8rle', bmp_rle8(rnd), 0, 8))
    f.append(('bmp8top', bmp_8bit_topdown(rnd), 0, 8))
    f.append(('bmp8os2', bmp_os2_core(rnd), 0, 8))
    f.append(('bmp16', bmp_16(rnd, None), 0, 24))
    f.append(('bmp16x565', bmp_16(rnd, (0xF800, 0x07E0, 0x001F)), 0, 24))
    f.append(('bmp24', save(noise_rgb(rnd), 'BMP'), 0, 24))
    f.append(('bmp32', save(noise_rgb(rnd).convert('RGBA'), 'BMP'), 0, 24))
    f.append(('bmp32bf', bmp_32_bitfields(rnd), 0, 24))
    f.append(('png_rgb', save(noise_rgb(rnd), 'PNG'), 0, 24))
    rgba = noise_rgb(rnd).convert('RGBA')
    rgba.putalpha(noise_l(rnd))
    f.append(('png_rgba', save(rgba, 'PNG'), 0, 24))
    f.append(('png_gray', save(noise_l(rnd), 'PNG'), 0, 8))
    f.append(('png_1bit', save(noise_l(rnd).convert('1', dither=Image.Dither.NONE), 'PNG'), 0, 1))
    f.append(('png_p8', save(noise_p(rnd), 'PNG'), 0, 8))
    f.append(('png_p4', save(noise_p(rnd, 16), 'PNG', bits=4), 0, 4))
    f.append(('png_p2', save(noise_p(rnd, 4), 'PNG', bits=2), 0, 4))
    rgb16 = Image.merge('RGB', [noise_l(rnd) for _ in range(3)])
    f.append(('png_la', save(Image.merge('LA', [noise_l(rnd), noise_l(rnd)]), 'PNG'), 0, 24))
    f.append(('gif_still', save(noise_p(rnd), 'GIF'), 0, 8))
    f.append(('gif_small', save(noise_p(rnd, 16, 9, 7), 'GIF'), 0, 0))
    f.append(('gif_anim', animated_gif(rnd, 40, 30), 0, 0))
    f.append(('gif_transparent', animated_gif_transparent(rnd, 20, 16), 0, 0))
    f.append(('tiff_raw', save(noise_rgb(rnd), 'TIFF'), 0, 0))
    f.append(('tiff_lzw', save(blocks_rgb(rnd), 'TIFF', compression='tiff_lzw'), 0, 0))
    f.append(('tiff_deflate', save(noise_rgb(rnd), 'TIFF', compression='tiff_adobe_deflate'), 0, 0))
    f.append(('tiff_gray', save(noise_l(rnd), 'TIFF'), 0, 0))
    f.append(('tiff_p', save(noise_p(rnd), 'TIFF'), 0, 0))
    f.append(('tiff_1bit', save(noise_l(rnd).convert('1', dither=Image.Dither.NONE), 'TIFF', compression='group4'), 0, 0))
    f.append(('tga24', save(noise_rgb(rnd), 'TGA'), 0, 24))
    f.append(('tga24rle', save(blocks_rgb(rnd), 'TGA', rle=True), 0, 24))
    f.append(('tga32', save(noise_rgb(rnd).convert('RGBA'), 'TGA'), 0, 24))
    f.append(('tga8gray', save(noise_l(rnd), 'TGA'), 0, 0))
    f.append(('tga8p', save(noise_p(rnd), 'TGA'), 0, 8))
    f.append(('tga8prle', save(blocks_p(rnd, 100), 'TGA', rle=True), 0, 8))
    f.append(('tga16top', tga_16_topdown(rnd), 0, 24))
    f.append(('pcx1', save(noise_l(rnd).convert('1', dither=Image.Dither.NONE), 'PCX'), 0, 1))
    f.append(('pcx8gray', save(noise_l(rnd), 'PCX'), 0, 8))
    f.append(('pcx8p', save(blocks_p(rnd, 256), 'PCX'), 0, 8))
    f.append(('pcx24', save(blocks_rgb(rnd), 'PCX'), 0, 24))
    f.append(('pbm_raw', save(noise_l(rnd).convert('1', dither=Image.Dither.NONE), 'PPM'), 0, 1))
    f.append(('pgm_raw', save(noise_l(rnd), 'PPM'), 0, 8))
    f.append(('ppm_raw', save(noise_rgb(rnd), 'PPM'), 0, 24))
    f.append(('pbm_plain', pnm_plain(1, rnd), 0, 1))
    f.append(('pgm_plain', pnm_plain(2, rnd), 0, 8))
    f.append(('ppm_plain', pnm_plain(3, rnd), 0, 24))
    f.append(('ico_png', save(noise_rgb(rnd, 32, 32).convert('RGBA'), 'ICO', sizes=[(32, 32), (16, 16)]), 0, 0))
    f.append(('ico_bmp', save(noise_rgb(rnd, 32, 32).convert('RGBA'), 'ICO', sizes=[(32, 32)], bitmap_format='bmp'), 0, 0))
    f.append(('ras8', sun(rnd, 8), 0, 8))
    f.append(('ras24', sun(rnd, 24), 0, 24))
    f.append(('ras24rgb', sun(rnd, 24, rgb_type=True), 0, 24))
    f.append(('ras1', sun(rnd, 1), 0, 1))
    # Pillow reads run-length rows without their 16-bit padding: an even
    # width keeps the reference fair.
    f.append(('ras8rle', sun(rnd, 8, rle=True, w=38), 0, 8))
    f.append(('jpeg_rgb', save(noise_rgb(rnd).resize((64, 48)), 'JPEG', quality=90), 3, 24))
    f.append(('jpeg_gray', save(noise_l(rnd), 'JPEG', quality=85), 3, 24))
    f.append(('jpeg_cmyk', save(noise_rgb(rnd).convert('CMYK'), 'JPEG', quality=95), 3, 24))
    f.append(('jpeg_prog', save(blocks_rgb(rnd), 'JPEG', quality=80, progressive=True), 3, 24))
    f.append(('j2k', save(noise_rgb(rnd), 'JPEG2000'), 0, 24))
    f.append(('jp2', save(noise_rgb(rnd), 'JPEG2000', no_jp2=False), 0, 24))
    return f


def shown(frame):
    """A frame's pixels as the layer shows them: what is transparent laid
    over black, each level times its alpha rounded to the nearest."""
    if frame.mode in ('RGBA', 'LA', 'PA') or 'transparency' in frame.info:
        out = bytearray()
        for r, g, b, a in frame.convert('RGBA').getdata():
            out += bytes((2 * v * a + 255) // 510 for v in (r, g, b))
        return bytes(out)
    return frame.convert('RGB').tobytes()


def make(outdir):
    rnd = random.Random(2026)
    lines = []
    for entry in fixtures(rnd):
        name, data, tol, bits = entry[:4]
        truth = entry[4] if len(entry) > 4 else None
        # A neutral extension: the layer must find the format by content.
        fname = name + '.dat'
        with open(os.path.join(outdir, fname), 'wb') as fp:
            fp.write(data)
        im = Image.open(io.BytesIO(data))
        ref = b''
        delays = []
        count = 0
        for frame in ImageSequence.Iterator(truth if truth is not None else im):
            ref += shown(frame)
            delays.append(str(frame.info.get('duration', 0)))
            count += 1
        with open(os.path.join(outdir, name + '.ref'), 'wb') as fp:
            fp.write(ref)
        lines.append('%s %s %d %d %d %s %d %d' % (name, fname, im.size[0], im.size[1], count,
                                                   ','.join(delays), tol, bits))
    data = wbmp(rnd)
    with open(os.path.join(outdir, 'wbmp.dat'), 'wb') as fp:
        fp.write(data)
    with open(os.path.join(outdir, 'wbmp.ref'), 'wb') as fp:
        fp.write(wbmp_expected(data))
    lines.append('wbmp wbmp.dat %d %d 1 0 0 1' % (W, H))
    with open(os.path.join(outdir, 'manifest'), 'w') as fp:
        fp.write('\n'.join(lines) + '\n')


def check(path, ref):
    im = Image.open(path)
    return im.convert('RGB').tobytes() == open(ref, 'rb').read()


def dib(path, w, h, bits):
    data = open(path, 'rb').read()
    im = Image.open(path)
    im.load()
    return im.size == (w, h) and struct.unpack_from('<H', data, 28)[0] == bits


if __name__ == '__main__':
    if sys.argv[1] == 'make':
        make(sys.argv[2])
    elif sys.argv[1] == 'check':
        sys.exit(0 if check(sys.argv[2], sys.argv[3]) else 1)
    elif sys.argv[1] == 'dib':
        sys.exit(0 if dib(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])) else 1)


def verify(listfile):
    """Each line: KIND FILE REF W H BITS. KIND 'bmp' checks the pixels against
    REF (and the size); 'dib' also checks the bit depth in the header."""
    bad = 0
    for line in open(listfile):
        parts = line.split()
        if not parts:
            continue
        kind, path, ref, w, h, bits = parts[0], parts[1], parts[2], int(parts[3]), int(parts[4]), int(parts[5])
        try:
            data = open(path, 'rb').read()
            im = Image.open(path)
            ok = im.size == (w, h) and im.convert('RGB').tobytes() == open(ref, 'rb').read()
            if kind == 'dib':
                ok = ok and struct.unpack_from('<H', data, 28)[0] == bits
        except Exception as e:  # noqa: BLE001 - report any failure
            print('%s: %s' % (path, e))
            ok = False
        if not ok:
            print('MISMATCH %s' % path)
            bad += 1
    return bad == 0


if __name__ == '__main__' and sys.argv[1] == 'verify':
    sys.exit(0 if verify(sys.argv[2]) else 1)
