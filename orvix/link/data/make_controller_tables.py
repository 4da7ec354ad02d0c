#!/usr/bin/python3
"""Writes the controller catalogue and the module type lists as C++ tables.

controller_models.tsv: model code, image format codes (list position
order), colour bits, run-mode class, wide board (block layout), module list.
module_lists.tsv: list, position, Korean text, English text.
Usage: make_controller_tables.py MODELS LISTS OUT.inc
"""
import sys


def rows(path):
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            yield n, line.split("\t")


def cstr(text):
    out = []
    for b in text.encode("utf-8"):
        if b in (0x22, 0x5C) or b < 0x20 or b > 0x7E:
            out.append("\\%03o" % b)
        else:
            out.append(chr(b))
    return '"' + "".join(out) + '"'


def main():
    models_path, lists_path, out_path = sys.argv[1:4]
    lists = {}
    for n, cells in rows(lists_path):
        if len(cells) != 4:
            sys.exit(f"{lists_path}:{n}: four cells expected")
        name, pos, ko, en = cells
        entries = lists.setdefault(name, [])
        if int(pos) != len(entries):
            sys.exit(f"{lists_path}:{n}: position {pos} out of order")
        entries.append((ko, en))
    names = sorted(lists)
    index = {name: i for i, name in enumerate(names)}
    models = []
    seen = set()
    for n, cells in rows(models_path):
        if len(cells) != 6:
            sys.exit(f"{models_path}:{n}: six cells expected")
        code, formats, bits, run_class, wide, lst = cells
        code = int(code, 16)
        if code in seen:
            sys.exit(f"{models_path}:{n}: model {code:#06x} twice")
        seen.add(code)
        fmts = [int(x) for x in formats.split(",")]
        if not 1 <= len(fmts) <= 2 or lst not in index:
            sys.exit(f"{models_path}:{n}: bad formats or list")
        models.append((code, fmts, int(bits), int(run_class), int(wide), index[lst]))
    models.sort()
    with open(out_path, "w", encoding="ascii") as out:
        out.write("// Written by make_controller_tables.py from controller_models.tsv and\n")
        out.write("// module_lists.tsv; do not edit.\n")
        for name in names:
            out.write(f"static const ModuleListEntry k{name}[] = {{\n")
            for ko, en in lists[name]:
                out.write(f"    {{{cstr(ko)}, {cstr(en)}}},\n")
            out.write("};\n")
        out.write("static const ModuleList kModuleLists[] = {\n")
        for name in names:
            out.write(f"    {{{cstr(name)}, k{name}, {len(lists[name])}}},\n")
        out.write("};\n")
        out.write("static const ControllerModel kControllerModels[] = {\n")
        for code, fmts, bits, run_class, wide, lst in models:
            second = fmts[1] if len(fmts) > 1 else 0
            out.write(f"    {{0x{code:04X}, {{{fmts[0]}, {second}}}, {len(fmts)}, {bits}, {run_class}, "
                      f"{'true' if wide else 'false'}, {lst}}},\n")
        out.write("};\n")


if __name__ == "__main__":
    main()
