#!/usr/bin/python3
"""The compile's named outputs reach the disk before they take their names:
orvix-compile runs under strace, once plainly and once in item-file mode;
the rename onto the plain compile's container and onto "index.dat" must
each follow an fsync of the file renamed.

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
    def traced(name, extra):
        """Runs a compile under strace; {renamed target: flushed before}."""
        log = os.path.join(work, name + ".trace")
        r = subprocess.run([strace, "-f", "-y", "-o", log, "-e", "trace=fsync,fdatasync,rename,renameat,renameat2",
                            tool, good, "--format", "16", "--text-boxes", "--temp", os.path.join(work, "temp")] + extra,
                           capture_output=True, text=True)
        if r.returncode != 0:
            return None, "compile failed: %s %s" % (r.stdout, r.stderr)
        synced = set()
        named = {}
        for line in open(log, encoding="utf-8", errors="replace"):
            m = SYNC.match(line)
            if m:
                synced.add(os.path.realpath(m.group(1)))
                continue
            m = RENAME.match(line)
            if m and line.rstrip().endswith("= 0"):
                named[os.path.realpath(m.group(2))] = os.path.realpath(m.group(1)) in synced
        return named, ""

    fails = []
    # The container of a normal compile; "index.dat" of an item-file one.
    container = os.path.join(work, "plain.rs1")
    index = os.path.join(work, "Mach", "3", "index.dat")
    for name, extra, dest in (
            ("plain", ["--out", container], container),
            ("items", ["--out", os.path.join(work, "items.rs1"), "--mach", os.path.join(work, "Mach"),
                       "--machine", "3", "--storage", "2"], index)):
        named, why = traced(name, extra)
        if named is None:
            fails.append(why)
        elif os.path.realpath(dest) not in named:
            fails.append("%s: no rename onto it seen" % os.path.basename(dest))
        elif not named[os.path.realpath(dest)]:
            fails.append("%s: renamed into place without a flush" % os.path.basename(dest))
    for f in fails:
        print(f)
    if not fails:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if fails else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
