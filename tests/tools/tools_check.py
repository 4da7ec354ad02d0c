#!/usr/bin/python3
"""The console tools as a user runs them.

  tools_check.py BIN_DIR SAMPLES_DIR

1. Every tool answers --help with its usage and status 0.
2. orvix-compile refuses a wrong argument before any work, naming it and
   saying why (numbers out of range, a storage state that is no number, a
   missing folder or compressor, a pipe as the output or the card image).
3. A pipe where a movie is read ends the run at once (orvix-compile and
   orvix-effect-harness): every run here has a time bound, and a run still
   going when it passes is a failure.
4. orvix-link-tool send refuses a device before it reaches the board, with
   its text.
5. orvix-make-samples under a file-size limit: the old samples stay whole
   and the failure says why.
6. orvix-compile in item-file mode under a file-size limit that its
   movie's item board file exceeds: the run fails naming the file and the
   system's reason, and the board folder keeps no part of it: the files of
   the run before, which its index names, stay as they were.
7. orvix-compile ended by SIGTERM or SIGINT removes its work folder and
   ends the compressor it was waiting for; a folder left by a run that was
   killed outright is removed by the next run. orvix-link-tool transmit
   ended by SIGTERM while it waits for the board removes its folder too.
8. orvix-link-tool, orvix-master-password, orvix-make-samples and
   orvix-effect-harness refuse a wrong argument the same way: exit 2,
   naming the argument and why, before any work (no byte to the board, no
   file written, no wait on a pipe). Numbers are decimal and in range.
9. Failing runs of orvix-compile and orvix-link-tool, in each of the four
   interface languages, end no line of what they write with a blank.
10. orvix-compile --sd-card onto a card where its folder cannot be made
   names the folder and gives the system's reason.
11. orvix-compile with its data folder or TMPDIR below a folder named in
   letters the Korean code page lacks (kanji, an emoji, Turkish ş) compiles
   the picture its scenario holds as under a plain one, and leaves no work
   folder behind.
12. A settings file written by hand: a note after the language number (also
   after the program's own typed form) and CR line ends are read; a language
   that is no number is named by its line on stderr and the run goes on, and
   so does a file cut short. A tool only reads the file: it is left as it
   was, nothing is written beside it, and that is what stderr says.
"""
import errno
import os
import pty
import select
import resource
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

LIMIT = 60  # seconds any one run may take


def run(args, **kw):
    try:
        return subprocess.run(args, capture_output=True, text=True, timeout=LIMIT, **kw)
    except subprocess.TimeoutExpired:
        return None


def record(path, name, index, opt=0):
    return (b"\0" + path.ljust(128, b"\0")[:128] + name.ljust(128, b"\0")[:128] + b"\0"
            + struct.pack("<HHBB", index, 0, opt, 0))


def movie_scenario(out, movie_path):
    """A scenario of one movie item naming `movie_path`, its data not stored."""
    items = struct.pack("<HH", 0x4400, 1) + record(movie_path.encode(), b"m.kmv", 0, opt=1)
    body = struct.pack("<HHI", 100, 1, 16) + items
    pos = 16 + len(body)
    pad = (-pos) & 15
    resh = pos + pad
    table = struct.pack("<4sIII", b"RESH", resh, 1, 0) + struct.pack("<I", 0)
    table += bytes((-len(table)) & 15)
    total = resh + len(table)
    data = struct.pack("<HHIII", 0x4D4B, 140, total, 96 | 16 << 16, 32 | 16 << 16) + body + bytes(pad) + table
    with open(out, "wb") as f:
        f.write(data)


def picture_scenario(out, picture_path):
    """A scenario of one picture item naming `picture_path` that is not
    there, with its picture (a 5 x 3 24-bit bitmap) stored in the file."""
    rows = b"".join(bytes((x * 50, y * 80, 200)) * 1 for y in range(3) for x in range(5))
    dib = struct.pack("<IiiHHIIiiII", 40, 5, 3, 1, 24, 0, 0, 0, 0, 0, 0)
    for y in range(3):
        row = rows[y * 15:(y + 1) * 15]
        dib += row + bytes((-len(row)) & 3)
    items = struct.pack("<HH", 1, 1) + record(picture_path.encode(), b"picture.bmp", 0)
    body = struct.pack("<HHI", 100, 1, 16) + items
    pos = 16 + len(body)
    pad = (-pos) & 15
    resh = pos + pad
    first = (resh + 16 + 4 + 15) & ~15
    table = struct.pack("<4sIII", b"RESH", resh, 1, 0) + struct.pack("<I", first - resh)
    table += bytes(first - resh - len(table))
    chunk = struct.pack("<HHHHHHI", 1, 4, 1, 5, 3, 5, len(dib)) + dib
    chunk += bytes((-len(chunk)) & 15)
    total = first + len(chunk)
    data = struct.pack("<HHIII", 0x4D4B, 140, total, 96 | 16 << 16, 32 | 16 << 16) + body + bytes(pad) + table + chunk
    with open(out, "wb") as f:
        f.write(data)


def own_temp(work, name):
    """A data folder of its own for a run, in `work`: the folder where the
    run keeps its work folders, and the environment that points it there."""
    data = os.path.join(work, name)
    env = dict(os.environ, XDG_DATA_HOME=data, TMPDIR=work)
    return os.path.join(data, "orvix", "temp"), env


def helps(bin_dir, fails):
    for tool in ("zalp", "orvix-compile", "orvix-link-tool", "orvix-make-samples", "orvix-master-password",
                 "orvix-effect-harness"):
        r = run([os.path.join(bin_dir, tool), "--help"])
        if r is None or r.returncode != 0 or "usage" not in r.stdout.lower():
            fails.append("%s --help: %s" % (tool, (r.returncode, r.stdout, r.stderr) if r else "timed out"))


def compile_arguments(compile_tool, work, fails):
    fifo = os.path.join(work, "fifo")
    os.mkfifo(fifo)
    base = [compile_tool, os.path.join(work, "none.orx"), "--text-boxes"]
    out = ["--out", os.path.join(work, "o.rs1")]
    mach = ["--mach", os.path.join(work, "Mach"), "--machine", "1", "--storage", "2"]
    cases = [
        (["--format", "65538"] + out, "--format 65538"),
        (["--format", "2x"] + out, "--format 2x"),
        (["--format", "16"] + out + mach[:2] + ["--machine", "-1", "--storage", "2"], "--machine -1"),
        (["--format", "16"] + out + mach + ["--max-part", "0"], "--max-part 0"),
        (["--format", "16"] + out + mach + ["--max-part", "-5"], "--max-part -5"),
        (["--format", "16"] + out + mach[:4] + ["--storage", "xyz"], "--storage xyz"),
        (["--format", "16"] + out + mach[:4] + ["--storage", "2:1,x"], "--storage 2:1,x"),
        (["--format", "16"] + out + ["--packages", "/nonexistent"], "--packages /nonexistent"),
        (["--format", "16"] + out + ["--block-size", "0"], "--block-size 0"),
        (["--format", "16"] + out + ["--bogus"], "--bogus"),
        (["--format", "16"] + out + ["--format"], "--format needs a value"),
        (["--format", "16", "--out", fifo], "--out " + fifo + ": not a regular file"),
        (out + ["--sd-image", fifo], "--sd-image " + fifo + ": not a regular file"),
        (["--format", "16"], "--out is missing"),
    ]
    for extra, expected in cases:
        r = run(base + extra)
        if r is None or r.returncode != 2 or expected not in r.stderr or "usage:" not in r.stderr:
            fails.append("orvix-compile %s: %s" % (" ".join(extra), (r.returncode, r.stderr) if r else "timed out"))
    # A compressor that is not there is no fault of the command line: the
    # path and the system's reason, in the run's language, without the usage.
    r = run(base + ["--format", "16"] + out + ["--pack", "--compressor", "/nonexistent/zalp"])
    if r is None or r.returncode != 2 or "/nonexistent/zalp: " not in r.stderr or "usage:" in r.stderr:
        fails.append("orvix-compile --compressor /nonexistent/zalp: %s" % ((r.returncode, r.stderr) if r else "timed out"))
    os.remove(fifo)


def refused(r, expected):
    """A usage error: exit 2, the reason and the usage on stderr."""
    return r is not None and r.returncode == 2 and expected in r.stderr and "usage:" in r.stderr


def link_tool_arguments(link_tool, work, fails):
    """Every case is refused before a board is reached: the TCP board is
    never connected to and the serial one gets no byte."""
    data = os.path.join(work, "data.bin")
    with open(data, "wb") as f:
        f.write(bytes(600))
    master, slave = pty.openpty()
    serial = os.ttyname(slave)
    with socket.socket() as board:
        board.bind(("127.0.0.1", 0))
        board.listen(8)
        tcp = ["--tcp", "127.0.0.1:%d" % board.getsockname()[1]]
        ser = ["--serial", serial]
        cases = [
            (tcp + ["--timeout", "4294967297", "info"], "--timeout 4294967297: not a whole number from 1 to 3600"),
            (tcp + ["--timeout", "0", "info"], "--timeout 0: not a whole number from 1 to 3600"),
            (tcp + ["--timeout", "+5", "info"], "--timeout +5: not a whole number"),
            (tcp + ["--timeout"], "--timeout needs a value"),
            (ser + ["--baud", "4294976896", "info"], "--baud 4294976896: not a whole number from 50 to 4000000"),
            (ser + ["--baud", "-1", "info"], "--baud -1: not a whole number from 50 to 4000000"),
            (ser + ["--baud", "9600x", "info"], "--baud 9600x: not a whole number"),
            (["ping", "127.0.0.1", "--count", "99999999999999999999999"],
             "--count 99999999999999999999999: not a whole number from 1 to 2147483647"),
            (["ping", "127.0.0.1", "--size", "256"], "--size 256: not a whole number from 0 to 255"),
            (tcp + ["--period", "4294967296", "info"], "--period 4294967296: not a whole number from 0 to 3600"),
            (ser + ["send", data, "--cancel-after", "-5"], "--cancel-after -5: not a whole number from 0 to"),
            # Octal 010000 would be 4096, a block size that fits.
            (tcp + ["--block-size", "010000", "info"], "--block-size 010000: not a whole number from 1 to 4096"),
            (tcp + ["--block-size", "0x10", "info"], "--block-size 0x10: not a whole number from 1 to 4096"),
            (tcp + ["--devices", "10", "info"], "--devices 10: not a whole number from 0 to 9"),
            (ser + ["--kind", "5", "info"], "--kind 5: not a whole number from 0 to 4"),
            (tcp + ["--repeat", "101", "transmit", data], "--repeat 101: not a whole number from 1 to 100"),
            (ser + ["send", data, "--sender", "from:-1"], "--sender from:-1: not file, prefix, from:OFFSET"),
            (ser + ["send", data, "--sender", "from:4294967296"], "--sender from:4294967296: not file"),
            (ser + ["send", data, "--sender", "from:0x10"], "--sender from:0x10: not file"),
            (ser + ["send", data, "--sender", "net"], "--sender net: does not fit a serial link"),
            (tcp + ["send", data, "--sender", "file"], "--sender file: does not fit a network link"),
            (tcp + ["--method", "half", "info"], "--method half: not simplex, duplex or response"),
            (tcp + ["command", "1G"], "command 1G: not pairs of hex digits"),
            (["--tcp", "127.0.0.1:0x50", "info"], "--tcp 127.0.0.1:0x50: not an IPv4 address"),
            (["--udp", "127.0.0.1", "--udp-dest", "127.0.0.1:65536", "info"], "--udp-dest 127.0.0.1:65536"),
            (tcp + ser + ["info"], "give exactly one of --serial, --tcp, --udp"),
            (tcp + ["--bogus", "info"], "unknown argument --bogus"),
        ]
        for args, expected in cases:
            r = run([link_tool] + args)
            if not refused(r, expected):
                fails.append("orvix-link-tool %s: %s" % (" ".join(args), (r.returncode, r.stderr) if r else "timed out"))
        board.setblocking(False)
        try:
            board.accept()[0].close()
            fails.append("orvix-link-tool reached the TCP board with a wrong argument")
        except BlockingIOError:
            pass
    if select.select([master], [], [], 0)[0]:
        fails.append("orvix-link-tool wrote to the serial board with a wrong argument: %r" % os.read(master, 64))
    os.close(master)
    os.close(slave)


def other_tool_arguments(bin_dir, work, fails):
    fifo = os.path.join(work, "dump.fifo")
    os.mkfifo(fifo)
    passwords = os.path.join(work, "passwords")
    cases = [
        ("orvix-master-password", ["--file"], "--file needs a value"),
        ("orvix-master-password", ["--file", passwords, "set", "3"], "set 3: the password number is 1 or 2"),
        ("orvix-master-password", ["--file", passwords, "clear", "1", "2"], "extra argument 2"),
        ("orvix-master-password", ["--file", passwords, "reset", "1"], "reset: not an action (set or clear)"),
        ("orvix-master-password", ["--file", passwords, "set"], "set needs the password number (1 or 2)"),
        ("orvix-master-password", ["--file", passwords], "no action given"),
        ("orvix-master-password", ["--bogus", "clear", "1"], "unknown argument --bogus"),
        ("orvix-make-samples", ["--bogus"], "unknown argument --bogus"),
        ("orvix-make-samples", [], "no output folder given"),
        ("orvix-make-samples", [os.path.join(work, "samples"), "more"], "extra argument more"),
        ("orvix-effect-harness", ["--effect", "1", "--format", "99", "--crc"],
         "--format 99: not an image format"),
        ("orvix-effect-harness", ["--effect", "1", "--dump", fifo], "--dump " + fifo + ": not a regular file"),
        ("orvix-effect-harness", ["--effect", "1", "--dump", work], "--dump " + work + ": not a regular file"),
        ("orvix-effect-harness", ["--golden-dump", "1", "0", fifo], fifo + ": not a regular file"),
        ("orvix-effect-harness", ["--golden-dump", "1", "3", fifo], "--golden-dump 1 3: not a whole number from 0 to 2"),
        ("orvix-effect-harness", ["--effect", "1", "--frames", "65536", "--crc"],
         "--frames 65536: not a whole number from 0 to 65535"),
        ("orvix-effect-harness", ["--effect", "0x10", "--crc"], "--effect 0x10: not a whole number"),
        ("orvix-effect-harness", ["--effect", "1", "--board", "96x", "--crc"], "--board 96x: not WxH"),
        ("orvix-effect-harness", ["--effect", "1", "--bogus", "--crc"], "unknown argument --bogus"),
        ("orvix-effect-harness", ["--effect", "1", "--crc", "--png", work], "give exactly one of --crc, --png, --dump"),
        ("orvix-effect-harness", ["--effect"], "--effect needs a value"),
    ]
    for tool, args, expected in cases:
        r = run([os.path.join(bin_dir, tool)] + args, cwd=work)
        if not refused(r, expected):
            fails.append("%s %s: %s" % (tool, " ".join(args), (r.returncode, r.stderr) if r else "timed out"))
    # Nothing was written: no password file, no folder named after the
    # unknown argument, no samples.
    for left in ("passwords", "--bogus", "samples"):
        if os.path.exists(os.path.join(work, left)):
            fails.append("a refused run left %s" % left)
    os.remove(fifo)


def pipes_as_movies(bin_dir, work, fails):
    fifo = os.path.join(work, "movie.kmv")
    os.mkfifo(fifo)
    scenario = os.path.join(work, "movie.orx")
    movie_scenario(scenario, fifo)
    r = run([os.path.join(bin_dir, "orvix-compile"), scenario, "--format", "16", "--out",
             os.path.join(work, "movie.rs1"), "--text-boxes", "--temp", os.path.join(work, "tm")])
    if r is None or r.returncode != 1 or "movie.kmv" not in r.stderr:
        fails.append("a pipe as the movie of orvix-compile: %s" % ((r.returncode, r.stderr) if r else "timed out",))
    r = run([os.path.join(bin_dir, "orvix-effect-harness"), "--effect", "1", "--movie", fifo, "--crc"])
    if r is None or r.returncode == 0 or "movie.kmv" not in r.stderr:
        fails.append("a pipe as the movie of orvix-effect-harness: %s" % ((r.returncode, r.stderr) if r else "timed out",))
    os.remove(fifo)


def send_refuses_a_device(link_tool, fails):
    with socket.socket() as board:
        board.bind(("127.0.0.1", 0))
        board.listen(1)
        port = board.getsockname()[1]
        # In a Korean environment with no profile: the program's Korean text.
        korean = dict(os.environ, LANG="ko_KR.UTF-8", LC_ALL="", LC_MESSAGES="",
                      XDG_CONFIG_HOME="/nonexistent/orvix-config")
        r = run([link_tool, "--tcp", "127.0.0.1:%d" % port, "--timeout", "2", "send", "/dev/zero"], env=korean)
        if r is None or r.returncode != 1 or "/dev/zero을(를) 열 수 없습니다" not in r.stderr:
            fails.append("send /dev/zero: %s" % ((r.returncode, r.stdout, r.stderr) if r else "timed out",))
        board.setblocking(False)
        try:
            board.accept()[0].close()
            fails.append("send /dev/zero reached the board")
        except BlockingIOError:
            pass


def samples_under_a_size_limit(make_samples, samples_dir, work, fails):
    out = os.path.join(work, "samples")
    r = run([make_samples, out], cwd=samples_dir)
    if r is None or r.returncode != 0:
        fails.append("orvix-make-samples: %s" % ((r.returncode, r.stderr) if r else "timed out",))
        return
    folder = os.path.join(out, "Getting started")
    before = {n: open(os.path.join(folder, n), "rb").read() for n in os.listdir(folder)}
    limit = min(len(b) for b in before.values()) // 2

    def small_files():
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

    r = run([make_samples, out], cwd=samples_dir, preexec_fn=small_files)
    if r is None or r.returncode != 1 or os.strerror(errno.EFBIG) not in r.stderr:
        fails.append("orvix-make-samples under a size limit: %s" % ((r.returncode, r.stderr) if r else "timed out",))
    after = {n: open(os.path.join(folder, n), "rb").read() for n in os.listdir(folder)}
    if after != before:
        fails.append("orvix-make-samples under a size limit changed %r" % sorted(
            n for n in set(after) | set(before) if after.get(n) != before.get(n)))


def item_files_under_a_size_limit(compile_tool, samples_dir, work, fails):
    scenario = os.path.join(work, "item.orx")
    movie = os.path.join(samples_dir, "sample.kmv")
    movie_scenario(scenario, movie)
    mach = os.path.join(work, "Mach")
    folder = os.path.join(mach, "1")
    # "--storage 2": the board holds no file. The first run leaves the
    # movie's files of another format, which the second must replace.
    args = [compile_tool, scenario, "--out", os.path.join(work, "item.rs1"), "--text-boxes",
            "--mach", mach, "--machine", "1", "--storage", "2"]
    r = run(args + ["--format", "8"])
    if r is None or r.returncode != 0 or not os.path.isfile(os.path.join(folder, "24.knt")):
        fails.append("item-file compile: %s" % ((r.returncode, r.stderr) if r else "timed out",))
        return
    # What the first run left: the index and the files it names.
    before = {n: open(os.path.join(folder, n), "rb").read() for n in os.listdir(folder)}
    # Room for the container and the index, not for the movie's frames.
    limit = os.path.getsize(movie) // 2

    def small_files():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

    r = run(args + ["--format", "16"], preexec_fn=small_files)
    if (r is None or r.returncode != 1 or "24.knt" not in r.stderr or
            os.strerror(errno.EFBIG) not in r.stderr):
        fails.append("item-file compile under a size limit: %s" % ((r.returncode, r.stdout, r.stderr) if r else
                                                                   "timed out",))
    # Nothing of the failed run; the files the index names stay whole and
    # as they were.
    after = {n: open(os.path.join(folder, n), "rb").read() for n in os.listdir(folder)}
    if after != before:
        fails.append("item-file compile under a size limit changed the board folder: %r, was %r" % (
            sorted(after), sorted(before)))


def signals_remove_the_work_folder(compile_tool, samples_dir, work, fails):
    # A scenario that compiles; the compressor is a script that says it has
    # started and then waits, so the run is caught while it waits.
    scenario = os.path.join(work, "sig.orx")
    movie_scenario(scenario, os.path.join(samples_dir, "sample.kmv"))
    own, env = own_temp(work, "data")
    os.makedirs(own)
    os.chmod(own, 0o700)
    # A folder of a run that was killed outright: its process is gone.
    dead = subprocess.Popen(["true"])
    dead.wait()
    stale = os.path.join(own, "orvix-compile-%d-AbCdEf" % dead.pid)
    os.makedirs(stale)
    open(os.path.join(stale, "left.bin"), "wb").close()
    started = os.path.join(work, "started")
    script = os.path.join(work, "slow-zalp")
    with open(script, "w") as f:
        f.write("#!/bin/sh\necho $$ > '%s.tmp' && mv '%s.tmp' '%s'\nexec sleep 600\n" % (started, started, started))
    os.chmod(script, 0o755)
    for sig in (signal.SIGTERM, signal.SIGINT):
        if os.path.exists(started):
            os.remove(started)
        p = subprocess.Popen([compile_tool, scenario, "--format", "16", "--out", os.path.join(work, "sig.rs1"),
                              "--text-boxes", "--pack", "--compressor", script],
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
        deadline = time.monotonic() + LIMIT
        while not os.path.exists(started) and p.poll() is None and time.monotonic() < deadline:
            time.sleep(0.05)
        if not os.path.exists(started):
            p.kill()
            fails.append("signal %d: the compressor never started: %s" % (sig, p.communicate()[1]))
            continue
        if os.path.exists(stale):
            fails.append("the folder of a run that was killed outright is still there")
        if not any(n.startswith("orvix-compile-%d-" % p.pid) for n in os.listdir(own)):
            fails.append("signal %d: the run has no work folder of its own: %r" % (sig, os.listdir(own)))
        compressor = int(open(started).read())
        p.send_signal(sig)
        try:
            status = p.wait(LIMIT)
        except subprocess.TimeoutExpired:
            p.kill()
            status = None
        p.stderr.close()
        if status != -sig:
            fails.append("signal %d: the run ended with %s" % (sig, status))
        left = [n for n in os.listdir(own) if n.startswith("orvix-compile")]
        if left:
            fails.append("signal %d left %r" % (sig, left))
        # The compressor ends with the run (its parent); it is not ours to
        # wait for, so it is watched until it is gone, within the bound.
        while time.monotonic() < deadline:
            try:
                os.kill(compressor, 0)
            except ProcessLookupError:
                break
            time.sleep(0.05)
        else:
            os.kill(compressor, signal.SIGKILL)
            fails.append("signal %d: the compressor outlived the run" % sig)


def homes_in_other_letters(compile_tool, work, fails):
    # The copies taken out of a scenario are named in the Korean code page:
    # a data folder or a TMPDIR in letters it lacks puts the run's work
    # folder where the code page holds its path, so the picture the
    # scenario holds is compiled as under a plain home.
    scenario = os.path.join(work, "letters.orx")
    picture_scenario(scenario, os.path.join(work, "gone", "picture.bmp"))
    plain = None
    for home, tmpdir in (("plain", ""), ("写真", ""), ("😀", "写真"), ("Kişi", "Kişi")):
        data = os.path.join(work, "letters", home)
        env = dict(os.environ, XDG_DATA_HOME=data, TMPDIR=os.path.join(work, "letters", tmpdir))
        os.makedirs(env["TMPDIR"], exist_ok=True)
        out = os.path.join(work, "letters-%s.rs1" % home)
        r = run([compile_tool, scenario, "--format", "16", "--out", out, "--text-boxes"], env=env)
        if r is None or r.returncode != 0:
            fails.append("compile with its data in %s: %s" % (home, (r.returncode, r.stderr) if r else "timed out"))
            continue
        with open(out, "rb") as f:
            made = f.read()
        plain = plain if plain is not None else made
        if made != plain:
            fails.append("compile with its data in %s made other board data" % home)
        own = os.path.join(data, "orvix", "temp")
        left = [n for n in os.listdir(own) if n.startswith("orvix-compile")] if os.path.isdir(own) else []
        left += [n for n in os.listdir(env["TMPDIR"]) if n.startswith("orvix-compile")]
        if left:
            fails.append("compile with its data in %s left %r" % (home, left))


def transmit_removes_its_work_folder(link_tool, samples_dir, work, fails):
    # A board that takes the connection and never answers: the transmit
    # waits in its first check, its work folder made, until it is ended.
    scenario = os.path.join(work, "tx.orx")
    movie_scenario(scenario, os.path.join(samples_dir, "sample.kmv"))
    own, env = own_temp(work, "txdata")
    with socket.socket() as board:
        board.bind(("127.0.0.1", 0))
        board.listen(1)
        p = subprocess.Popen([link_tool, "--tcp", "127.0.0.1:%d" % board.getsockname()[1], "--timeout", "600",
                              "transmit", scenario], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        deadline = time.monotonic() + LIMIT
        folder = []
        while not folder and p.poll() is None and time.monotonic() < deadline:
            time.sleep(0.05)
            folder = [n for n in (os.listdir(own) if os.path.isdir(own) else [])
                      if n.startswith("orvix-transmit-%d-" % p.pid)]
        if not folder:
            p.kill()
            p.wait()
            fails.append("transmit: no work folder of its own appeared")
            return
        p.send_signal(signal.SIGTERM)
        try:
            status = p.wait(LIMIT)
        except subprocess.TimeoutExpired:
            p.kill()
            status = p.wait()
    left = os.listdir(own)
    if status != -signal.SIGTERM or left:
        fails.append("transmit ended by SIGTERM: status %s, left %r" % (status, left))


def failures_end_no_line_in_a_blank(bin_dir, work, fails):
    compile_tool = os.path.join(bin_dir, "orvix-compile")
    link_tool = os.path.join(bin_dir, "orvix-link-tool")
    junk = os.path.join(work, "junk.orx")
    with open(junk, "wb") as f:
        f.write(b"no scenario")
    missing = os.path.join(work, "missing.orx")
    # A port nobody listens on: the connection is refused at once.
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        closed = "127.0.0.1:%d" % s.getsockname()[1]
    runs = [
        [compile_tool, junk, "--format", "1", "--out", os.path.join(work, "o.bin")],
        [compile_tool, missing, "--format", "1", "--out", os.path.join(work, "o.bin")],
        [compile_tool, "--sd-format", os.path.join(work, "no", "card.img"), "--yes"],
        [link_tool, "--tcp", closed, "--timeout", "1", "send", missing],
        [link_tool, "--tcp", closed, "--timeout", "1", "connect"],
        [link_tool, "--tcp", closed, "--timeout", "1", "transmit", junk],
        [link_tool, "--serial", os.path.join(work, "no-port"), "info"],
    ]
    for language in range(4):  # English, Korean, Turkish, Japanese
        config = os.path.join(work, "config-%d" % language)
        folder = os.path.join(config, "Local AppWizard-Generated Applications")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "Orvix.profile"), "w") as f:
            f.write("[Language]\nlanguage=i:%d\n" % language)
        env = dict(os.environ, XDG_CONFIG_HOME=config)
        for args in runs:
            r = run(args, env=env, cwd=work)
            name = "language %d: %s" % (language, " ".join(os.path.basename(a) for a in args))
            if r is None:
                fails.append("%s: still running after %d s" % (name, LIMIT))
                continue
            if r.returncode == 0:
                fails.append("%s: succeeded where it should fail" % name)
            for line in (r.stdout + r.stderr).splitlines():
                if line.endswith((" ", "\t")):
                    fails.append("%s: a line ends in a blank: %r" % (name, line))


def hand_written_profile(bin_dir, work, fails):
    link_tool = os.path.join(bin_dir, "orvix-link-tool")
    config = os.path.join(work, "config-by-hand")
    folder = os.path.join(config, "Local AppWizard-Generated Applications")
    os.makedirs(folder, exist_ok=True)
    env = dict(os.environ, XDG_CONFIG_HOME=config)
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        closed = "127.0.0.1:%d" % s.getsockname()[1]
    cases = [
        # text, the word of the connect failure, the line named (None: no line)
        (b"[Language]\r\nlanguage = 2 ; Turkish\r\n", "ba\u015far\u0131s\u0131z", None),
        (b"\xff\xfe" + "[Language]\r\nlanguage=2\r\n".encode("utf-16-le"), "ba\u015far\u0131s\u0131z", None),
        (b"[Language]\nlanguage=i:2 ; Turkish\n", "ba\u015far\u0131s\u0131z", None),
        (b"[Language]\rlanguage = \"Turkish\"\r[COM]\rPORT=3\r", "failed", "line numbers: 2)"),
        (b"ORVIX-PROFILE 1\n[Language]\nlanguage=i:0\n", "failed", "could not be read"),
    ]
    for text, word, named in cases:
        with open(os.path.join(folder, "Orvix.profile"), "wb") as f:
            f.write(text)
        r = run([link_tool, "--tcp", closed, "--timeout", "1", "connect"], env=env, cwd=work)
        if r is None:
            fails.append("profile %r: still running after %d s" % (text, LIMIT))
            continue
        if not r.stdout.splitlines() or not r.stdout.splitlines()[-1].startswith(word):
            fails.append("profile %r: expected a line starting %r: %r" % (text, word, r.stdout))
        if named is None and r.stderr:
            fails.append("profile %r: nothing to say, said %r" % (text, r.stderr))
        if named is not None and named not in r.stderr:
            fails.append("profile %r: expected %r on stderr: %r" % (text, named, r.stderr))
        if named is not None and "the file is left as it is" not in r.stderr:
            fails.append("profile %r: not said to be left as it is: %r" % (text, r.stderr))
        if sorted(os.listdir(folder)) != ["Orvix.profile"]:
            fails.append("profile %r: the tool wrote beside it: %r" % (text, sorted(os.listdir(folder))))
        with open(os.path.join(folder, "Orvix.profile"), "rb") as f:
            if f.read() != text:
                fails.append("profile %r: the tool changed it" % (text,))


def card_folder_not_made(compile_tool, samples_dir, work, fails):
    scenario = os.path.join(work, "card.orx")
    movie_scenario(scenario, os.path.join(samples_dir, "sample.kmv"))
    blocked = os.path.join(work, "card-blocked")
    os.makedirs(blocked)
    open(os.path.join(blocked, "eRes"), "w").close()
    plain = os.path.join(work, "card-file")
    open(plain, "w").close()
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config-card"))
    cases = [
        # card root, the folder named, the system's reason
        (blocked, os.path.join(blocked, "eRes") + "/", os.strerror(errno.EEXIST)),
        (plain, os.path.join(plain, "eRes") + "/", os.strerror(errno.ENOTDIR)),
    ]
    for root, folder, reason in cases:
        r = run([compile_tool, scenario, "--format", "16", "--out", os.path.join(work, "card.rs1"), "--sd-card", root],
                env=env, cwd=work)
        if r is None or r.returncode != 1 or ("Couldn't create " + folder) not in r.stderr or reason not in r.stderr:
            fails.append("--sd-card %s: %s" % (root, (r.returncode, r.stderr) if r else "timed out"))


def main(bin_dir, samples_dir):
    bin_dir, samples_dir = os.path.abspath(bin_dir), os.path.abspath(samples_dir)
    fails = []
    with tempfile.TemporaryDirectory(prefix="orvix-tools-") as work:
        helps(bin_dir, fails)
        compile_arguments(os.path.join(bin_dir, "orvix-compile"), work, fails)
        pipes_as_movies(bin_dir, work, fails)
        send_refuses_a_device(os.path.join(bin_dir, "orvix-link-tool"), fails)
        link_tool_arguments(os.path.join(bin_dir, "orvix-link-tool"), work, fails)
        other_tool_arguments(bin_dir, work, fails)
        samples_under_a_size_limit(os.path.join(bin_dir, "orvix-make-samples"), samples_dir, work, fails)
        item_files_under_a_size_limit(os.path.join(bin_dir, "orvix-compile"), samples_dir, work, fails)
        signals_remove_the_work_folder(os.path.join(bin_dir, "orvix-compile"), samples_dir, work, fails)
        homes_in_other_letters(os.path.join(bin_dir, "orvix-compile"), work, fails)
        transmit_removes_its_work_folder(os.path.join(bin_dir, "orvix-link-tool"), samples_dir, work, fails)
        failures_end_no_line_in_a_blank(bin_dir, work, fails)
        hand_written_profile(bin_dir, work, fails)
        card_folder_not_made(os.path.join(bin_dir, "orvix-compile"), samples_dir, work, fails)
    for f in fails:
        print(f)
    return 1 if fails else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:3]))
