#!/usr/bin/python3
"""Decoder of the item-file frame encodings 41-43, written from their
description alone (not from the encoder's code).

  frame_decoder.py check FILE
      FILE holds encoded frames with the encoder's reconstruction after each
      (see read_cases); every frame is decoded from the one before it and
      its reconstruction compared. Prints "ok N" (frames) or the first
      difference, exit status 1.

Mode 41: format 32 only, the three channel bytes of a pixel hold 4-bit codes.
Mode 42: rows of (3w+1)//2 bytes of codes, high nibble first, each row from
a fresh byte. Mode 43: mode 42's bytes packed by LZW in a block with a
16-byte head ("KL", version 1, code bits, total, input and payload lengths).
A code is an index into a step table; a channel's value is its value in the
previous frame of the part plus the step, modulo 2^bits (32 or 64).
"""
import struct
import sys

STEPS5 = [0, 1, 2, 3, 5, 7, 9, 12, 16, 20, 23, 25, 27, 29, 30, 31]
STEPS6 = [0, 1, 2, 4, 6, 11, 17, 24, 32, 40, 47, 53, 58, 60, 62, 63]


class DecodeError(Exception):
    pass


def channels(fmt):
    """(step table, modulus) of the three channels in coding order."""
    if fmt == 16:
        return [(STEPS5, 32), (STEPS6, 64), (STEPS5, 32)]
    if fmt == 32:
        return [(STEPS6, 64)] * 3
    raise DecodeError("format %d has no encoding" % fmt)


def lzw_unpack(block):
    if len(block) < 16:
        raise DecodeError("LZW block shorter than its head")
    magic, version, bits, total, inlen, payload = struct.unpack_from("<2sBBIII", block, 0)
    if magic != b"KL" or version != 1:
        raise DecodeError("LZW head %r version %d" % (magic, version))
    if not 9 <= bits <= 14:
        raise DecodeError("LZW code bits %d" % bits)
    if total > len(block) or payload != total - 16:
        raise DecodeError("LZW lengths %d/%d of %d bytes" % (total, payload, len(block)))
    end_code = (1 << bits) - 1
    last_code = (1 << bits) - 2
    data = block[16:total]
    table = {c: bytes([c]) for c in range(256)}
    nxt = 256
    out = bytearray()
    prev = None
    acc = 0
    have = 0
    pos = 0
    while True:
        while have < bits:
            if pos >= len(data):
                raise DecodeError("LZW codes end without the end code")
            acc = (acc << 8) | data[pos]
            pos += 1
            have += 8
        have -= bits
        code = (acc >> have) & end_code
        acc &= (1 << have) - 1
        if code == end_code:
            break
        if prev is None:
            if code > 255:
                raise DecodeError("first LZW code %d is not a byte" % code)
            entry = table[code]
        elif code in table:
            entry = table[code]
        elif code == nxt and nxt <= last_code:
            entry = table[prev] + table[prev][:1]
        else:
            raise DecodeError("LZW code %d before it was made" % code)
        if prev is not None and nxt <= last_code:
            table[nxt] = table[prev] + entry[:1]
            nxt += 1
        out += entry
        prev = code
    if len(out) != inlen:
        raise DecodeError("LZW gave %d bytes, head says %d" % (len(out), inlen))
    return bytes(out)


def packed_codes(data, w, h):
    """The codes of every pixel (three each) from mode-42 rows."""
    row_bytes = (3 * w + 1) // 2
    if len(data) < row_bytes * h:
        raise DecodeError("%d bytes of codes for %d rows of %d" % (len(data), h, row_bytes))
    codes = []
    for y in range(h):
        row = data[y * row_bytes:(y + 1) * row_bytes]
        for k in range(3 * w):
            b = row[k // 2]
            codes.append(b >> 4 if k % 2 == 0 else b & 15)
        if (3 * w) % 2 == 1 and row[-1] & 15:
            raise DecodeError("row %d ends with a non-zero nibble" % y)
    return codes


def decode_frame(mode, data, recon, w, h, fmt):
    """Moves `recon` (a list of w*h*3 channel values) on by one frame."""
    chans = channels(fmt)
    if mode == 41:
        if fmt != 32:
            raise DecodeError("mode 41 in format %d" % fmt)
        if len(data) < w * h * 4:
            raise DecodeError("mode-41 frame of %d bytes" % len(data))
        codes = []
        for p in range(w * h):
            codes.extend(data[p * 4:p * 4 + 3])
        if max(codes, default=0) > 15:
            raise DecodeError("mode-41 code above 15")
    elif mode == 42:
        codes = packed_codes(data, w, h)
    elif mode == 43:
        codes = packed_codes(lzw_unpack(data), w, h)
    else:
        raise DecodeError("mode %d" % mode)
    for i, code in enumerate(codes):
        steps, modulus = chans[i % 3]
        recon[i] = (recon[i] + steps[code]) % modulus
    return recon


def read_cases(blob):
    """'DPCT', mode, format, width, height, frames; then per frame a u32
    length, the encoded data and the encoder's reconstruction (4 bytes a
    pixel, channels in coding order)."""
    magic, mode, fmt, w, h, n = struct.unpack_from("<4sBBHHH", blob, 0)
    if magic != b"DPCT":
        raise DecodeError("not a case file")
    pos = 12
    frames = []
    for _ in range(n):
        (length,) = struct.unpack_from("<I", blob, pos)
        pos += 4
        data = blob[pos:pos + length]
        pos += length
        rec = blob[pos:pos + w * h * 4]
        pos += w * h * 4
        frames.append((data, rec))
    return mode, fmt, w, h, frames


def check(path):
    mode, fmt, w, h, frames = read_cases(open(path, "rb").read())
    recon = [0] * (w * h * 3)
    for f, (data, expected) in enumerate(frames):
        decode_frame(mode, data, recon, w, h, fmt)
        for p in range(w * h):
            for c in range(3):
                if recon[p * 3 + c] != expected[p * 4 + c]:
                    print("frame %d pixel %d channel %d: decoded %d, encoder %d" %
                          (f, p, c, recon[p * 3 + c], expected[p * 4 + c]))
                    return 1
    print("ok %d" % len(frames))
    return 0


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "check":
        try:
            sys.exit(check(sys.argv[2]))
        except (DecodeError, struct.error) as e:
            print("error: %s" % e)
            sys.exit(1)
    print(__doc__)
    sys.exit(2)
