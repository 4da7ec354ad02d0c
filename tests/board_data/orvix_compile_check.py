#!/usr/bin/python3
"""End-to-end check of the orvix-compile harness: a scenario file in, board
data out, read back by the independent walker.

  orvix_compile_check.py ORVIX_COMPILE ORX_PEER WORK_DIR

1. A scenario whose embedded animation and movie are not valid must fail to
   compile, naming what failed, and leave no half container.
2. A scenario of a picture, a text, a wait, a tab and two schedules compiles
   for every format; the container, its packed form and its chunks pass the
   walker.
3. The same scenario written onto a FAT32 image file as an SD card: read
   back with mtools, the card passes the walker and fsck.fat finds nothing.
4. Formatting an image: a declined question leaves it as it was; an image
   too small for the card files fails with the failure text.
5. Hostile inputs: a sparse 3 GB file starting "KM", and a good scenario
   padded to 3 GB whose length word says so, are refused with little
   memory, a pipe and a device are refused at once with the same text, a
   block size of 0 says why; without --temp a run uses a private folder of
   its own, and a link planted at the shared folder's old name changes
   nothing.
6. Refusals: a movie over 4 GB of board data, an item of an unknown type,
   an item count larger than the items: the last line names the item and
   why.
"""
import importlib.util
import os
import shutil
import struct
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
WALKER = os.path.join(HERE, "walk_board_data.py")


def load_peer(path):
    spec = importlib.util.spec_from_file_location("orx_peer", path)
    mod = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(mod)
    return mod


def run(args):
    return subprocess.run(args, capture_output=True, text=True)


def run_measured(args, env=None, limit=60):
    """Runs args; returns (status, stderr, peak memory in KiB). A run that
    is still going after `limit` seconds is killed and gives status None."""
    err_path = os.path.join(os.path.dirname(args[1]), "measured.err")
    with open(err_path, "wb") as err:
        p = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=err, env=env)
    deadline = time.monotonic() + limit
    while True:
        pid, status, usage = os.wait4(p.pid, os.WNOHANG)
        if pid:
            break
        if time.monotonic() > deadline:
            p.kill()
            os.wait4(p.pid, 0)
            return None, "", 0
        time.sleep(0.05)
    p.returncode = 0  # reaped here, not by Popen
    with open(err_path) as f:
        text = f.read()
    return os.waitstatus_to_exitcode(status), text, usage.ru_maxrss


def hostile_inputs(tool, peer, work, good, image, fails):
    # A sparse 3 GB file whose header starts "KM": reading it whole would
    # take 3 GB of memory; its length word says otherwise, so it is refused
    # after its header. The bound leaves room for any build of the tool.
    big = os.path.join(work, "big.orx")

    def refused_3gb(head, why, what):
        # `head`, then zeros up to 3 GB (sparse): refused saying `why`.
        with open(big, "wb") as f:
            f.write(head)
            f.truncate(3 << 30)
        status, err, peak_kib = run_measured([tool, big, "--format", "16", "--out", os.path.join(work, "big.rs1"),
                                              "--text-boxes", "--temp", os.path.join(work, "tb")])
        if status != 1 or why not in err or peak_kib > 256 * 1024:
            fails.append("%s: status %s, %d KiB, %s" % (what, status, peak_kib, err))
        os.remove(big)

    refused_3gb(b"KM" + struct.pack("<HIII", 140, 0, 64 | 16 << 16, 32 | 16 << 16), "length", "the sparse 3 GB file")
    # A good scenario followed by zeros up to 3 GB, its length word saying
    # 3 GB: nothing may follow the last embedded file, so it is refused
    # after the items and the resource headers, without reading the zeros.
    with open(good, "rb") as f:
        head = bytearray(f.read())
    head[4:8] = struct.pack("<I", 3 << 30)
    refused_3gb(bytes(head), "follow its last embedded file", "3 GB after the last embedded file")
    # A text item whose length word claims every byte after it: refused as
    # cut short from the length words alone, the 3 GB never read.
    size = 3 << 30
    text = struct.pack("<HH", 64, 1) + struct.pack("<I", size - 32)
    refused_3gb(struct.pack("<HHIII", 0x4D4B, 140, size, 64 | 16 << 16, 32 | 16 << 16)
                + struct.pack("<HHI", 100, 1, 2) + text, "item 1, the item is cut short",
                "a text claiming 3 GB")
    # A movie whose data claim the rest of the file: the scenario reads
    # without the 3 GB (its original is where the item says, so nothing is
    # copied out); the compile then refuses that original, no movie.
    original = os.path.join(work, "m.kmv")
    with open(original, "wb") as f:
        f.write(b"kmv\x01")
    movie = struct.pack("<HH", 0x4400, 1) + peer.record(0, original.encode(), b"m.kmv", 0)
    body = struct.pack("<HHI", 100, 1, 2) + movie
    resh = (16 + len(body) + 15) & ~15
    first = (resh + 16 + 4 + 15) & ~15
    head = (struct.pack("<HHIII", 0x4D4B, 140, size, 64 | 16 << 16, 32 | 16 << 16) + body
            + bytes(resh - 16 - len(body)) + struct.pack("<4sIIII", b"RESH", resh, 1, 0, first - resh))
    head += bytes(first - len(head)) + struct.pack("<HHHHHHI", 0x4400, 2, 0, 0, 0, 0, size - first - 16)
    refused_3gb(head, "m.kmv", "a movie claiming 3 GB")
    # The same, its original gone: the copy taken out keeps the 3 GB hole
    # as a hole (copied, it took 3 GB of disk and most of a minute), and
    # the compile refuses the movie by name.
    os.remove(original)
    with open(big, "wb") as f:
        f.write(head + b"kmv\x01")
        f.truncate(size)
    taken = os.path.join(work, "taken")
    status, err, peak_kib = run_measured([tool, big, "--format", "16", "--out", os.path.join(work, "big.rs1"),
                                          "--text-boxes", "--temp", taken])
    copies = [os.path.join(taken, n) for n in os.listdir(taken)] if os.path.isdir(taken) else []
    if status != 1 or "item 1: " not in err or ".kmv" not in err or peak_kib > 256 * 1024 or len(copies) != 1:
        fails.append("a movie claiming 3 GB, taken out: status %s, %d KiB, %r, %s" % (status, peak_kib, copies, err))
    elif os.path.getsize(copies[0]) != size - first - 16 or os.stat(copies[0]).st_blocks * 512 > 64 << 20:
        fails.append("the movie taken out: %d bytes, %d on the disk" % (os.path.getsize(copies[0]),
                                                                       os.stat(copies[0]).st_blocks * 512))
    os.remove(big)
    shutil.rmtree(taken, ignore_errors=True)
    # A pipe blocks an ordinary open for reading until a writer comes; it is
    # refused at once, with the text a device gets.
    pipe = os.path.join(work, "pipe.orx")
    os.mkfifo(pipe)
    texts = []
    for source in (pipe, "/dev/zero"):
        status, err, _ = run_measured([tool, source, "--format", "16", "--out", os.path.join(work, "p.rs1"),
                                       "--text-boxes", "--temp", os.path.join(work, "tp")])
        texts.append(err.replace(source, "SOURCE"))
        if status != 1 or "not a readable file" not in err:
            fails.append("%s as the scenario: status %s, %s" % (source, status, err))
    if texts[0] != texts[1]:
        fails.append("a pipe and a device are refused with other texts: %r" % texts)
    # Every exit says why.
    chunks = os.path.join(work, "chunks0")
    os.makedirs(chunks)
    r = run([tool, good, "--format", "16", "--out", os.path.join(work, "b0.rs1"), "--text-boxes",
             "--chunks", chunks, "--block-size", "0", "--temp", os.path.join(work, "t0")])
    if r.returncode == 0 or "--block-size" not in r.stderr:
        fails.append("block size 0: %d %s %s" % (r.returncode, r.stdout, r.stderr))
    # The default temporary folder: private to the run, under the user's
    # own data folder. A link planted at the old shared name leads nowhere.
    tmp = os.path.join(work, "tmp")
    data = os.path.join(work, "data")
    victim = os.path.join(work, "victim")
    os.makedirs(tmp)
    os.makedirs(victim)
    os.symlink(victim, os.path.join(tmp, "orvix-compile"))
    env = dict(os.environ, TMPDIR=tmp, XDG_DATA_HOME=data)
    for extra in ([], ["--sd-image", image]):
        r = subprocess.run([tool, good, "--format", "16", "--out", os.path.join(work, "own.rs1"), "--text-boxes"]
                           + extra, capture_output=True, text=True, env=env)
        if r.returncode != 0:
            fails.append("a run without --temp %s: %s %s" % (extra, r.stdout, r.stderr))
    if os.listdir(victim) or os.listdir(tmp) != ["orvix-compile"]:
        fails.append("a run wrote into the shared folder: %r %r" % (os.listdir(victim), os.listdir(tmp)))
    own = os.path.join(data, "orvix", "temp")
    if not os.path.isdir(own) or os.stat(own).st_mode & 0o077 or os.listdir(own):
        fails.append("the private temporary folder: %r" % (os.listdir(own) if os.path.isdir(own) else None))


def compile_refusals(tool, peer, work, fails):
    """Every refusal of a compile names the item and the reason on the
    run's last line."""
    def scenario_of(items, stored=0):
        # `stored` embedded files, each slot 0: the original is used.
        body = struct.pack("<HHI", 100, len(items), 8) + b"".join(items)
        pad = (-(16 + len(body))) & 15
        resh = 16 + len(body) + pad
        data = (struct.pack("<HHIII", 0x4D4B, 140, 0, 64 | 32 << 16, 32 | 16 << 16) + body + bytes(pad)
                + struct.pack("<4sIII", b"RESH", resh, stored, 0) + bytes(4 * stored))
        data += bytes((-len(data)) & 15)
        return data[:4] + struct.pack("<I", len(data)) + data[8:]

    wait = struct.pack("<HH", 16, 1) + struct.pack("<HH", 7, 0)
    # A movie of 1344 frames of 1600 x 1000: 4.3 GB of board data, more
    # than a 32-bit size holds; sparse, so it takes no disk.
    w, h, n = 1600, 1000, 1344
    movie = os.path.join(work, "huge.kmv")
    with open(movie, "wb") as f:
        f.write(b"kmv\x01" + bytes(4) + struct.pack("<IIIIH", w, h, 32, n, 100) + bytes(6))
        f.write(struct.pack("<%dI" % n, *([32 + 4 * n] * n)))
        f.write(struct.pack("<HHHHHHI", 0, 0, 0, w, h, 0, w * h * 2))
        f.truncate(32 + 4 * n + n * (16 + w * h * 2))
    huge = struct.pack("<HH", 0x4400, 1) + peer.record(0, movie.encode(), b"huge.kmv", 0)
    item_files = ["--mach", os.path.join(work, "RefusedMach"), "--machine", "1", "--storage", "2"]
    path = os.path.join(work, "refused.orx")
    # (In item-file mode a picture item whose file cannot be made is sent
    # as a reference to no file, and the compile goes on.) The compile's
    # failures begin with the tool's name, the reader's refusals with the
    # file's path.
    compiled = "orvix-compile: "
    cases = [
        ("a movie over 4 GB", scenario_of([wait, huge], stored=1),
         "item 2: %s: picture data of 4300800000 bytes is too large for the board" % movie, [[]], compiled),
        ("an item of type 8004", scenario_of([wait, struct.pack("<HH", 8004, 1), wait]),
         "item 2: unknown item type 8004", [[], item_files], compiled),
        # The count says 30 where two items are followed by zeros: zeros
        # are no item, and the reader names the first of them.
        ("an item count of 30 on 2 items", scenario_of([wait, wait] + [bytes(4)] * 28),
         "item 3 has an unknown item type (0)", [[], item_files], path + ": "),
    ]
    for what, data, why, modes, begins in cases:
        with open(path, "wb") as f:
            f.write(data)
        for extra in modes:
            r = run([tool, path, "--format", "16", "--out", os.path.join(work, "refused.rs1"), "--text-boxes",
                     "--temp", os.path.join(work, "tr")] + extra)
            last = r.stderr.strip().split("\n")[-1] if r.stderr.strip() else ""
            if r.returncode != 1 or not last.startswith(begins) or why not in last:
                fails.append("%s %s: status %d, last line %r" % (what, extra, r.returncode, last))
    os.remove(movie)


def scenario(peer, folder, out):
    bmp = peer.make_bmp24(5, 3)
    dib = bmp[14:]
    missing = folder.encode() + b"/gone/picture.bmp"
    items = [
        struct.pack("<HH", 16, 1) + struct.pack("<HH", 7, 0),
        struct.pack("<HH", 1, 1) + peer.record(1, missing, b"picture.bmp", 0, opt=2, opt2=3),
        struct.pack("<HH", 2048, 1) + struct.pack("<hH", 830, 0) + bytes(12),
        struct.pack("<HH", 4096, 1) + struct.pack("<256I", *range(0, 2560, 10)),
        struct.pack("<HH", 64, 1) + peer.text_payload(140, b"Hi", b"{\\rtf1 Hi}", 0, 64,
                                                      [100, 0, 0, 0, 0, 16, 16, 0], [0, 0, 0, 0, 0, 0]),
        struct.pack("<HH", 2048, 1) + struct.pack("<hH", 1200, 0) + bytes(12),
        struct.pack("<HH", 1, 1) + peer.record(1, missing, b"picture.bmp", 1),
    ]
    body = struct.pack("<HHI", 100, len(items), 8) + b"".join(items)
    pos = 16 + len(body)
    pad = (-pos) & 15
    resh = pos + pad
    first = (resh + 16 + 8 + 15) & ~15
    chunk = struct.pack("<HHHHHHI", 1, 8, 1, 5, 3, 5, len(dib)) + dib
    chunk += bytes((-len(chunk)) & 15)
    chunk2_at = first + len(chunk)
    table = struct.pack("<4sIIIII", b"RESH", resh, 2, 0, first - resh, chunk2_at - resh)
    table += bytes(first - resh - len(table))
    total = chunk2_at + len(chunk)
    data = struct.pack("<HHIII", 0x4D4B, 140, total, 192 | 32 << 16, 64 | 32 << 16) + body + bytes(pad) + table
    data += chunk + chunk
    assert len(data) == total
    with open(out, "wb") as f:
        f.write(data)
    os.makedirs(folder, exist_ok=True)
    expected = os.path.join(folder, "expected.bmp")
    with open(expected, "wb") as f:
        f.write(bmp)
    return expected


def missing_picture(peer, picture, out):
    """A scenario of one picture item whose file `picture` is gone and that
    holds no copy of it (its slot of the resource table is 0)."""
    items = [struct.pack("<HH", 1, 1) + peer.record(1, picture.encode(), os.path.basename(picture).encode(), 0)]
    body = struct.pack("<HHI", 100, len(items), 8) + b"".join(items)
    pad = (-(16 + len(body))) & 15
    resh = 16 + len(body) + pad
    data = (struct.pack("<HHIII", 0x4D4B, 140, 0, 64 | 32 << 16, 32 | 16 << 16) + body + bytes(pad)
            + struct.pack("<4sIII", b"RESH", resh, 1, 0) + bytes(4))
    data += bytes((-len(data)) & 15)
    with open(out, "wb") as f:
        f.write(data[:4] + struct.pack("<I", len(data)) + data[8:])


def main(tool, peer_path, work):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    # The program's data folder of this check (what it keeps of each board
    # folder, its run folders), not the user's.
    os.environ["XDG_DATA_HOME"] = os.path.join(work, "data")
    peer = load_peer(peer_path)
    fails = []

    bad = os.path.join(work, "bad.orx")
    peer.cmd_generate("140", bad, os.path.join(work, "bad"))
    target = os.path.join(work, "bad.rs1")
    r = run([tool, bad, "--format", "16", "--out", target, "--text-boxes", "--temp", os.path.join(work, "t1")])
    if r.returncode == 0 or ".gif" not in r.stderr + r.stdout:
        fails.append("a bad animation compiled: %d %s %s" % (r.returncode, r.stdout, r.stderr))
    if os.path.exists(target) and os.path.getsize(target) != 0:
        fails.append("a failed compile left %d bytes" % os.path.getsize(target))

    good = os.path.join(work, "good.orx")
    expected = scenario(peer, os.path.join(work, "good"), good)
    for fmt in (1, 2, 4, 8, 9, 10, 11, 16, 32):
        target = os.path.join(work, "good%d.rs1" % fmt)
        chunks = os.path.join(work, "chunks%d" % fmt)
        os.makedirs(chunks)
        r = run([tool, good, "--format", str(fmt), "--out", target, "--text-boxes", "--pack",
                 "--chunks", chunks, "--temp", os.path.join(work, "t%d" % fmt)])
        if r.returncode != 0:
            fails.append("format %d: %s %s" % (fmt, r.stdout, r.stderr))
            continue
        for container in (target, target[:-3] + "kzp"):
            w = run(["/usr/bin/python3", WALKER, container, "--format", str(fmt), "--source", "0=still:" + expected, "--source", "2=still:" + expected,
                     "--expect-refs", "1,0,0,2,3;1,0,1,0,0;1,0,2,0,0"])
            if w.returncode != 0:
                fails.append("format %d %s: %s" % (fmt, container, w.stdout))
        joined = b""
        n = 0
        while os.path.exists(os.path.join(chunks, "ksd%04d.ksd" % n)):
            joined += open(os.path.join(chunks, "ksd%04d.ksd" % n), "rb").read()
            n += 1
        if joined != open(target, "rb").read() or "chunk 0 raw" not in r.stdout:
            fails.append("format %d: the chunks do not make up the container" % fmt)
    # Item-file mode: a first compile, then the same again against the board
    # that now holds the files: the same numbers, nothing to delete.
    mach = os.path.join(work, "Mach")
    storage = "2"
    for round_ in (1, 2):
        target = os.path.join(work, "items%d.rs1" % round_)
        r = run([tool, good, "--format", "16", "--out", target, "--text-boxes", "--temp", os.path.join(work, "ti"),
                 "--mach", mach, "--machine", "3", "--storage", storage])
        if r.returncode != 0 or "delete:\n" not in r.stdout:
            fails.append("item-file round %d: %s %s" % (round_, r.stdout, r.stderr))
            break
        w = run(["/usr/bin/python3", WALKER, target, "--format", "16",
                 "--expect-refs", "1,0,24,2,3;1,0,25,0,0;1,0,26,0,0"])
        if w.returncode != 0:
            fails.append("item-file round %d container: %s" % (round_, w.stdout))
        board = os.path.join(mach, "3")
        for n in (24, 25, 26):
            k = run(["/usr/bin/python3", WALKER, "--knt", os.path.join(board, "%d.knt" % n), "--format", "16",
                     "--frames", "1"])
            if k.returncode != 0:
                fails.append("item-file round %d %d.knt: %s" % (round_, n, k.stdout))
        index = open(os.path.join(board, "index.dat"), "rb").read().decode("cp949")
        numbers = [int(l[5:]) for l in index.split("\n") if l.startswith("Type=")]
        if sorted(numbers) != [24, 25, 26]:
            fails.append("item-file round %d index.dat numbers %r" % (round_, numbers))
        storage = "2:" + ",".join(str(n) for n in numbers)
    # The SD card on an image file.
    image = os.path.join(work, "card.img")
    with open(image, "wb") as f:
        f.truncate(40 << 20)
    r = run(["/sbin/mkfs.fat" if os.path.exists("/sbin/mkfs.fat") else "mkfs.fat", "-F", "32", "-I", image])
    if r.returncode != 0:
        fails.append("mkfs.fat: %s %s" % (r.stdout, r.stderr))
    r = run([tool, good, "--out", os.path.join(work, "sd.rs1"), "--text-boxes", "--temp", os.path.join(work, "ts"),
             "--sd-image", image])
    if r.returncode != 0 or "Make to the scenario success." not in r.stdout:
        fails.append("SD output onto the image: %s %s" % (r.stdout, r.stderr))
    back = os.path.join(work, "back")
    os.makedirs(back)
    r = run(["mcopy", "-s", "-i", image, "::orvix.kzp", "::eRes", back + "/"])
    if r.returncode != 0:
        fails.append("mcopy back: %s" % r.stderr)
    w = run(["/usr/bin/python3", WALKER, "--card", back, "--expect-refs", "1,0,24,2,3;1,0,25,0,0;1,0,26,0,0"])
    if w.returncode != 0:
        fails.append("the card: %s" % w.stdout)
    r = run(["/sbin/fsck.fat" if os.path.exists("/sbin/fsck.fat") else "fsck.fat", "-n", image])
    if r.returncode != 0:
        fails.append("fsck.fat: %s" % r.stdout)
    # Format questions and a card too small.
    small = os.path.join(work, "small.img")
    with open(small, "wb") as f:
        f.truncate(48 << 20)
    r = subprocess.run([tool, "--sd-format", small], input="n\n", capture_output=True, text=True)
    if r.returncode != 3 or "small.img" not in r.stdout or open(small, "rb").read(4096) != bytes(4096):
        fails.append("a declined format: %d %s" % (r.returncode, r.stdout))
    r = subprocess.run([tool, "--sd-format", small], input="y\n", capture_output=True, text=True)
    if r.returncode != 1 or "Failed to format SD card." not in r.stdout or "Successed" in r.stdout:
        fails.append("a card too small: %d %s %s" % (r.returncode, r.stdout, r.stderr))
    hostile_inputs(tool, peer, work, good, image, fails)
    compile_refusals(tool, peer, work, fails)
    for f in fails:
        print(f)
    shutil.rmtree(work, ignore_errors=True)
    return 1 if fails else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
