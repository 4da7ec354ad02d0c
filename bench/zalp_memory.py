"""Zalp's peak memory against input size: packs a 1 MB and a 1 GB file with
the zalp program and prints each run's peak resident size, as GNU time
reports it (a child of Python would also count Python's own pages, which
exec carries into the peak).

Usage: zalp_memory.py PATH_TO_ZALP [FOLDER]
"""
import os
import subprocess
import sys
import tempfile
import time


def make_input(path, size):
    # A 1 MB block of text and random bytes, repeated; the repeats lie far
    # outside deflate's window, so every block is packed afresh.
    block = (b"board scenario clock effect LED module 23.5\r\n" * 11500)[:600000]
    block += os.urandom((1 << 20) - len(block))
    with open(path, "wb") as f:
        left = size
        while left > 0:
            f.write(block[:left])
            left -= len(block)


def peak_kb(zalp, source, folder):
    start = time.monotonic()
    r = subprocess.run(["/usr/bin/time", "-f", "%M", zalp, os.path.basename(source), "out.kzp"],
                       cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    seconds = time.monotonic() - start
    if r.returncode != 0:
        raise SystemExit("zalp failed on %s: %s" % (source, r.stderr))
    return int(r.stderr.strip().splitlines()[-1]), seconds


def main():
    zalp = os.path.abspath(sys.argv[1])
    folder = sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="zalp-mem-")
    try:
        for label, size in (("1 MB", 1 << 20), ("1 GB", 1 << 30)):
            src = os.path.join(folder, "in.bin")
            make_input(src, size)
            kb, seconds = peak_kb(zalp, src, folder)
            packed = os.path.getsize(os.path.join(folder, "out.kzp"))
            print("%-5s input: peak RSS %6d KB, %.2f s, packed to %d bytes" % (label, kb, seconds, packed))
            os.remove(src)
            os.remove(os.path.join(folder, "out.kzp"))
    finally:
        if len(sys.argv) <= 2:
            os.rmdir(folder)


if __name__ == "__main__":
    main()
