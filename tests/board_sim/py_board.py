#!/usr/bin/python3
"""A second simulated board, written on its own: it opens a pseudo-terminal,
prints the path of its terminal side on the first line of stdout and then
answers the serial and network queries on it until stdin closes.

Usage: py_board.py [--version V] [--model M] [--fault F] [--fault-query Q]...
                   [--store FILE]
       py_board.py --crc HEX     prints the CRC-16/XMODEM of the bytes

It also takes serial block downloads (header, data frames, status and
missing-block queries, end frame) and the network transfer frames (begin,
blocks, checks, end); a download the end confirms is written to --store.
"""
import argparse
import binascii
import os
import select
import struct
import sys
import tty

assert binascii.crc_hqx(b"123456789", 0) == 0x31C3


def net_sum(data):
    total = sum(data)
    n = len(data) & 0xFFFF
    return (total // n + total % n) & 0xFF


def device_bytes(a):
    return struct.pack("<6I2h4B", 240115, 250301, 8 << 20, 4 << 20, 1234567890,
                       a.model, 210, a.version, 20, 12, a.caps, 0x5A)


def settings_bytes(a):
    b = bytearray((0x40 + i * 3 + (a.version & 0x0F)) & 0xFF for i in range(116))
    b[20:36] = b"sim4321".ljust(16, b"\0")
    b[89] = 5
    b[109] = 1
    b[110] = 7
    return bytes(b)


def settings_length(a):
    if 0xDC00 <= a.model <= 0xDCFF:
        return 116
    v = a.version
    return 36 if v <= 128 else 40 if v <= 170 else 76 if v <= 182 else 116


def special_bytes(a):
    return (struct.pack("<4HB", 5, 12, 4, 48, 1) + bytes(range(0xA0, 0xA5)) +
            struct.pack("<h", 3) + bytes(0xB0 + i + (a.version & 1) for i in range(16)))


def font_bytes():
    return struct.pack("<4I", 0x0103, 11, 22, 33)


def noaccident_bytes():
    return struct.pack("<12I", 240000, 0, 1200, 0, 24, 0, 251231, 250101, 1, 250315, 0, 0)


def department_bytes():
    out = b""
    for i in range(20):
        name = b"X" * 32 if i == 3 else ("dept%d" % i).encode().ljust(32, b"\0")
        out += name + struct.pack("<8I", *[i * 100 + k for k in range(8)])
    return out


def crc16(data):
    return binascii.crc_hqx(data, 0)


class Download:
    def __init__(self, size, bs, network, width=2):
        self.size = size
        self.bs = bs
        self.network = network
        self.width = width
        self.blocks = (size + bs - 1) // bs
        self.data = bytearray(size)
        self.held = [False] * self.blocks

    def put(self, block, payload):
        start = block * self.bs
        n = min(self.bs, self.size - start)
        self.data[start:start + n] = payload[:n]
        self.held[block] = True

    def block_crc(self, block):
        start = block * self.bs
        return crc16(bytes(self.data[start:start + min(self.bs, self.size - start)]))


class Board:
    def __init__(self, fd, a):
        self.fd = fd
        self.a = a
        self.inbuf = b""
        self.closed = False
        self.dl = None

    def store(self):
        if self.a.store:
            tmp = self.a.store + ".part"
            with open(tmp, "wb") as f:
                f.write(bytes(self.dl.data))
            os.replace(tmp, self.a.store)

    def download_frame(self, b):
        """A serial download frame at the start of b: bytes used, 0 when incomplete."""
        dl = self.dl
        if b[1] == 0x28 and b[2] == 0xEB:
            if len(b) < 13:
                return 0
            size, bs, one, crc = struct.unpack_from("<IHHH", b, 3)
            if crc == crc16(b[3:11]) and bs > 0:
                self.dl = Download(size, bs, False)
                self.send(b"\x16\x57\xEB\x28\xEB")
            return 13
        if dl is None or dl.network:
            return -1
        if b[1] == 0x58 and b[2] == 0xEB:
            if len(b) < 5:
                return 0
            block = struct.unpack_from("<H", b, 3)[0]
            held = block < dl.blocks and dl.held[block]
            self.send(bytes([0x16, ord("W") if held else ord("Y"), 0xEB, 0, 0]))
            return 5
        if b[1] == 0x92 and b[2] == 0xEC:
            missing = [i for i in range(dl.blocks) if not dl.held[i]]
            self.send(b"\x16\x93\xEC" + struct.pack("<H%dH" % len(missing), len(missing), *missing))
            return 3
        if b[1] == 0xA8 and b[2] == 0xEC:
            ok = all(dl.held)
            self.send(bytes([0x16, ord("W") if ok else ord("T"), 0xEB, 0xA8, 0xEC]))
            if ok:
                self.store()
            self.dl = None
            return 3
        need = 3 + dl.bs + 2
        if len(b) < need:
            return 0
        block = struct.unpack_from("<H", b, 1)[0]
        payload = b[3:3 + dl.bs]
        if struct.unpack_from("<H", b, 3 + dl.bs)[0] == crc16(payload) and block < dl.blocks:
            dl.put(block, payload)
        return need

    def net_frame(self, b):
        """A network transfer frame at the start of b: bytes used, 0 when incomplete."""
        kind = b[1]
        if kind == 0x18:
            if len(b) < 9:
                return 0
            size, bs = struct.unpack_from("<IH", b, 2)
            if b[8] != net_sum(b[:8]) or bs == 0:
                self.send(b"\x15")
                return 9
            width = 4 if self.a.version > 387 or size // bs >= 65536 else 2
            self.dl = Download(size, bs, True, width)
            self.send(b"\x06")
            return 9
        dl = self.dl
        if kind in (0x1D, 0x1F):
            if len(b) < 4:
                return 0
            if kind == 0x1D and dl is not None and dl.network:
                ok = b[2] == 1 and all(dl.held)
                if b[2] == 1 and ok:
                    self.store()
                self.dl = None
                self.send(b"\x06" if ok or b[2] == 0 else b"\x15")
            else:
                self.send(b"\x06")
            return 4
        if dl is None or not dl.network:
            return 2
        w = dl.width
        if len(b) < 2 + w:
            return 0
        block = int.from_bytes(b[2:2 + w], "little")
        if kind == 0x1C:
            if block < dl.blocks and dl.held[block]:
                reply = bytes([0x02]) + block.to_bytes(w, "little") + struct.pack("<H", dl.block_crc(block))
            else:
                reply = bytes([0x02]) + ((~block) & ((1 << (8 * w)) - 1)).to_bytes(w, "little") + b"\0\0"
            self.send(reply)
            return 2 + w
        if kind == 0x19:
            if block >= dl.blocks:
                return 2 + w
            n = min(dl.bs, dl.size - block * dl.bs)
            if len(b) < 2 + w + n:
                return 0
            dl.put(block, b[2 + w:2 + w + n])
            self.send(b"\x06")
            return 2 + w + n
        return 2

    def faulty(self, q):
        return self.a.fault != "none" and (not self.a.fault_query or q in self.a.fault_query)

    def send(self, data):
        while data:
            n = os.write(self.fd, data)
            data = data[n:]

    def reply(self, q, data):
        if not self.faulty(q):
            self.send(data)
            return
        f = self.a.fault
        if f == "silence":
            return
        if f == "truncate":
            self.send(data[:len(data) // 2])
        elif f == "garbage":
            self.send(b"\x00\x41\xEC\x7F\x57" + data)
        elif f == "trailer":
            self.send(data[:-1] + bytes([data[-1] ^ 1]))
        elif f == "head":
            self.send(data[:1] + bytes([data[1] ^ 1]) + data[2:])
        elif f == "checksum":
            self.send(data[:-1] + bytes([(data[-1] + 1) & 0xFF]))
        elif f == "close":
            self.send(data[:len(data) // 2])
            os.close(self.fd)
            self.closed = True
        else:
            self.send(data)

    def serial(self, q):
        a = self.a
        bad_len = self.faulty(q) and a.fault == "length"

        def frame(p):
            return bytes([0x16, q, 0x7F]) + p + b"\x57\xEB"

        if q == 0x3F:
            self.reply(q, b"\x16\x3F\x7F\x57\xEB")
        elif q == 0:
            n = settings_length(a) - (4 if bad_len else 0)
            self.reply(q, frame(settings_bytes(a)[:n]))
        elif q == 1:
            self.reply(q, frame(device_bytes(a)))
        elif q == 2:
            self.reply(q, b"\x16\x02\x7F\x57\xEB")
        elif q == 3:
            self.reply(q, frame(font_bytes()))
        elif q == 4:
            self.reply(q, frame(noaccident_bytes()))
        elif q == 5:
            files = [1, 2, 7]
            data = struct.pack("<3Ih", 4096, 1000, 0x33, 3000 if bad_len else len(files))
            data += struct.pack("<%dH" % len(files), *files) + b"\x57\xEB"
            self.reply(q, bytes([0x16, 0x05, 0x7F, 2, 0, 0]) + struct.pack("<H", len(data)) + data)
        elif q == 6:
            self.reply(q, bytes([0x16, 0x06, 0x7F, 3, 0, 0, 0x57, 0xEB]))
        elif q == 8:
            s = special_bytes(a)
            self.reply(q, frame(s if a.version >= 357 else s[:16]))
        elif q == 9:
            self.reply(q, frame(department_bytes()))

    def net(self, q):
        a = self.a
        qid = 0x100 + q
        bad_len = self.faulty(qid) and a.fault == "length"

        def frame(p):
            total = 1 if bad_len else 4 + len(p) + 1
            body = bytes([0x02]) + struct.pack("<H", total) + b"\x99" + p
            return body + bytes([net_sum(body)])

        if q in (0x3F, 2):
            self.reply(qid, b"\x06")
        elif q == 0:
            self.reply(qid, frame(settings_bytes(a)))
        elif q == 1:
            self.reply(qid, frame(device_bytes(a)))
        elif q == 3:
            self.reply(qid, frame(font_bytes()))
        elif q == 4:
            self.reply(qid, frame(noaccident_bytes()))
        elif q == 8:
            self.reply(qid, frame(special_bytes(a)))

    def feed(self, data):
        self.inbuf += data
        while self.inbuf and not self.closed:
            b = self.inbuf
            if b[0] == 0x16:
                if len(b) < 3:
                    return
                used = self.download_frame(b)
                if used == 0:
                    return
                if used > 0:
                    self.inbuf = b[used:]
                    continue
                if b[2] == 0xEC:
                    self.serial(b[1])
                self.inbuf = b[3:]
            elif b[0] == 0x02 and len(b) >= 2 and b[1] in (0x18, 0x19, 0x1C, 0x1D, 0x1F):
                used = self.net_frame(b)
                if used == 0:
                    return
                self.inbuf = b[used:]
            elif b[0] == 0x02:
                if len(b) < 2:
                    return
                if b[1] == 0x3F:
                    self.inbuf = b[2:]
                    self.net(0x3F)
                elif b[1] == 0x15:
                    if len(b) < 3:
                        return
                    self.inbuf = b[3:]
                    self.net(b[2])
                elif b[1] == 0x17:
                    if len(b) < 4:
                        return
                    n = struct.unpack_from("<H", b, 2)[0]
                    if len(b) < 5 + n:
                        return
                    good = b[4 + n] == net_sum(b[:4 + n])
                    self.inbuf = b[5 + n:]
                    self.send(b"\x06" if good else b"\x15")
                else:
                    self.inbuf = b[1:]
            else:
                self.inbuf = b[1:]


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--version", type=int, default=400)
    p.add_argument("--model", type=lambda s: int(s, 0), default=0xB000)
    p.add_argument("--caps", type=lambda s: int(s, 0), default=0x13)
    p.add_argument("--fault", default="none")
    p.add_argument("--fault-query", type=lambda s: int(s, 0), action="append", default=[])
    p.add_argument("--crc")
    p.add_argument("--store")
    a = p.parse_args()
    if a.crc is not None:
        print("%04X" % binascii.crc_hqx(bytes.fromhex(a.crc), 0))
        return 0
    master, slave = os.openpty()
    tty.setraw(slave)
    print(os.ttyname(slave), flush=True)
    board = Board(master, a)
    while True:
        if board.closed:
            # Stay alive (holding the terminal side) until told to stop.
            sys.stdin.read()
            return 0
        r, _, _ = select.select([master, sys.stdin], [], [], 1.0)
        if sys.stdin in r:
            if not os.read(sys.stdin.fileno(), 1024):
                return 0
        if master in r:
            try:
                data = os.read(master, 4096)
            except OSError:
                continue
            board.feed(data)


if __name__ == "__main__":
    sys.exit(main())
