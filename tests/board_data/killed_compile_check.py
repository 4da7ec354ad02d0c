#!/usr/bin/python3
"""A compile ended by a signal while the compressor packs leaves nothing of
its run: no hidden file of the compressor beside the output, no work folder,
and the packed file of an earlier run as it was; with the compressor program
and with its writer in the process. A compressor program that fails or
dies leaves the same.

  killed_compile_check.py ORVIX_COMPILE ZALP ORX_PEER WORK_DIR

The scenario embeds 16 pictures of random pixels, one for each item, so its
container is large (about 50 MB) and the compressor runs long enough to be
caught at work: the check waits until the compressor's hidden file is there,
then sends SIGTERM, SIGINT or SIGHUP to orvix-compile, as a desktop's log-out,
a Ctrl+C or a closed terminal would. The run must end by that signal.
"""
import importlib.util
import os
import shutil
import signal
import struct
import subprocess
import sys
import time


def load_peer(path):
    spec = importlib.util.spec_from_file_location("orx_peer", path)
    mod = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(mod)
    return mod


def big_scenario(peer, out, width=1024, height=1024, items=16):
    """A version-140 scenario: `items` picture items whose file is missing,
    each with its own resource slot and its own embedded 24-bit picture of
    random pixels (a reader refuses slots that share one embedded file)."""
    row = (width * 3 + 3) & ~3
    dib_head = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, row * height, 2835, 2835, 0, 0)
    missing = os.path.join(os.path.dirname(out), "gone", "picture.bmp").encode()
    records = [struct.pack("<HH", 1, 1) + peer.record(1, missing, b"picture.bmp", i) for i in range(items)]
    body = struct.pack("<HHI", 100, len(records), 8) + b"".join(records)
    pos = 16 + len(body)
    pad = (-pos) & 15
    resh = pos + pad
    first = (resh + 16 + 4 * items + 15) & ~15
    chunks = []
    for _ in range(items):
        dib = dib_head + os.urandom(row * height)
        chunk = struct.pack("<HHHHHHI", 1, 8, 1, width, height, width, len(dib)) + dib
        chunk += bytes((-len(chunk)) & 15)
        chunks.append(chunk)
    offsets = []
    at = first
    for chunk in chunks:
        offsets.append(at - resh)
        at += len(chunk)
    table = struct.pack("<4sIII", b"RESH", resh, items, 0) + struct.pack("<%dI" % items, *offsets)
    table += bytes(first - resh - len(table))
    total = at
    data = struct.pack("<HHIII", 0x4D4B, 140, total, 192 | 32 << 16, 64 | 32 << 16) + body + bytes(pad) + table
    data += b"".join(chunks)
    assert len(data) == total
    with open(out, "wb") as f:
        f.write(data)


OLD_PACK = b"the packed file of an earlier run"


def leftovers(folder, keep):
    return sorted(n for n in os.listdir(folder) if n not in keep)


def main(tool, zalp, peer_path, work):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    peer = load_peer(peer_path)
    source = os.path.join(work, "big.orx")
    big_scenario(peer, source)
    fails = []
    cases = [(sig, packer) for packer in (["--compressor", zalp], []) for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)]
    for sig, packer in cases:
        name = signal.Signals(sig).name + ("" if packer else "-in-process")
        out = os.path.join(work, "out-" + name)
        tmp = os.path.join(work, "tmp-" + name)
        data = os.path.join(work, "data-" + name)
        for d in (out, tmp, data):
            os.makedirs(d)
        env = dict(os.environ, TMPDIR=tmp, XDG_DATA_HOME=data)
        old = os.path.join(out, "big.kzp")
        with open(old, "wb") as f:
            f.write(OLD_PACK)
        p = subprocess.Popen([tool, source, "--format", "32", "--out", os.path.join(out, "big.rs1"), "--text-boxes",
                              "--pack"] + packer, env=env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        caught = False
        deadline = time.monotonic() + 120
        while p.poll() is None and time.monotonic() < deadline:
            if any(n.startswith(".big.kzp.zalp-") for n in os.listdir(out)):
                p.send_signal(sig)
                caught = True
                break
            time.sleep(0.001)
        try:
            _, err = p.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            p.kill()
            _, err = p.communicate()
            fails.append("%s: the run did not end" % name)
            continue
        if not caught:
            fails.append("%s: the compressor was never seen at work (status %s): %s" % (name, p.returncode, err))
            continue
        if p.returncode != -sig:
            fails.append("%s: the run ended with status %s, not by the signal: %s" % (name, p.returncode, err))
        # The container was complete before the pack began; nothing else of
        # the run may stay: no hidden file, and the old packed file whole.
        left = leftovers(out, {"big.rs1", "big.kzp"})
        if left:
            fails.append("%s: left beside the output: %r" % (name, left))
        if not os.path.exists(old) or open(old, "rb").read() != OLD_PACK:
            fails.append("%s: the old packed file was lost" % name)
        own = os.path.join(data, "orvix", "temp")
        if os.path.isdir(own) and os.listdir(own):
            fails.append("%s: left in the work folder: %r" % (name, os.listdir(own)))
        if os.listdir(tmp):
            fails.append("%s: left in the temporary folder: %r" % (name, os.listdir(tmp)))
    # A compressor that fails or dies, before or after writing part of its
    # output: the run fails; the old packed file stays as it was where the
    # compressor did not touch it, and nothing it wrote is left.
    small = os.path.join(work, "small.orx")
    big_scenario(peer, small, width=16, height=16, items=1)
    for name, body, kept in (("fails", "exit 1", True), ("dies", "kill -9 $$", True),
                             ("fails after writing", 'printf half > "${1%???}kzp"; exit 1', False)):
        out = os.path.join(work, "out-" + name.replace(" ", "-"))
        os.makedirs(out)
        program = os.path.join(work, name.replace(" ", "-") + ".sh")
        with open(program, "w") as f:
            f.write("#!/bin/sh\n" + body + "\n")
        os.chmod(program, 0o755)
        old = os.path.join(out, "small.kzp")
        with open(old, "wb") as f:
            f.write(OLD_PACK)
        r = subprocess.run([tool, small, "--format", "32", "--out", os.path.join(out, "small.rs1"), "--text-boxes",
                            "--pack", "--compressor", program, "--temp", os.path.join(work, "t-" + name)],
                           capture_output=True, text=True)
        if r.returncode == 0:
            fails.append("a compressor that %s: the run succeeded" % name)
        want = ["small.kzp", "small.rs1"] if kept else ["small.rs1"]
        if leftovers(out, set()) != want:
            fails.append("a compressor that %s: left %r" % (name, os.listdir(out)))
        if kept and open(old, "rb").read() != OLD_PACK:
            fails.append("a compressor that %s: the old packed file changed" % name)
    # The same run not ended: the packed file is there and no hidden one.
    out = os.path.join(work, "out-whole")
    os.makedirs(out)
    r = subprocess.run([tool, source, "--format", "32", "--out", os.path.join(out, "big.rs1"), "--text-boxes",
                        "--pack", "--compressor", zalp, "--temp", os.path.join(work, "t")],
                       capture_output=True, text=True)
    if r.returncode != 0 or leftovers(out, set()) != ["big.kzp", "big.rs1"]:
        fails.append("a whole run: status %d, %r %s" % (r.returncode, os.listdir(out), r.stderr))
    for f in fails:
        print("FAIL:", f)
    if not fails:
        shutil.rmtree(work, ignore_errors=True)
        print("ok")
    return 1 if fails else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:5]))
