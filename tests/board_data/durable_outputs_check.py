#!/usr/bin/python3
"""The compile's named outputs reach the disk before they take their names:
orvix-compile runs under strace plainly, with --pack (packed in the process
and by the zalp program), and in item-file mode (packed in the process and
by the zalp program); the rename onto the plain compile's container and its
packed file, and in item-file mode onto its container, "index.dat" and
every ".knt" and ".kzp" of the board folder, must each follow an fsync of
the file renamed and be followed by an fsync of the folder that holds the
name. In item-file mode each staged file is flushed once, and nothing
renamed away (the staging folder, the compressor's hidden file) is; the
board folder holds only "index.dat" and numbered ".knt" and ".kzp" files.
Each item-file compile is then run again after one packed file was removed
and another garbled: both are packed again, and each new one is flushed
once and renamed into place before "index.dat" is, and after the note of
the numbers being replaced is on the disk. In every item-file run
each ".knt" and ".kzp" that "index.dat" names is flushed, itself or by a
flush of its whole file system, also when the files were put back over
themselves and when nothing changed. The zalp program run by hand with
ZALP_CALLER_FLUSHES=1 in its environment still flushes its output: only
its command line can leave the flush to a caller. The runs are made under
umask 027: the containers and the packed files get mode 0640.

  durable_outputs_check.py ORVIX_COMPILE ORX_PEER WORK_DIR ZALP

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
# A flush of the whole file system that holds the descriptor's file.
SYNCFS = re.compile(r'^(?:\d+ +)?syncfs\(\d+<([^>]*)>\) += 0')
CHDIR = re.compile(r'^(\d+) +chdir\("([^"]*)"\) += 0')
RENAME = re.compile(r'^(?:(\d+) +)?rename(?:at2?)?\((?:[^,]*, )?"([^"]*)", (?:[^,]*, )?"([^"]*)"')
# A call that another thread's output cut in two: its start, and the line
# with its end and result.
UNFINISHED = re.compile(r'^(\d+) +(.*) <unfinished \.\.\.>$')
RESUMED = re.compile(r'^(\d+) +<\.\.\. \w+ resumed>(.*)$')


def whole_calls(log):
    """The lines of an strace log, a call cut in two by another thread put
    back together."""
    started = {}
    for line in open(log, encoding="utf-8", errors="replace"):
        line = line.rstrip("\n")
        m = UNFINISHED.match(line)
        if m:
            started[m.group(1)] = m.group(2)
            continue
        m = RESUMED.match(line)
        if m and m.group(1) in started:
            yield m.group(1) + " " + started.pop(m.group(1)) + m.group(2)
            continue
        yield line


def main(tool, peer_path, work, zalp):
    strace = shutil.which("strace")
    if not strace or subprocess.run([strace, "-o", os.devnull, "true"]).returncode != 0:
        print("strace cannot trace here")
        return 77
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    # The program's data folder of this check (its record of the numbers
    # being replaced, its run folders), not the user's.
    os.environ["XDG_DATA_HOME"] = os.path.join(work, "data")
    check = load(os.path.join(HERE, "orvix_compile_check.py"), "orvix_compile_check")
    peer = load(peer_path, "orx_peer")
    good = os.path.join(work, "good.orx")
    check.scenario(peer, os.path.join(work, "good"), good)
    def traced(name, extra):
        """Runs a compile under strace; {renamed target: [flushed before,
        its folder flushed after]} and every path flushed."""
        log = os.path.join(work, name + ".trace")
        r = subprocess.run([strace, "-f", "-y", "-o", log, "-e", "trace=fsync,fdatasync,syncfs,rename,renameat,renameat2,chdir",
                            tool, good, "--format", "16", "--text-boxes", "--temp", os.path.join(work, "temp")] + extra,
                           capture_output=True, text=True, preexec_fn=lambda: os.umask(0o027))
        if r.returncode != 0:
            return None, [], set(), "compile failed: %s %s" % (r.stdout, r.stderr)
        # The compressor program runs in its data file's folder (the work
        # folder, a board folder or a staging folder: the chdir of its
        # process before it starts) and names its files from there.
        folders = {}
        def real(path, pid=None):
            return os.path.realpath(path if os.path.isabs(path) else os.path.join(folders.get(pid, work), path))
        synced = set()
        flushed = []
        named = {}
        systems = set()  # the file systems flushed whole so far
        def device(path):
            while not os.path.exists(path):
                path = os.path.dirname(path)
            return os.stat(path).st_dev
        for line in whole_calls(log):
            m = SYNCFS.match(line)
            if m:
                systems.add(device(os.path.realpath(m.group(1))))
                continue
            m = SYNC.match(line)
            if m:
                path = os.path.realpath(m.group(1))
                synced.add(path)
                flushed.append(path)
                for target, state in named.items():
                    if os.path.dirname(target) == path:
                        state[1] = True
                continue
            m = CHDIR.match(line)
            if m:
                folders[m.group(1)] = real(m.group(2), m.group(1))
                continue
            m = RENAME.match(line)
            if m and line.rstrip().endswith("= 0"):
                # [flushed before, its folder flushed after, place in the
                # order of renames]
                pid = m.group(1)
                target = real(m.group(3), pid)
                named[target] = [real(m.group(2), pid) in synced or device(target) in systems, False, len(named)]
        return named, flushed, systems, ""

    fails = []
    # The container of a normal compile; in item-file mode its container,
    # "index.dat", and every item board file and packed file of the board
    # folder.
    container = os.path.join(work, "plain.rs1")
    items_container = os.path.join(work, "items.rs1")
    packed = os.path.join(work, "packed.rs1")
    by_program = os.path.join(work, "by_program.rs1")
    mach = os.path.join(work, "Mach")
    def board_of(machine):
        return os.path.realpath(os.path.join(mach, machine))
    def damage(machine):
        """One packed file of the board folder removed, another garbled;
        their names."""
        folder = board_of(machine)
        packed = sorted((f for f in os.listdir(folder) if f.endswith(".kzp")), key=lambda f: int(f[:-4]))
        os.remove(os.path.join(folder, packed[0]))
        with open(os.path.join(folder, packed[1]), "wb") as f:
            f.write(b"garbage")
        return {os.path.join(folder, p) for p in packed[:2]}
    def put_back(machine):
        """Every item board file and packed file copied over itself, as
        "cp -f" from a copy puts them back: the folder is the same one."""
        folder = board_of(machine)
        aside = os.path.join(work, "aside")
        for f in os.listdir(folder):
            if f.endswith((".knt", ".kzp")):
                shutil.copyfile(os.path.join(folder, f), aside)
                shutil.copyfile(aside, os.path.join(folder, f))
    def index_names(board):
        """The ".knt" and ".kzp" of every number "index.dat" names."""
        with open(os.path.join(board, "index.dat"), "rb") as f:
            numbers = [int(l[5:]) for l in f.read().decode("latin-1").split("\n") if l.startswith("Type=")]
        return [os.path.join(board, "%d.%s" % (n, ext)) for n in numbers for ext in ("knt", "kzp")]
    def held(extra):
        """The same compile with a board that holds 24 to 26."""
        extra = list(extra)
        extra[extra.index("--storage") + 1] = "2:24,25,26"
        return extra
    repacked = {}
    items3 = ["--out", items_container, "--mach", mach, "--machine", "3", "--storage", "2"]
    items4 = ["--out", items_container, "--mach", mach, "--machine", "4", "--storage", "2", "--compressor", zalp]
    for name, extra, dests in (
            ("plain", ["--out", container], [container]),
            ("packed", ["--out", packed, "--pack"], [packed, packed[:-3] + "kzp"]),
            ("packed by the program", ["--out", by_program, "--pack", "--compressor", zalp],
             [by_program, by_program[:-3] + "kzp"]),
            ("items", items3, [items_container, os.path.join(board_of("3"), "index.dat"), ".knt", ".kzp"]),
            ("items packed by the program", items4,
             [items_container, os.path.join(board_of("4"), "index.dat"), ".knt", ".kzp"]),
            ("items, packed files made again", items3,
             [items_container, os.path.join(board_of("3"), "index.dat"), ".kzp"]),
            ("items, packed files made again by the program", items4,
             [items_container, os.path.join(board_of("4"), "index.dat"), ".kzp"]),
            # The board holds the files: the pictures are kept, not made again.
            ("items, put back in place", held(items3), [items_container, os.path.join(board_of("3"), "index.dat")]),
            ("items, unchanged", held(items4), [items_container, os.path.join(board_of("4"), "index.dat")])):
        if "made again" in name:
            repacked[name] = damage(extra[extra.index("--machine") + 1])
        if "put back" in name:
            put_back(extra[extra.index("--machine") + 1])
        named, flushed, systems, why = traced(name, extra)
        if named is None:
            fails.append(why)
            continue
        board = board_of(extra[extra.index("--machine") + 1]) if "--machine" in extra else None
        if board:
            # Each item board file and packed file flushed once, under the
            # name it is staged with; nothing whose name goes away: not the
            # staging folder, not the compressor's hidden file.
            for path in set(flushed):
                base = os.path.basename(path)
                if base.startswith(".staging-") or ".zalp-" in base:
                    fails.append("%s, %s: flushed, though renamed away" % (name, base))
                elif os.path.dirname(path).startswith(os.path.join(board, ".staging-")) and flushed.count(path) != 1:
                    fails.append("%s, %s: flushed %d times" % (name, base, flushed.count(path)))
        if board:
            # Every file the index names is on the disk through this run:
            # flushed in place, by a flush of its whole file system, or
            # flushed before it took its name.
            for path in index_names(board):
                if path not in flushed and os.stat(path).st_dev not in systems and not (path in named and named[path][0]):
                    fails.append("%s, %s: named by index.dat, never flushed" % (name, os.path.basename(path)))
            for f in os.listdir(board):
                stem, ext = os.path.splitext(f)
                if f != "index.dat" and not (stem.isdigit() and ext in (".knt", ".kzp")):
                    fails.append("%s, %s: left in the board folder" % (name, f))
        if name in repacked:
            # Exactly the packed files made again take their names, each
            # before "index.dat" names them.
            note = os.path.join(board, "replacing.dat")
            into = {t for t in named if os.path.dirname(t) == board and t not in (note, os.path.join(board, "index.dat"))}
            # The numbers being replaced, which "index.dat" names, are noted
            # on the disk before the first of them is renamed over.
            if note not in named or not named[note][0] or not named[note][1] or \
                    any(named[t][2] < named[note][2] for t in into):
                fails.append("%s: the note of the numbers replaced not on the disk before their renames" % name)
            if into != repacked[name]:
                fails.append("%s: renamed into the board folder %s, not %s" % (
                    name, sorted(map(os.path.basename, into)), sorted(map(os.path.basename, repacked[name]))))
            index = named.get(os.path.join(board, "index.dat"))
            for t in into:
                if index is None or named[t][2] > index[2]:
                    fails.append("%s, %s: not in place before index.dat" % (name, os.path.basename(t)))
        for dest in dests:
            if dest.startswith("."):
                # Every file of that kind renamed into the board folder.
                targets = [t for t in named if os.path.dirname(t) == board and t.endswith(dest)]
            else:
                targets = [os.path.realpath(dest)] if os.path.realpath(dest) in named else []
            if not targets:
                fails.append("%s, %s: no rename onto it seen" % (name, os.path.basename(dest)))
            for t in targets:
                if not named[t][0]:
                    fails.append("%s, %s: renamed into place without a flush" % (name, os.path.basename(t)))
                if not named[t][1]:
                    fails.append("%s, %s: its folder not flushed after the rename" % (name, os.path.basename(t)))
                if not dest.startswith(".") and os.stat(t).st_mode & 0o7777 != 0o640:
                    fails.append("%s, %s: mode %o under umask 027" % (name, os.path.basename(t),
                                                                      os.stat(t).st_mode & 0o7777))
    # A setting in the user's environment drops no flush of the program.
    data = os.path.join(work, "by_hand.bin")
    with open(data, "wb") as f:
        f.write(os.urandom(5000))
    log = os.path.join(work, "by_hand.trace")
    r = subprocess.run([strace, "-f", "-y", "-o", log, "-e", "trace=fsync,fdatasync,rename,renameat,renameat2",
                        zalp, data], env=dict(os.environ, ZALP_CALLER_FLUSHES="1"), capture_output=True, text=True)
    calls = list(whole_calls(log)) if r.returncode == 0 else []
    renamed = [i for i, line in enumerate(calls) if RENAME.match(line) and line.rstrip().endswith("= 0")]
    flushed_first = [i for i, line in enumerate(calls) if SYNC.match(line) and renamed and i < renamed[0]]
    if r.returncode != 0 or not renamed or not flushed_first:
        fails.append("zalp with ZALP_CALLER_FLUSHES=1 in its environment: its output not flushed before its rename "
                     "(status %d)" % r.returncode)
    for f in fails:
        print(f)
    if not fails:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if fails else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:5]))
