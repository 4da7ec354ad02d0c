#!/usr/bin/python3
"""Pictures that the readers must refuse or read at their own size.

  make_picture_cases.py OUTDIR

Damaged TIFFs of every coding: an 8000 x 8000 page whose one strip is cut
to its first few bytes (made from a whole page written by tiffcp where
libtiff writes that coding, written from the format where it only reads
it), a tile and a plane cut the same way, pages of many strips whose
last strip is cut, a fax page cut in its last strip or halved in strip 31
of 125, and small pages damaged where their decoder only warns (JPEG,
fax, PackBits). Valid old-style JPEG pages in one strip or tile, and a page of
old-style LZW, whole and with a strip halved. A small page in tiles and in sample planes, with its
pixels as Pillow draws them. Valid pictures far larger than their bytes: an 8000 x 8000 fax page
(tiffcp), white and white-and-grey JPEG 2000 pages (opj_compress) and a
white arithmetic-coded progressive JPEG (cjpeg). Needs libtiff-tools,
libopenjp2-tools, libjpeg-turbo-progs and Pillow.
"""
import os
import struct
import subprocess
import sys
import tempfile

from PIL import Image, ImageDraw

SIDE = 8000

TYPE_SIZES = {1: 1, 2: 1, 3: 2, 4: 4, 5: 8, 6: 1, 7: 1, 8: 2, 9: 4, 10: 8, 11: 4, 12: 8, 16: 8}
TYPE_CODES = {1: 'B', 2: 'B', 3: 'H', 4: 'I', 6: 'b', 7: 'B', 8: 'h', 9: 'i', 11: 'f', 12: 'd', 16: 'Q'}


def read_ifd(data):
    """The first IFD of a classic TIFF: {tag: (type, [values])}."""
    end = '<' if data[:2] == b'II' else '>'
    (first,) = struct.unpack(end + 'I', data[4:8])
    (count,) = struct.unpack(end + 'H', data[first:first + 2])
    tags = {}
    for i in range(count):
        tag, typ, n, value = struct.unpack(end + 'HHI4s', data[first + 2 + 12 * i:first + 14 + 12 * i])
        size = TYPE_SIZES[typ] * n
        raw = value[:size] if size <= 4 else data[struct.unpack(end + 'I', value)[0]:][:size]
        if typ in (5, 10):
            vals = list(struct.unpack(end + ('I' if typ == 5 else 'i') * (2 * n), raw))
        else:
            vals = list(struct.unpack(end + TYPE_CODES[typ] * n, raw))
        tags[tag] = (typ, vals)
    return tags


def strips(data, tags):
    """The strips, or the tiles, of the first IFD."""
    offsets, counts = (tags[324][1], tags[325][1]) if 324 in tags else (tags[273][1], tags[279][1])
    return [data[o:o + c] for o, c in zip(offsets, counts)]


def write_tiff(tags, strip, rows=None):
    """A little-endian TIFF of the given tags with one strip, or with the
    strips of a list, `rows` rows each (None: the page's height; 0: no
    RowsPerStrip at all); tiles where the tags have them."""
    strip_list = strip if isinstance(strip, list) else [strip]
    tags = dict(tags)
    offsets_tag, counts_tag = (324, 325) if 322 in tags else (273, 279)
    if offsets_tag == 273 and rows != 0:
        tags[278] = (4, [rows or tags[257][1][0]])
    elif rows == 0:
        tags.pop(278, None)
    tags[offsets_tag] = (4, [0] * len(strip_list))
    tags[counts_tag] = (4, [len(x) for x in strip_list])
    entries = sorted(tags.items())
    ifd_size = 2 + 12 * len(entries) + 4
    head = 8
    extra = b''
    extra_at = head + ifd_size
    fields = []
    for tag, (typ, vals) in entries:
        if typ in (5, 10):
            raw = struct.pack('<' + ('I' if typ == 5 else 'i') * len(vals), *vals)
            n = len(vals) // 2
        else:
            raw = struct.pack('<' + TYPE_CODES[typ] * len(vals), *vals)
            n = len(vals)
        fields.append([tag, typ, n, raw])
    for f in fields:
        if len(f[3]) > 4:
            if (extra_at + len(extra)) % 2:
                extra += b'\0'
            f.append(extra_at + len(extra))
            extra += f[3]
    strip_at = extra_at + len(extra)
    starts = [strip_at + sum(len(y) for y in strip_list[:i]) for i in range(len(strip_list))]
    out = b'II*\0' + struct.pack('<I', head) + struct.pack('<H', len(fields))
    for f in fields:
        tag, typ, n, raw = f[:4]
        if tag in (273, 324):
            raw = struct.pack('<%dI' % len(starts), *starts)
            if len(raw) > 4:  # laid out among the other values as zeros: put them there
                at = f[4] - extra_at
                extra = extra[:at] + raw + extra[at + len(raw):]
        if len(raw) > 4:
            out += struct.pack('<HHII', tag, typ, n, f[4])
        else:
            out += struct.pack('<HHI', tag, typ, n) + raw.ljust(4, b'\0')
    out += struct.pack('<I', 0)
    return out + extra + b''.join(strip_list)


def page_tags(photometric, bits, samples, compression, extra=None):
    tags = {256: (4, [SIDE]), 257: (4, [SIDE]), 258: (3, [bits] * samples), 259: (3, [compression]),
            262: (3, [photometric]), 277: (3, [samples]), 284: (3, [1])}
    tags.update(extra or {})
    return tags


def fax_page():
    """A white page with a black bar, 1 bit a pixel."""
    page = Image.new('1', (SIDE, SIDE), 1)
    ImageDraw.Draw(page).rectangle((1000, 2000, 2999, 2499), fill=0)
    return page


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def tool_pages(tmp):
    """Whole 8000 x 8000 pages in the codings tiffcp writes: (name, file)."""
    grey = os.path.join(tmp, 'grey.tif')
    rgb = os.path.join(tmp, 'rgb.tif')
    bilevel = os.path.join(tmp, 'bilevel.tif')
    ramp = Image.linear_gradient('L').resize((SIDE, SIDE))
    ramp.save(grey)
    Image.merge('RGB', (ramp, ramp.transpose(Image.Transpose.ROTATE_90), ramp)).save(rgb)
    fax_page().save(bilevel)
    made = []
    for name, source, coding in [('zstd', grey, 'zstd'), ('lzma', grey, 'lzma'), ('webp', rgb, 'webp'),
                                 ('jpeg', rgb, 'jpeg'), ('g3', bilevel, 'g3'), ('g4', bilevel, 'g4'),
                                 ('lerc', grey, 'lerc')]:
        target = os.path.join(tmp, name + '.tif')
        run('tiffcp', '-r', str(SIDE), '-c', coding, source, target)
        made.append((name, target))
    return made


def damaged_tiffs(tmp):
    """(name, bytes): pages whose one strip holds only its first bytes."""
    cases = []
    keep = {'zstd': 8, 'lzma': 8, 'webp': 8, 'jpeg': 4, 'g3': 4, 'g4': 4, 'lerc': 8}
    for name, path in tool_pages(tmp):
        data = open(path, 'rb').read()
        tags = read_ifd(data)
        first = strips(data, tags)[0]
        cases.append(('tiff_cut_' + name, write_tiff(tags, first[:keep[name]])))
        if name == 'jpeg':
            # Whole headers, then 16 bytes of the scan.
            sos = first.find(b'\xff\xda')
            scan = sos + 2 + struct.unpack('>H', first[sos + 2:sos + 4])[0]
            cases.append(('tiff_cut_jpeg_scan', write_tiff(tags, first[:scan + 16])))
            # The same, ended by an end-of-image marker.
            cases.append(('tiff_cut_jpeg_scan_ended', write_tiff(tags, first[:scan + 16] + b'\xff\xd9')))
    # Codings libtiff only reads, from the format: a few bytes of each.
    cases.append(('tiff_cut_next', write_tiff(page_tags(1, 2, 1, 32766), bytes([0x00, 0xFF, 0xFF, 0xFF]))))
    cases.append(('tiff_cut_thunderscan', write_tiff(page_tags(1, 4, 1, 32809), bytes([0x0F, 0x4A, 0x8A, 0xCA]))))
    # PixarLog: the start of a zlib stream of 16-bit samples.
    cases.append(('tiff_cut_pixarlog', write_tiff(page_tags(1, 8, 1, 32909), bytes([0x78, 0x9C, 0x63, 0x60]))))
    # SGILog: LogL, 16 bits a sample; a run that covers a few pixels.
    cases.append(('tiff_cut_sgilog', write_tiff(page_tags(32844, 16, 1, 34676, {339: (3, [2])}),
                                               bytes([0x82, 0x00, 0x82, 0x40]))))
    # CCITT RLE: a few runs of the first row.
    cases.append(('tiff_cut_ccitt_rle', write_tiff(page_tags(0, 1, 1, 2), bytes([0x4C, 0x01, 0x80, 0x00]))))
    # One 8000 x 8000 tile cut the same way, and three planes of 2000 x 2000
    # whose second lost all but its first bytes.
    grey = os.path.join(tmp, 'grey.tif')
    for name, args, source, cut in [('tiff_tile_cut_zstd', ['-t', '-w', str(SIDE), '-l', str(SIDE)], grey, 0),
                                    ('tiff_plane_cut_zstd', ['-p', 'separate', '-r', '2000'], None, 1)]:
        if source is None:
            source = os.path.join(tmp, 'planes.tif')
            ramp = Image.linear_gradient('L').resize((2000, 2000))
            Image.merge('RGB', (ramp, ramp.transpose(Image.Transpose.ROTATE_90), ramp)).save(source)
        target = os.path.join(tmp, name + '.tif')
        run('tiffcp', *args, '-c', 'zstd', source, target)
        data = open(target, 'rb').read()
        tags = read_ifd(data)
        parts = strips(data, tags)
        parts[cut] = parts[cut][:8]
        cases.append((name, write_tiff(tags, parts, rows=tags.get(278, (0, [0]))[1][0])))
    # Pages of many strips whose last strip lost all but its first bytes: a
    # coding that stops where its data do (Deflate) and one that fills the
    # rest of the strip (fax).
    small = Image.new('L', (256, 256), 255)
    ImageDraw.Draw(small).ellipse((20, 20, 235, 235), fill=40)
    for name, coding, page in [('deflate', 'zip', small), ('g4', 'g4', small.convert('1', dither=Image.Dither.NONE))]:
        source = os.path.join(tmp, 'small_' + name + '.tif')
        target = os.path.join(tmp, 'strips_' + name + '.tif')
        page.save(source)
        run('tiffcp', '-r', '16', '-c', coding, source, target)
        data = open(target, 'rb').read()
        tags = read_ifd(data)
        parts = strips(data, tags)
        parts[-1] = parts[-1][:3]
        cases.append(('tiff_last_strip_cut_' + name, write_tiff(tags, parts, rows=16)))
    # A fax page of 125 strips of 64 rows: the file cut halfway through its
    # last strip, and strip 31 (the black bar's first) halved in place.
    bilevel = os.path.join(tmp, 'bilevel.tif')
    target = os.path.join(tmp, 'strips_g4_8000.tif')
    run('tiffcp', '-r', '64', '-c', 'g4', bilevel, target)
    data = open(target, 'rb').read()
    tags = read_ifd(data)
    parts = strips(data, tags)
    whole = write_tiff(tags, parts, rows=64)
    cases.append(('tiff_g4_8000_file_cut_in_last_strip', whole[:len(whole) - len(parts[-1]) // 2]))
    parts[31] = parts[31][:len(parts[31]) // 2]
    cases.append(('tiff_g4_8000_strip_31_halved', write_tiff(tags, parts, rows=64)))
    return cases


def old_style_jpegs(tmp):
    """(name, bytes): valid old-style JPEG pages, a whole JPEG file in one
    strip (with RowsPerStrip and without) or in one tile, tall enough that
    their first strip is read in parts before the page."""
    page = Image.new('RGB', (1024, 1500), (255, 255, 255))
    draw = ImageDraw.Draw(page)
    for i in range(24):
        draw.rectangle((i * 40, i * 60, i * 40 + 150, i * 60 + 40), fill=(i * 10, 255 - i * 10, (i * 57) % 256))
    ppm = os.path.join(tmp, 'ojpeg.ppm')
    page.save(ppm)
    jpeg = subprocess.run(['cjpeg', '-quality', '75', '-sample', '2x2', ppm], check=True,
                          stdout=subprocess.PIPE).stdout
    base = {256: (4, [1024]), 257: (4, [1500]), 258: (3, [8, 8, 8]), 259: (3, [6]), 262: (3, [6]),
            277: (3, [3]), 284: (3, [1]), 530: (3, [2, 2])}
    out = []
    for name, extra in [('strip', {}), ('strip_no_rows', {}),
                        ('tile', {322: (4, [1024]), 323: (4, [1504])})]:
        tags = {**base, **extra}
        # JPEGInterchangeFormat and its length: the strip's own bytes.
        tags[513] = (4, [0])
        tags[514] = (4, [len(jpeg)])
        data = bytearray(write_tiff(tags, jpeg, rows=0 if name == 'strip_no_rows' else 1500))
        point_interchange_at_strip(data)
        out.append(('tiff_ojpeg_' + name, bytes(data)))
    return out


def old_style_lzw():
    """(name, bytes): a valid grey page in strips of old-style LZW (codes
    of nine bits, lowest bit first, as early writers stored them): every
    code a literal, so a strip of 200 samples never needs wider codes.
    And the page with its fourth strip halved, which the decoder only
    warns about."""
    width, height, rows = 40, 33, 5
    pixels = bytes((x * 29 + y * 71 + (x * y) % 13) & 255 for y in range(height) for x in range(width))
    parts = []
    for top in range(0, height, rows):
        acc = bits = 0
        strip = bytearray()
        for code in [256] + list(pixels[top * width:(top + rows) * width]) + [257]:
            acc |= code << bits
            bits += 9
            while bits >= 8:
                strip.append(acc & 255)
                acc >>= 8
                bits -= 8
        if bits:
            strip.append(acc & 255)
        parts.append(bytes(strip))
    tags = {256: (4, [width]), 257: (4, [height]), 258: (3, [8]), 259: (3, [5]), 262: (3, [1]),
            277: (3, [1]), 284: (3, [1])}
    halved = parts[:3] + [parts[3][:len(parts[3]) // 2]] + parts[4:]
    return [('tiff_old_style_lzw', write_tiff(tags, parts, rows=rows)),
            ('tiff_damaged_old_style_lzw', write_tiff(tags, halved, rows=rows))]


def point_interchange_at_strip(data):
    """Sets JPEGInterchangeFormat (513) to the first strip's or tile's offset."""
    (count,) = struct.unpack('<H', data[8:10])
    entries = {}
    for i in range(count):
        at = 10 + 12 * i
        tag, typ, n = struct.unpack('<HHI', data[at:at + 8])
        entries[tag] = at + 8
    offset = data[entries.get(273, entries.get(324)):][:4]
    data[entries[513]:entries[513] + 4] = offset


def cut_scan(strip, keep):
    """A JPEG strip whose scan keeps `keep` of its bytes, then ends with an
    end-of-image marker, as a writer that lost the rest would end it."""
    sos = strip.rfind(b'\xff\xda')
    scan = sos + 2 + struct.unpack('>H', strip[sos + 2:sos + 4])[0]
    return strip[:scan + int((len(strip) - scan) * keep)] + b'\xff\xd9'


def strips_damaged(tmp):
    """(name, bytes): small pages whose last strip or tile (or first, with
    one) is damaged the way a decoder only warns about: JPEG data cut
    short, a fax page cut short or ended in garbage, PackBits runs that
    overrun their row. Written by tiffcp and damaged in place."""
    page = Image.new('RGB', (128, 96), (255, 255, 255))
    draw = ImageDraw.Draw(page)
    for i in range(12):
        draw.rectangle((i * 9, i * 7, i * 9 + 30, i * 7 + 20), fill=(i * 20, 255 - i * 20, (i * 57) % 256))
    sources = {}
    for mode in ('RGB', 'L', 'CMYK', '1'):
        sources[mode] = os.path.join(tmp, 'page_%s.tif' % mode)
        (page if mode == 'RGB' else page.convert(mode)).save(sources[mode])
    cut = lambda keep: lambda s: cut_scan(s, keep)
    cases = []
    for name, mode, args, damage in [
            ('jpeg_strip', 'RGB', ['-c', 'jpeg', '-r', '96'], cut(0.5)),
            ('jpeg_strips16', 'RGB', ['-c', 'jpeg', '-r', '16'], cut(0.3)),
            ('jpeg_tiles', 'RGB', ['-c', 'jpeg', '-t', '-w', '32', '-l', '32'], cut(0.3)),
            ('jpeg_rgb_strip', 'RGB', ['-c', 'jpeg:r', '-r', '96'], cut(0.5)),
            ('jpeg_grey_strip', 'L', ['-c', 'jpeg', '-r', '96'], cut(0.5)),
            ('jpeg_grey_planes', 'L', ['-c', 'jpeg', '-p', 'separate', '-r', '32'], cut(0.3)),
            ('jpeg_cmyk_strip', 'CMYK', ['-c', 'jpeg', '-r', '96'], cut(0.5)),
            ('jpeg_cmyk_planes', 'CMYK', ['-c', 'jpeg', '-p', 'separate', '-r', '32'], cut(0.3)),
            ('g3_tiles_cut', '1', ['-c', 'g3', '-t', '-w', '64', '-l', '64'], lambda s: s[:len(s) // 3]),
            # A horizontal-mode row: white 128, black 2, two pixels too long.
            ('g4_row_strips_too_long', '1', ['-c', 'g4', '-r', '1'], lambda s: b'\x32\x35\xc0\x00'),
            # One literal byte, then runs of 128 bytes: the last one runs
            # past the strip's 16 rows of 128.
            ('packbits_overrun', 'L', ['-c', 'packbits', '-r', '16'], lambda s: b'\x00\x10' + b'\x81\x40' * 16)]:
        target = os.path.join(tmp, name + '.tif')
        run('tiffcp', *args, sources[mode], target)
        data = open(target, 'rb').read()
        tags = read_ifd(data)
        parts = strips(data, tags)
        parts[-1] = damage(parts[-1])
        cases.append(('tiff_damaged_' + name, write_tiff(tags, parts, rows=tags.get(278, (0, [0]))[1][0])))
    # Two pages whose first (the one that is read) has its scan ended
    # halfway, in place.
    both = os.path.join(tmp, 'two.tif')
    run('tiffcp', '-c', 'jpeg', '-r', '96', sources['RGB'], sources['L'], both)
    data = bytearray(open(both, 'rb').read())
    tags = read_ifd(bytes(data))
    offset, count = tags[273][1][0], tags[279][1][0]
    ended = cut_scan(bytes(data[offset:offset + count]), 0.5)
    data[offset:offset + len(ended)] = ended
    cases.append(('tiff_damaged_jpeg_two_pages', bytes(data)))
    return cases


def layouts():
    """A small page in tiles and in planes, and its pixels as Pillow draws
    them (tiff_layouts.rgb)."""
    page = Image.new('RGB', (96, 64), (255, 255, 255))
    draw = ImageDraw.Draw(page)
    for i in range(12):
        draw.rectangle((i * 7, i * 4, i * 7 + 20, i * 4 + 11), fill=(i * 20, 255 - i * 20, (i * 57) % 256))
    out = [('tiff_layouts.rgb', page.tobytes())]
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, 'page.tif')
        page.save(source)
        for name, args in [('tiff_tiles_zstd', ['-t', '-w', '32', '-l', '16', '-c', 'zstd']),
                           ('tiff_planes_lzw', ['-p', 'separate', '-r', '16', '-c', 'lzw']),
                           ('tiff_tiled_planes_deflate', ['-t', '-p', 'separate', '-w', '32', '-l', '32', '-c', 'zip'])]:
            target = os.path.join(tmp, name + '.tif')
            run('tiffcp', *args, source, target)
            out.append((name, open(target, 'rb').read()))
    return out


def valid_pictures(tmp):
    """(name, bytes) of valid pictures much larger than their files."""
    out = []
    fax = os.path.join(tmp, 'fax.tif')
    bilevel = os.path.join(tmp, 'bilevel.tif')
    fax_page().save(bilevel)
    run('tiffcp', '-r', str(SIDE), '-c', 'g4', bilevel, fax)
    out.append(('tiff_fax_8000', open(fax, 'rb').read()))
    half_grey = Image.new('RGB', (4000, 3000), (255, 255, 255))
    half_grey.paste((128, 128, 128), (2000, 0, 4000, 3000))
    for name, page, ext in [('jp2_white_2000', Image.new('RGB', (2000, 2000), (255, 255, 255)), 'jp2'),
                            ('jp2_white_4000x3000', Image.new('RGB', (4000, 3000), (255, 255, 255)), 'jp2'),
                            ('j2k_white_grey_4000x3000', half_grey, 'j2k')]:
        ppm = os.path.join(tmp, name + '.ppm')
        page.save(ppm)
        target = os.path.join(tmp, name + '.' + ext)
        run('opj_compress', '-i', ppm, '-o', target)
        out.append((name, open(target, 'rb').read()))
    ppm = os.path.join(tmp, 'white.ppm')
    Image.new('RGB', (4000, 4000), (255, 255, 255)).save(ppm)
    jpeg = subprocess.run(['cjpeg', '-arithmetic', '-progressive', '-quality', '50', ppm], check=True,
                          stdout=subprocess.PIPE).stdout
    out.append(('jpeg_arith_progressive_white_4000', jpeg))
    return out


def main(outdir):
    os.makedirs(outdir, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        for name, data in (damaged_tiffs(tmp) + strips_damaged(tmp) + old_style_jpegs(tmp) + old_style_lzw() + valid_pictures(tmp) +
                           layouts()):
            with open(os.path.join(outdir, name), 'wb') as f:
                f.write(data)


if __name__ == '__main__':
    main(sys.argv[1])
