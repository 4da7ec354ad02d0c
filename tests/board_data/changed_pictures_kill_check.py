#!/usr/bin/python3
"""Whatever ends an item-file compile whose pictures changed, every file
that "index.dat" names is whole at every moment: its old ".knt" and ".kzp",
or its new ones, never a missing or half one. And nothing is left where a
board or a later run could trip on it: no staging folder in the board
folder, no half container beside the output.

  changed_pictures_kill_check.py ORVIX_COMPILE ZALP HOLDING_COMPRESSOR ORX_PEER WORK_DIR

A first compile puts six pictures into the board folder and writes
"index.dat". Then every picture changes, and the next compile is ended at
a known moment: the holding compressor (run as the compressor; it runs
zalp) holds at its first or a later pack, before zalp runs or once zalp's
container has taken its name, and the check sends SIGTERM (as a log-out
does) or SIGKILL to orvix-compile there; or the compressor fails at one of
its packs. After each, every entry of "index.dat" is checked by reading
its files from the format alone, and a plain compile afterwards mends the
board folder whole.
"""
import importlib.util
import os
import shutil
import signal
import struct
import subprocess
import sys
import time
import zlib

PICTURES = 6


def load_peer(path):
    spec = importlib.util.spec_from_file_location("orx_peer", path)
    mod = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(mod)
    return mod


def write_pictures(folder, seed, stamp):
    """Six 64 x 32 pictures of their own pixels, all stamped `stamp`."""
    from PIL import Image
    os.makedirs(folder, exist_ok=True)
    for i in range(PICTURES):
        img = Image.new("RGB", (64, 32))
        img.putdata([((x * 7 + seed * 31 + i) & 255, (y * 13 + seed) & 255, (x * y + i * seed) & 255)
                     for y in range(32) for x in range(64)])
        path = os.path.join(folder, "p%d.bmp" % i)
        img.save(path, "BMP")
        os.utime(path, (stamp, stamp))


def scenario(peer, pics, out):
    """A version-140 scenario of six picture items, each naming its file
    (nothing embedded: the originals are used)."""
    items = [struct.pack("<HH", 1, 1) + peer.record(1, os.path.join(pics, "p%d.bmp" % i).encode(),
                                                    b"p%d.bmp" % i, i) for i in range(PICTURES)]
    body = struct.pack("<HHI", 100, len(items), 8) + b"".join(items)
    pad = (-(16 + len(body))) & 15
    resh = 16 + len(body) + pad
    data = (struct.pack("<HHIII", 0x4D4B, 140, 0, 64 | 32 << 16, 32 | 16 << 16) + body + bytes(pad)
            + struct.pack("<4sIII", b"RESH", resh, PICTURES, 0) + bytes(4 * PICTURES))
    data += bytes((-len(data)) & 15)
    with open(out, "wb") as f:
        f.write(data[:4] + struct.pack("<I", len(data)) + data[8:])


def named(index_path):
    """(number, packed size) of every file "index.dat" names."""
    entries, number = [], None
    with open(index_path, "rb") as f:
        for line in f.read().decode("latin-1").splitlines():
            key, _, value = line.strip().partition("=")
            if key == "Type":
                number = int(value)
            elif key == "Ksize" and number is not None:
                entries.append((number, int(value)))
                number = None
    return entries


def unpack(data):
    """The bytes a packed file holds, or None when it is no whole container."""
    if len(data) < 16 or data[0] != 0x1F or data[1] != 0xAB or data[2] != 8:
        return None
    size = struct.unpack_from("<I", data, 8)[0]
    at = 12
    if data[3] & 0x08:
        end = data.find(b"\0", at)
        if end < 0:
            return None
        at = end + 1
    d = zlib.decompressobj(-15)
    try:
        out = d.decompress(data[at:])
    except zlib.error:
        return None
    if not d.eof or len(d.unused_data) != 4 or len(out) != size:
        return None
    return out if struct.unpack("<I", d.unused_data)[0] == zlib.crc32(out) else None


def whole(board, number, packed_size):
    """Why the files of an entry are not whole; "" when they are."""
    knt_path, kzp_path = (os.path.join(board, "%d.%s" % (number, ext)) for ext in ("knt", "kzp"))
    if not os.path.exists(knt_path) or not os.path.exists(kzp_path):
        return "%d: a file is missing" % number
    with open(knt_path, "rb") as f:
        knt = f.read()
    with open(kzp_path, "rb") as f:
        kzp = f.read()
    if len(knt) < 36:
        return "%d.knt: cut short" % number
    magic, tag, length, _, crc = struct.unpack_from("<HHIII", knt, 0)
    if magic != 475 or tag != number + 1000 or length != len(knt) or crc != zlib.crc32(knt[16:]):
        return "%d.knt: not a whole item board file" % number
    if unpack(kzp) != knt:
        return "%d.kzp: not a whole container of %d.knt" % (number, number)
    if len(kzp) != packed_size:
        return "%d.kzp: %d bytes, the index says %d" % (number, len(kzp), packed_size)
    return ""


def main(tool, zalp, holding, peer_path, work):
    peer = load_peer(peer_path)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    # The program's data folder of this check (its record of the numbers
    # being replaced, its run folders), not the user's.
    os.environ["XDG_DATA_HOME"] = os.path.join(work, "data")
    pics, mach = os.path.join(work, "pics"), os.path.join(work, "Mach")
    board = os.path.join(mach, "1")
    show, out = os.path.join(work, "show.orx"), os.path.join(work, "c.bin")
    held = os.path.join(work, "held")
    scenario(peer, pics, show)
    base = ["--format", "16", "--out", out, "--mach", mach, "--machine", "1", "--storage", "2", "--text-boxes"]
    fails = []

    def check(name):
        index = os.path.join(board, "index.dat")
        entries = named(index)
        if len(entries) != PICTURES:
            fails.append("%s: index.dat names %d files, not %d" % (name, len(entries), PICTURES))
        for number, size in entries:
            why = whole(board, number, size)
            if why:
                fails.append("%s: %s" % (name, why))
        for f in os.listdir(board):
            if f.startswith(".staging-") or ".zalp-" in f:
                fails.append("%s: %s left in the board folder" % (name, f))
        if os.path.exists(out + ".part"):
            fails.append("%s: %s left beside the output" % (name, os.path.basename(out) + ".part"))

    def plain(name):
        r = subprocess.run([tool, show] + base + ["--compressor", zalp], capture_output=True, text=True)
        if r.returncode != 0:
            fails.append("%s: exit %d: %s" % (name, r.returncode, r.stdout + r.stderr))
        check(name)

    write_pictures(pics, 1, 1700000000)
    plain("first compile")
    first = os.path.join(work, "first")
    shutil.copytree(mach, first)

    cases = [
        ("TERM at the first pack, before zalp", "before", 0, signal.SIGTERM),
        ("TERM at the third pack, before zalp", "before", 2, signal.SIGTERM),
        ("TERM at the first pack, after zalp's rename", "after", 0, signal.SIGTERM),
        ("TERM at the last pack, after zalp's rename", "after", PICTURES - 1, signal.SIGTERM),
        ("KILL at the second pack, after zalp's rename", "after", 1, signal.SIGKILL),
        ("the first pack fails", "fail", 0, None),
        ("the fourth pack fails", "fail", 3, None),
    ]
    for k, (name, when, at, sig) in enumerate(cases):
        shutil.rmtree(mach)
        shutil.copytree(first, mach)
        for f in (held, held + ".count"):
            if os.path.exists(f):
                os.remove(f)
        write_pictures(pics, k + 2, 1700000000 + 100 * (k + 1))
        env = dict(os.environ, HOLDING_COMPRESSOR_ZALP=zalp, HOLDING_COMPRESSOR_FILE=held,
                   HOLDING_COMPRESSOR_AT=str(at), HOLDING_COMPRESSOR_WHEN=when)
        run = subprocess.Popen([tool, show] + base + ["--compressor", holding], env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if sig is not None:
            # The compressor says it holds; a generous deadline, never a
            # measure of the outcome.
            deadline = time.monotonic() + 300
            pid = ""
            while time.monotonic() < deadline and run.poll() is None:
                if os.path.exists(held):
                    with open(held) as f:
                        pid = f.read()
                    if pid.endswith("\n"):
                        break
                time.sleep(0.01)
            if not pid.endswith("\n"):
                fails.append("%s: the compressor never held (%s)" % (name, run.communicate()[0]))
                continue
            run.send_signal(sig)
        said = run.communicate(timeout=600)[0].decode(errors="replace")
        want = -sig if sig is not None else 1
        if run.returncode != want:
            fails.append("%s: exit %d, not %d: %s" % (name, run.returncode, want, said))
        if sig == signal.SIGKILL:
            # Nothing passes a KILL on: the held compressor goes too.
            try:
                os.kill(int(pid), signal.SIGKILL)
            except ProcessLookupError:
                pass
            # Killed outright, it may leave its staging folder and half a
            # container: only the files the index names are held to.
            index_ok = [whole(board, n, s) for n, s in named(os.path.join(board, "index.dat"))]
            fails.extend("%s: %s" % (name, why) for why in index_ok if why)
        else:
            check(name)
        # The next plain compile clears what was left and mends the rest.
        plain(name + ", then a plain compile")
    for f in fails:
        print(f)
    if not fails:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if fails else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:6]))
