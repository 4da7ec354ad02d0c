#!/usr/bin/env python3
"""Fails when a file includes from a floor above its own.

Floors, lowest first (a file may include from its own floor or below):
  0  platform/, resources/
  1  orvix/model/
  2  orvix/render/, orvix/link/, zalp/
  3  orvix/files/, orvix/compiler/, serlok/core/
  4  GUI: orvix/controls/, every ui/ folder, orvix/editor/, orvix/app/,
     serlok/ (but its core)
Tests, fuzz targets, tools and benchmarks sit on no floor: they may include
anything. Includes are taken as written ("orvix/render/x.h"); a plain
"x.h" names the file's own folder.

usage: check-floors.py [ROOT]   (default: the repository)
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCES = ('.h', '.hh', '.hpp', '.c', '.cc', '.cpp', '.cxx', '.inc', '.ipp')
EXEMPT_PARTS = {'tests', 'fuzz', 'bench', 'tools', 'build'}


def floor_of(path):
    """The floor of a repository-relative path, or None when it has none."""
    parts = path.split('/')
    if 'ui' in parts[:-1]:
        return 4
    if path.startswith(('platform/', 'resources/')):
        return 0
    if path.startswith('orvix/model/'):
        return 1
    if path.startswith(('orvix/render/', 'orvix/link/', 'zalp/')):
        return 2
    if path.startswith(('orvix/files/', 'orvix/compiler/', 'serlok/core/')):
        return 3
    if path.startswith(('orvix/controls/', 'orvix/editor/', 'orvix/app/', 'serlok/')):
        return 4
    return None


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..')
    root = os.path.abspath(root)
    bad = []
    for top, dirs, files in os.walk(root):
        rel_top = os.path.relpath(top, root)
        dirs[:] = [d for d in dirs
                   if not d.startswith('.') and not d.startswith('build')]
        for name in files:
            if not name.endswith(SOURCES):
                continue
            rel = os.path.normpath(os.path.join(rel_top, name)).replace(os.sep, '/')
            if EXEMPT_PARTS & set(rel.split('/')[:-1]):
                continue
            own = floor_of(rel)
            if own is None:
                continue
            with open(os.path.join(top, name), encoding='utf-8', errors='replace') as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = m.group(1)
                    if '/' not in target:
                        continue  # the file's own folder
                    theirs = floor_of(target)
                    if theirs is not None and theirs > own:
                        bad.append(f'{rel}:{number}: floor {own} includes "{target}" (floor {theirs})')
    if bad:
        print('includes from a higher floor:')
        print('\n'.join(bad))
        return 1
    print('every include stays on its floor or below')
    return 0


if __name__ == '__main__':
    sys.exit(main())
