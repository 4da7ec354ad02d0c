#!/usr/bin/python3
"""Builds the resource modules of a program from its text table.

usage: build_resources.py TABLE OUT_CPP SYMBOL LANG_DIR PREFIX

Writes OUT_CPP, a C++ table of the Korean texts named SYMBOL (the program's
own resources), and the language modules LANG_DIR/<PREFIX>Eng.dll, Jpn, Tur
and Kor in the module format that platform/resources.h reads.
"""
import os
import struct
import sys

KINDS = {"str": 1, "menu": 2, "tool": 3, "dlg": 4}
KIND_NAMES = {1: "String", 2: "Menu", 3: "Toolbar", 4: "Dialog"}
LANGS = [("ko", "Kor"), ("en", "Eng"), ("ja", "Jpn"), ("tr", "Tur")]


def fail(path, line, msg):
    sys.exit(f"{path}:{line}: {msg}")


def unescape(cell, path, line):
    if len(cell) >= 2 and cell[0] == '"' and cell[-1] == '"':
        cell = cell[1:-1]
    out = []
    i = 0
    while i < len(cell):
        c = cell[i]
        if c == "\\":
            if i + 1 >= len(cell):
                fail(path, line, "a backslash ends the cell")
            n = cell[i + 1]
            if n == "t":
                out.append("\t")
            elif n == "n":
                out.append("\n")
            elif n == "\\":
                out.append("\\")
            else:
                fail(path, line, f"unknown escape \\{n}")
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def parse_id(kind, text, path, line):
    try:
        if kind == 4:
            dlg, _, ctl = text.partition("/")
            d, c = int(dlg), int(ctl or "0")
            if not (0 <= d < 65536 and 0 <= c < 65536):
                raise ValueError
            return (d << 16) | c
        v = int(text)
        if not 0 <= v < 2**32:
            raise ValueError
        return v
    except ValueError:
        fail(path, line, f"bad id {text!r}")


def read_table(path):
    rows = {}
    last = None
    with open(path, encoding="utf-8") as f:
        for n, raw in enumerate(f, 1):
            raw = raw.rstrip("\n").rstrip("\r")
            if not raw.strip() or raw.startswith("#"):
                continue
            cells = raw.split("\t")
            if len(cells) < 4 or len(cells) > 7:
                fail(path, n, f"expected 4 to 7 tab-separated cells, found {len(cells)}")
            cells += [""] * (7 - len(cells))
            kind = KINDS.get(cells[1])
            if kind is None:
                fail(path, n, f"unknown kind {cells[1]!r}")
            rid = parse_id(kind, cells[0], path, n)
            key = (kind, rid)
            if key in rows:
                fail(path, n, f"{cells[1]} {cells[0]} is already defined")
            if last is not None and key < last:
                print(f"{path}:{n}: warning: rows out of order (keep them sorted by kind, then id)",
                      file=sys.stderr)
            last = key
            texts = {lang: unescape(cells[3 + i], path, n) for i, (lang, _) in enumerate(LANGS)}
            if not texts["ko"]:
                fail(path, n, "the Korean text is missing")
            if not texts["en"]:
                texts["en"] = texts["ko"]
            for lang in ("ja", "tr"):
                if not texts[lang]:
                    texts[lang] = texts["en"]
            rows[key] = (cells[2], texts)
    return rows


def c_string(s):
    out = []
    for b in s.encode("utf-8"):
        if b in (0x22, 0x5C) or b < 0x20 or b >= 0x7F or b == 0x3F:
            out.append(f"\\{b:03o}")
        else:
            out.append(chr(b))
    return '"' + "".join(out) + '"'


def write_if_changed(path, data):
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return
    except OSError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    table, out_cpp, symbol, lang_dir, prefix = sys.argv[1:]
    rows = read_table(table)
    keys = sorted(rows)

    lines = [
        "// Generated from " + os.path.basename(table) + " by build_resources.py; do not edit.",
        '#include "platform/resources.h"',
        "",
        "namespace orvix {",
        "namespace {",
        "const ResourceEntry kEntries[] = {",
    ]
    for kind, rid in keys:
        name, texts = rows[(kind, rid)]
        lines.append(f"    {{ResKind::{KIND_NAMES[kind]}, {rid}u, {c_string(texts['ko'])}}},  // {name}")
    lines += [
        "};",
        "} // namespace",
        "",
        f"std::span<const ResourceEntry> {symbol}() {{ return kEntries; }}",
        "",
        "} // namespace orvix",
        "",
    ]
    write_if_changed(out_cpp, "\n".join(lines).encode("utf-8"))

    os.makedirs(lang_dir, exist_ok=True)
    for lang, suffix in LANGS:
        blob = bytearray(b"ORVXRES1")
        blob += struct.pack("<I", len(keys))
        for kind, rid in keys:
            text = rows[(kind, rid)][1][lang].encode("utf-8")
            blob += struct.pack("<B3xII", kind, rid, len(text)) + text
        write_if_changed(os.path.join(lang_dir, f"{prefix}{suffix}.dll"), bytes(blob))


if __name__ == "__main__":
    main()
