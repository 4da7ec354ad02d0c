#!/usr/bin/env python3
"""Fails when the program's code, or a console tool, holds words for people
that the text table does not carry in every language.

What the program and the tools tell a person (the reason a file, a picture,
a compile or a board failed, a window's message, a tool's lines) must read
in the interface language: such a sentence is a row of resources/orvix_strings.tsv, and the
code holds its English text only as the stand-in used where no module is
loaded (Reason in platform/reasons.h, or a table of its own beside an id).
So every string literal of these folders that reads as English words must be
the English text of a row whose Korean, Japanese and Turkish cells are
filled, or be one of the few texts listed below that are not the program's
sentences (names, wire texts, and the fixed English texts that boards and
stored files expect).

A literal reads as words when it holds two words of letters next to each
other, a value's mark between them or not ("cannot open", "Not connected",
"container %d bytes"); a word alone is not looked at (the tools' tests read
their lines in every language). Comments are not looked at; the literals
of one expression written side by side count as one.

usage: check-own-words.py [ROOT]   (default: the repository)
"""
import os
import re
import sys

# Folders whose words reach people through the program or the tools.
FOLDERS = ('platform/', 'orvix/', 'zalp/', 'tools/')
EXEMPT_PARTS = {'tests', 'fuzz', 'testing', 'build'}
SOURCES = ('.h', '.cpp')

# Files that are no words of the program to a person: developer harnesses
# and generators whose output only a developer reads, the effect
# catalogue's names (a table of their own, Korean and English by design),
# the refusals of the tools' arguments (English, as the usage they point
# at), and the messages between this program and the movie tool, which no
# window shows (the program runs on without them).
EXEMPT_FILES = {
    'orvix/render/effect_catalogue.cpp',
    'orvix/render/effect_harness.cpp',
    'tools/effect_harness.cpp',
    'tools/make_image_package.cpp',
    'tools/make_samples.cpp',
    'tools/master_password_tool.cpp',
    'tools/tool_args.h',
    'platform/outside_messages_posix.cpp',
}

# Calls whose literals are for developers: a compile-time check's message,
# and a console tool's usage refusal (English, as the usage is).
DEVELOPER_CALLS = ('static_assert', 'Usage')
# Definitions whose literals are for developers: the tools' usage texts.
DEVELOPER_DEFINITIONS = ('kUsage',)

# Literals that read as words but are not the program's sentences, by file.
NOT_SENTENCES = {
    # The windows: names (fonts, file kinds, the document template, the
    # profile's section), the program's usage (English, as the tools'), and
    # the fixed English messages the windows show in every language. The
    # range message of the reply time-out is the toolkit layer's own range
    # message, in English; a network dialog made without the ping (tests)
    # says so.
    'orvix/app/orvix_app.cpp': {'Recent File List', ' Load Error', 'Orvix View'},
    # The desktop's catalogue key of its Cancel (context and text), looked up,
    # never shown.
    'orvix/app/toolkit_catalogue.cpp': {'Stock label\\x04_Cancel'},
    'orvix/app/orvix_app.h': {'usage: orvix [SCENARIO.orx]\n       orvix --help\n'
                              'Opens the editor with a new scenario, or with the scenario file given.\n'},
    'orvix/compiler/ui/registered_scenario_dlg.cpp': {'MS Sans Serif'},
    'orvix/compiler/ui/registered_scenario_item_dlg.cpp': {'Orvix Document (*.orx)|*.orx;*.ORX'},
    'orvix/compiler/ui/registered_scenario_item_dlg.h': {'File Not Found  or not Format. !!!!   '},
    'orvix/compiler/ui/transfer_dlg.cpp': {' Couldn\'t Open index.dat    '},
    'orvix/compiler/ui/transfer_meter.cpp': {'Send Device : RX1001-%d'},
    'orvix/editor/editor_form.cpp': {'Courier New'},
    'orvix/editor/text_add_dlg.cpp': {'MS Sans Serif'},
    'orvix/link/ui/board_info_dlg.cpp': {'Total pixel under 98304.   ', 'Total pixel under 153600.   '},
    'orvix/link/ui/special_size_dlg.cpp': {'Total modules under 65536.   '},
    'orvix/link/ui/comm_setup_dlg.cpp': {'Multiplex Port', 'Please enter an integer between 1 and 60.'},
    'orvix/link/ui/net_connect_dlg.cpp': {'Ping is not available in this build.'},
    'orvix/link/ui/package_dialogs.cpp': {'Torvane Files (*.kpk)|*.kpk;*.kzp', "Couldn't connect a RX1001-",
                                          "Couldn't open COM"},
    'orvix/link/ui/xml_setup_dlg.cpp': {'Times New Roman'},
    'orvix/render/ui/effect_lists.cpp': {'Action Group', 'Action Item'},
    # The style sheet the toolkit reads for the tool bar's buttons.
    'orvix/app/main_frame.cpp': {'#orvix-main-toolbar button { padding-left: 4px; padding-right: 4px; }'},

    # Names: font families, a picture format, the profile's key, file
    # formats of others.
    'platform/font.h': {'DejaVu Sans', 'DejaVu Serif', 'Liberation Sans', 'Noto Sans CJK JP'},
    # (and the fontconfig rules that alias the Windows names).
    'platform/font_freetype.cpp': {'Liberation Sans', 'Liberation Serif', 'Liberation Mono', 'Noto Sans CJK',
                                   'ms sans serif', 'times new roman', 'courier new',
                                   '<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n<fontconfig>\n',
                                   '  <alias binding="same"><family>'},
    'orvix/model/editor_services.h': {'MS Sans Serif'},
    'orvix/model/editor_settings.cpp': {'MS Sans Serif'},
    'orvix/render/font_preview.cpp': {'MS Sans Serif'},
    'platform/picture.cpp': {'Sun raster'},
    # libtiff's own warning, looked for in what it says, never shown.
    'platform/picture_tiff.cpp': {'Premature end'},
    'platform/picture_small.cpp': {'Sun raster'},
    'platform/profile.h': {'Local AppWizard-Generated Applications'},
    'orvix/model/desktop_entry.cpp': {'[Desktop Entry]\nType=Application\nName='},
    'orvix/link/source_elements.cpp': {'<!doctype html'},
    'orvix/link/board_password.cpp': {'# Master passwords of the board dialogs (yescrypt hashes).\n'},
    'orvix/link/special_size.cpp': {'Air quality'},
    'orvix/compiler/direct_scenario_list.cpp': {'<media src=\"'},
    'orvix/model/editor_geometry.h': {'first col,first row ~ last col,last row'},
    # The compressor program's banner and usage, fixed English texts.
    'zalp/compressor.h': {'Zalp Compress ver 1.0  2004.7.8',
                          'Usage : -option src_file [target_file]\n \t\t\t -c : Zip\n \t\t\t -d : Uncompress\n'},
    'zalp/compressor.cpp': {'in file = %s\n'},
    # English texts the program shows in every language:
    # names of display formats, the boards' and the link's fixed messages,
    # item descriptions, a module that does not load.
    'orvix/model/format_names.cpp': {'Centigrade Display', 'Fahrenheit Display', 'Humidity Display',
                                     'Centigrade Display 1', 'Fahrenheit Display 1', 'Humidity Display 1',
                                     'Humidity Display 2', 'Humidity Display 3'},
    'orvix/model/item_dialog_values.cpp': {'Centigrade Display', 'Fahrenheit Display', 'Humidity Display',
                                           'Centigrade Display 1', 'Fahrenheit Display 1', 'Humidity Display 1',
                                           'Humidity Display 2', 'Humidity Display 3'},
    'orvix/model/movie_file.cpp': {"' Couldn't Open."},
    'orvix/model/property_values.cpp': {'Please enter an integer between %lld and %lld.'},
    'orvix/link/board_info_form.cpp': {'Screen Dump', 'SD Frame Show'},
    'orvix/link/board_settings_command.cpp': {'Board Font Update : %s', 'Board Application Update',
                                              'Board Os Update'},
    'orvix/link/connection.cpp': {"COM%d, %dbps : RX2001 couldn't find or respond",
                                  'COM%d, %dbps : \nRX2001 Connecting Count Search',
                                  "COM%d, %dbps : \nRX2001 Device%d couldn't connect.",
                                  'RX1001 Count Search', 'RX1001 Count Search ...', 'Master Device 1 Connect',
                                  'Master Device 1 Connect ...', 'Port Error [%d] : '},
    'orvix/link/external_report.cpp': {'Found a Html Site.', 'Found a Xml Site.',
                                       'Begin Date\t: 20%d.%d.%d\n'},
    'orvix/link/external_report.h': {'Couldn\'t connect the Target Board : Status        ',
                                     'Couldn\'t connect the Target Board : Board Info         ',
                                     'Couldn\'t connect the Target Board : Special Info         ',
                                     'Couldn\'t connect the Target Board         ',
                                     'Don\'t support the Target Board         '},
    'orvix/files/item_row_text.cpp': {'Fill Color : %s', 'Embed File Not Found - Type:%d, Code:%d',
                                      'Local Tab Position'},
    'orvix/files/item_table_print.cpp': {'Unsupported item format.'},
    'orvix/compiler/compile_strings.h': {"Couldn't Res File Compress"},
    'orvix/compiler/transmit_scenario.cpp': {"Couldn't Res File Compress", ' Couldn\'t Open index.dat    '},
    'tools/tool_language.h': {'%s: %s Load Error\n'},
}

LITERAL = re.compile(r'(?:u8|L|u|U)?"((?:[^"\\\n]|\\.)*)"')
SPACE = re.compile(r'\s*')  # what may stand between the parts of a joined literal
WORDS = re.compile(r'[A-Za-z][A-Za-z\']*[a-z]\s+[A-Za-z][a-z]+')
FORMAT_MARK = re.compile(r'%[-+ #0-9.]*(?:ll|l|z|h)?[a-zA-Z]')
LETTERS = {
    'ko': re.compile(r'[\uac00-\ud7a3]'),
    'ja': re.compile(r'[\u3040-\u30ff\u4e00-\u9fff]'),
}


def unescape_cell(cell):
    if len(cell) >= 2 and cell[0] == '"' and cell[-1] == '"':
        cell = cell[1:-1]
    return cell.replace('\\t', '\t').replace('\\n', '\n').replace('\\\\', '\\')


def read_table(path):
    """English text -> list of (id, ko, ja, tr) of the rows that have it."""
    rows = {}
    with open(path, encoding='utf-8') as f:
        for raw in f:
            raw = raw.rstrip('\n')
            if not raw.strip() or raw.startswith('#'):
                continue
            cells = raw.split('\t') + [''] * 7
            ko, en, ja, tr = (unescape_cell(c) for c in cells[3:7])
            rows.setdefault(en, []).append((cells[0], ko, ja, tr))
    return rows


def unescape_literal(text):
    out = []
    i = 0
    while i < len(text):
        c = text[i]
        if c == '\\' and i + 1 < len(text):
            n = text[i + 1]
            out.append({'n': '\n', 't': '\t', '\\': '\\', '"': '"', "'": "'", 'r': '\r'}.get(n, '\\' + n))
            i += 2
        else:
            out.append(c)
            i += 1
    return ''.join(out)


def strip_comments(source):
    """The source with its comments blanked (strings kept, lines kept)."""
    out = []
    i = 0
    n = len(source)
    while i < n:
        c = source[i]
        if source.startswith('//', i):
            j = source.find('\n', i)
            j = n if j < 0 else j
            i = j
        elif source.startswith('/*', i):
            j = source.find('*/', i + 2)
            j = n if j < 0 else j + 2
            out.append(''.join(ch if ch == '\n' else ' ' for ch in source[i:j]))
            i = j
        elif c == '"':
            j = i + 1
            while j < n and source[j] != '"' and source[j] != '\n':
                j += 2 if source[j] == '\\' else 1
            out.append(source[i:j + 1])
            i = j + 1
        elif c == "'":
            j = i + 1
            while j < n and source[j] != "'" and source[j] != '\n':
                j += 2 if source[j] == '\\' else 1
            out.append(source[i:j + 1])
            i = j + 1
        else:
            out.append(c)
            i += 1
    return ''.join(out)


def developer_ranges(code):
    """The spans of the calls and definitions whose literals are for developers."""
    spans = []
    for m in re.finditer(r'\b(?:%s)\s*\(' % '|'.join(DEVELOPER_CALLS), code):
        depth, i = 1, m.end()
        while i < len(code) and depth:
            if code[i] == '"':
                i = LITERAL.match(code, i).end() if LITERAL.match(code, i) else i + 1
                continue
            depth += {'(': 1, ')': -1}.get(code[i], 0)
            i += 1
        spans.append((m.start(), i))
    for m in re.finditer(r'\b(?:%s)\s*=' % '|'.join(DEVELOPER_DEFINITIONS), code):
        end = code.find(';', m.end())
        spans.append((m.start(), len(code) if end < 0 else end))
    return spans


def literals(source):
    """(line, text) of each literal for people, those written side by side
    joined."""
    code = strip_comments(source)
    skip = developer_ranges(code)
    found = []
    pos = 0
    while True:
        m = LITERAL.search(code, pos)
        if not m:
            break
        if code[m.start() - 1:m.start()] == "'" or code.rfind('#include', code.rfind('\n', 0, m.start()) + 1,
                                                              m.start()) >= 0:
            pos = m.end()
            continue
        line = code.count('\n', 0, m.start()) + 1
        text = m.group(1)
        end = m.end()
        while True:
            nxt = LITERAL.match(code, SPACE.match(code, end).end())
            if not nxt:
                break
            text += nxt.group(1)
            end = nxt.end()
        if not any(a <= m.start() < b for a, b in skip):
            found.append((line, unescape_literal(text)))
        pos = end
    return found


def translated(en, row):
    """Whether a row reads in Korean, Japanese and Turkish of its own."""
    _, ko, ja, tr = row
    return bool(LETTERS['ko'].search(ko)) and bool(LETTERS['ja'].search(ja)) and bool(tr.strip()) and tr != en


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..')
    root = os.path.abspath(root)
    table = read_table(os.path.join(root, 'resources', 'orvix_strings.tsv'))
    bad = []
    for folder in FOLDERS:
        for top, dirs, files in os.walk(os.path.join(root, folder)):
            dirs[:] = sorted(d for d in dirs if d not in EXEMPT_PARTS and not d.startswith('.'))
            for name in sorted(files):
                if not name.endswith(SOURCES):
                    continue
                rel = os.path.relpath(os.path.join(top, name), root).replace(os.sep, '/')
                if rel in EXEMPT_FILES:
                    continue
                with open(os.path.join(root, rel), encoding='utf-8', errors='replace') as f:
                    source = f.read()
                for line, text in literals(source):
                    if not WORDS.search(FORMAT_MARK.sub(' ', text)):
                        continue
                    if text in NOT_SENTENCES.get(rel, ()):
                        continue
                    rows = table.get(text)
                    if rows and any(translated(text, r) for r in rows):
                        continue
                    why = 'not all four languages' if rows else 'not a text of the table'
                    bad.append(f'{rel}:{line}: {why}: "{text}"')
    for b in bad:
        print(b)
    if bad:
        print(f'{len(bad)} literal(s) with words for people that are no translated text of '
              'resources/orvix_strings.tsv (see scripts/check-own-words.py)', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
