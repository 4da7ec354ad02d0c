#!/usr/bin/python3
"""The compile's named outputs reach the disk before they take their names:
orvix-compile runs under strace in item-file mode, so that it writes the
container, the item board files and "index.dat"; every rename onto the
container or "index.dat" must follow an fsync of the file renamed.

  durable_outputs_check.py ORVIX_COMPILE ORX_PEER WORK_DIR

Exit 77 (skipped) where strace is missing or cannot trace."""
import importlib.util
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def load(path, name):
    spec = importlib.util.spec_from_file_location(name, path)
    mod = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(mod)
    return mod


SYNC = re.compile(r'^(?:\d+ +)?f(?:data)?sync\(\d+<([^>]*)>\) += 0')
RENAME = re.compile(r'^(?:\d+ +)?rename(?:at2?)?\((?:[^,]*, )?"([^"]*)", (?:[^,]*, )?"([^"]*)"')


def main(tool, peer_path, work):
    strace = shutil.which("strace")
    if not strace or subprocess.run([strace, "-o", os.devnull, "true"]).returncode != 0:
        print("strace cannot trace here")
        return 77
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    check = load(os.path.join(HERE, "orvix_compile_check.py"), "orvix_compile_check")
    peer = load(peer_path, "orx_peer")
    good = os.path.join(work, "good.orx")
    check.scenario(peer, os.path.join(work, "good"), good)
    target = os.path.join(work, "items.rs1")
    log = os.path.join(work, "trace.txt")
    r = subprocess.run([strace, "-f", "-y", "-o", log, "-e", "trace=fsync,fdatasync,rename,renameat,renameat2",
                        tool, good, "--format", "16", "--out", target, "--text-boxes",
                        "--temp", os.path.join(work, "temp"), "--mach", os.path.join(work, "Mach"),
                        "--machine", "3", "--storage", "2"], capture_output=True, text=True)
    if r.returncode != 0:
        print("compile failed:", r.stdout, r.stderr)
        return 1
    synced = set()
    named = {}
    for line in open(log, encoding="utf-8", errors="replace"):
        m = SYNC.match(line)
        if m:
            synced.add(os.path.realpath(m.group(1)))
            continue
        m = RENAME.match(line)
        if m and line.rstrip().endswith("= 0"):
            source, dest = os.path.realpath(m.group(1)), os.path.realpath(m.group(2))
            if dest in (os.path.realpath(target), os.path.realpath(os.path.join(work, "Mach", "3", "index.dat"))):
                named[dest] = source in synced
    fails = []
    for dest in (target, os.path.join(work, "Mach", "3", "index.dat")):
        real = os.path.realpath(dest)
        if real not in named:
            fails.append("%s: no rename onto it seen" % os.path.basename(dest))
        elif not named[real]:
            fails.append("%s: renamed into place without a flush" % os.path.basename(dest))
    for f in fails:
        print(f)
    if not fails:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if fails else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
