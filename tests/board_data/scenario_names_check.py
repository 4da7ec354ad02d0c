#!/usr/bin/python3
"""A scenario compiles to the same board data whatever its file name and
whatever folder its embedded files are written out to: names in Korean,
in kanji the Korean code page holds or not, emoji, Turkish letters, a
backslash. The copies of its picture, animation and movie are named after
the scenario, "_" for each character an item's path cannot hold. Where the
scenario names its picture in another copy's temporary folder (as older
copies of the program saved it), its own bytes are compiled, never the
other copy's file there.

  scenario_names_check.py ORVIX_COMPILE SAMPLE.orx WORK_DIR
"""
import os
import shutil
import subprocess
import sys

from PIL import Image


def main():
    compiler, sample, work = sys.argv[1:4]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(work, "data"))
    # A copy of the program has its own picture of the copy's name.
    other = os.path.join(work, "data", "orvix", "temp", "orvix-99-aaaaaa")
    os.makedirs(other)
    Image.new("RGB", (96, 32), (255, 0, 0)).save(os.path.join(other, "show0.bmp"))
    with open(sample, "rb") as f:
        data = bytearray(f.read())
    at = data.find(b"sample.jpg\0")  # the picture item's path
    planted = os.path.join(other, "show0.bmp").encode()
    data[at:at + 128] = planted + bytes(128 - len(planted))
    naming_other = os.path.join(work, "naming_other.orx")
    with open(naming_other, "wb") as f:
        f.write(data)
    # (folder, scenario title, temporary folder, the copies' title)
    cases = [
        ("plain", "show", "temp", "show"),
        ("plain", "전광판", "temp", "전광판"),
        ("plain", "駅前", "temp", "_前"),
        ("plain", "전광판駅", "임시", "전광판_"),
        ("plain", "😀", "temp", "_"),
        ("plain", "İş", "temp", "__"),
        ("plain", "a\\b", "temp", "a_b"),
        ("駅前広場", "駅", "temp", "_"),
        ("plain", "show", "temp", "show", naming_other),
    ]
    failures = []
    reference = None
    for n, (folder, title, temp, copies, *source) in enumerate(cases):
        case = os.path.join(work, str(n))
        os.makedirs(os.path.join(case, folder))
        scenario = os.path.join(case, folder, title + ".orx")
        shutil.copyfile(source[0] if source else sample, scenario)
        out = os.path.join(case, "board.bin")
        temp = os.path.join(case, temp)
        r = subprocess.run([compiler, scenario, "--format", "2", "--out", out, "--temp", temp],
                           capture_output=True, text=True, env=env)
        if r.returncode != 0:
            failures.append("%s: status %d\n%s" % (title, r.returncode, r.stderr))
            continue
        written = sorted(f for f in os.listdir(temp) if not f.startswith("charline-"))
        expected = sorted(copies + s for s in ("0.bmp", "1.gif", "2.kmv"))
        if written != expected:
            failures.append("%s: copies %s, not %s" % (title, written, expected))
        with open(out, "rb") as f:
            data = f.read()
        if reference is None:
            reference = data
        elif data != reference:
            failures.append("%s: board data differ from the plain name's" % title)
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
