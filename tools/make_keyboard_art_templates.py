#!/usr/bin/env python3
"""Writes the dialog templates of the soft keyboard, its host, the accent
picker and the text input dialog (tfUiUtils/res/keyboard*.dlg,
text_input.dlg).

The keyboards are grids of keys: each table kind has its rows, a key
spanning one or more columns; every screen type gets the same rows in its
own size. The keyboard stretches the grid to the screen below its soft-key
bar when it opens, so the templates give proportions more than pixels.

usage: tools/make_keyboard_art_templates.py [OUTDIR]   (default tfUiUtils/res)
"""
import os
import sys

# Screen types: name in the .dlg, nominal size in dialog units, height of
# the soft-key bar in dialog units (kept free at the top).
SCREENS = {
    "ppc": (137, 183, 30),
    "qvga": (183, 137, 15),
    "ic": (315, 166, 20),
    "ppcwide": (183, 137, 16),
}

EDIT_ID = 5001
CYRILLIC = "абвгдеёжзийклмнопрстуфхцчшщъыьэюя"


def letter(c):
    return (5009 + ord(c) - ord("a"), c)


def cyr(c):
    return (5093 + CYRILLIC.index(c), c)


def digits():
    return [(5035 + i, "1234567890"[i]) for i in range(10)]


def keys(ids_and_captions, span=1):
    return [(i, c, span) for i, c in ids_and_captions]


def k(i, c, span=1):
    return (i, c, span)


BK = k(5004, "Bk")
LEFT = k(5002, "<-")
RIGHT = k(5003, "->")

# Rows of keys per table kind: (id, caption, columns spanned).
FIRST = [
    keys(digits()),
    keys(letter(c) for c in "qwertyuiop"),
    keys(letter(c) for c in "asdfghjkl") + [BK],
    [k(5072, "abc")] + keys(letter(c) for c in "zxcvbnm") + [k(5045, "'"), k(5067, ".")],
    [k(5046, '"'), k(5054, "&"), k(5049, "+"), k(5050, "-"), k(5055, "("), k(5056, ")"), k(5057, "#"),
     k(5048, "*"), k(5058, "$"), k(5051, "=")],
    [k(5008, "Cal", 2), LEFT, RIGHT, k(5053, "_"), k(5065, "Space", 3), k(5005, "Enter", 2)],
]

DEFAULT = [
    keys(digits()),
    keys(letter(c) for c in "qwertyuiop"),
    keys(letter(c) for c in "asdfghjkl") + [BK],
    [k(5072, "Shift")] + keys(letter(c) for c in "zxcvbnm") + [k(5066, ","), k(5067, ".")],
    [k(5083, "?"), k(5045, "'"), k(5046, '"'), k(5047, "/"), k(5048, "*"), k(5049, "+"), k(5050, "-"),
     k(5051, "="), k(5052, "`"), k(5077, "Clear")],
    [k(5081, "Caps"), k(5071, "Home"), LEFT, RIGHT, k(5082, "End"), k(5065, "Space", 3), k(5005, "Enter", 2)],
]

# Portrait screens are too narrow for word keys ("Shift", "Clear") among
# ten letters: they get rows of their own, wider keys, one more row.
FIRST_PORTRAIT = [
    keys(digits()),
    keys(letter(c) for c in "qwertyuiop"),
    keys(letter(c) for c in "asdfghjkl") + [k(5045, "'")],
    keys(letter(c) for c in "zxcvbnm") + [k(5067, "."), k(5053, "_"), k(5054, "&")],
    [k(i, c, 10 / 9) for i, c in ((5046, '"'), (5049, "+"), (5050, "-"), (5055, "("), (5056, ")"), (5057, "#"),
                                  (5048, "*"), (5058, "$"), (5051, "="))],
    [k(5072, "abc", 2.5), k(5004, "Bk", 2.5), k(5002, "<-", 1.25), k(5003, "->", 1.25), k(5008, "Cal", 2.5)],
    [k(5065, "Space", 10), k(5005, "Enter", 2)],
]

DEFAULT_PORTRAIT = [
    keys(digits()),
    keys(letter(c) for c in "qwertyuiop"),
    keys(letter(c) for c in "asdfghjkl") + [k(5045, "'")],
    keys(letter(c) for c in "zxcvbnm") + [k(5066, ","), k(5067, "."), k(5083, "?")],
    [k(i, c, 10 / 7) for i, c in ((5046, '"'), (5047, "/"), (5048, "*"), (5049, "+"), (5050, "-"), (5051, "="),
                                  (5052, "`"))],
    [k(5072, "Shift", 2.5), k(5081, "Caps", 2.5), k(5077, "Clear", 2.5), k(5004, "Bk", 2.5)],
    [k(5071, "Home", 2), k(5002, "<-", 1.5), k(5003, "->", 1.5), k(5082, "End", 2), k(5065, "Space", 3),
     k(5005, "Enter", 2)],
]

CYRILLIC_PORTRAIT = [
    keys(digits()) + [k(5083, "?")],
    keys(cyr(c) for c in "йцукенгшщзх"),
    keys(cyr(c) for c in "фывапролджэ"),
    keys(cyr(c) for c in "ячсмитьбюъё"),
    [k(i, c, 1.1) for i, c in ((5066, ","), (5067, "."), (5046, '"'), (5045, "'"), (5047, "/"), (5048, "*"),
                               (5049, "+"), (5050, "-"), (5051, "="), (5052, "`"))],
    [k(5072, "Shift", 2.75), k(5081, "Caps", 2.75), k(5077, "Clear", 2.75), k(5004, "Bk", 2.75)],
    [k(5071, "Home", 2), k(5002, "<-", 1.5), k(5003, "->", 1.5), k(5082, "End", 2), k(5065, "Space", 4),
     k(5005, "Enter", 2)],
]

# The wide template serves the first and the default layout: the keys only
# one of them has share a place with a key only the other has.
WIDE_SHARED = {5077: 5008, 5083: 5053, 5047: 5054, 5052: 5055, 5081: 5056, 5071: 5057, 5082: 5058}

CYRILLIC_ROWS = [
    keys(digits()) + [BK],
    keys(cyr(c) for c in "йцукенгшщзх"),
    keys(cyr(c) for c in "фывапролджэ"),
    [k(5072, "Shift")] + keys(cyr(c) for c in "ячсмитьбюъ"),
    [k(*cyr("ё")), k(5083, "?"), k(5066, ","), k(5067, "."), k(5046, '"'), k(5045, "'"), k(5047, "/"),
     k(5048, "*"), k(5049, "+"), k(5050, "-"), k(5051, "=")],
    [k(5052, "`"), k(5081, "Caps"), k(5071, "Home"), LEFT, RIGHT, k(5082, "End"), k(5077, "Clear"),
     k(5065, "Space", 2), k(5005, "Enter", 2)],
]

PAD_TOP = [
    [k(5041, "7"), k(5042, "8"), k(5043, "9"), k(5050, "-"), BK],
    [k(5038, "4"), k(5039, "5"), k(5040, "6"), k(5049, "+"), k(5077, "Clear")],
    [k(5035, "1"), k(5036, "2"), k(5037, "3"), k(5067, "."), LEFT],
    [k(5044, "0", 2), k(5065, "Space", 2), RIGHT],
    [k(5086, "\u00b0", 5 / 3), k(5087, "'", 5 / 3), k(5088, '"', 5 / 3)],
]
NUMBER_PAD = PAD_TOP
COORDINATE_PAD = PAD_TOP + [[k(5059, "N", 1.25), k(5060, "S", 1.25), k(5061, "E", 1.25), k(5062, "W", 1.25)]]
FRACTION_PAD = PAD_TOP + [[k(5089, "/2", 1.25), k(5090, "/4", 1.25), k(5091, "/8", 1.25), k(5092, "/16", 1.25)]]


def quote(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


# Keyboard templates are written FINE times the nominal size: the keyboard
# stretches them to the screen anyway, and whole dialog units at the nominal
# size would make the gaps between keys uneven once stretched.
FINE = 4


def grid(rows, screen, hide_enter=False, shared=None):
    """Control lines of a keyboard on one screen type."""
    width, height, bar = (v * FINE for v in SCREENS[screen])
    columns = max(sum(span for key_id, _, span in row if not (hide_enter and key_id == 5005)) for row in rows)
    gap = FINE
    margin = 2 * FINE
    top = bar + margin
    edit_height = (15 if screen != "qvga" else 12) * FINE
    lines = [("Edit", EDIT_ID, "", margin, top, width - 2 * margin, edit_height,
              "WS_TABSTOP|WS_BORDER|ES_AUTOHSCROLL")]
    y0 = top + edit_height + 2 * gap
    row_height = (height - margin - y0 - gap * (len(rows) - 1)) / len(rows)
    cell = (width - 2 * margin + gap) / columns
    placed = {}
    for r, row in enumerate(rows):
        column = 0
        y = round(y0 + r * (row_height + gap))
        h = round(y0 + (r + 1) * (row_height + gap) - gap) - y
        for key_id, caption, span in row:
            x = round(margin + column * cell)
            w = round(margin + (column + span) * cell - gap) - x
            if hide_enter and key_id == 5005:
                # Enter is hidden on this screen: it lies under Space's right end.
                continue
            placed[key_id] = (x, y, w, h)
            lines.append(("Button", key_id, caption, x, y, w, h, ""))
            column += span
    if hide_enter and any(key_id == 5005 for row in rows for key_id, _, _ in row):
        space = placed[5065]
        sx, sy, sw, sh = space
        # Space takes the row's remaining width; Enter stays in the template.
        row_end = round(margin + columns * cell - gap)
        lines = [l if l[1] != 5065 else (l[0], l[1], l[2], sx, sy, row_end - sx, sh, l[7]) for l in lines]
        lines.append(("Button", 5005, "Enter", row_end - sh, sy, sh, sh, "-WS_VISIBLE"))
    if shared:
        for own, other in shared.items():
            x, y, w, h = placed[own]
            caption = next(c for row in FIRST for i, c, _ in row if i == other)
            lines.append(("Button", other, caption, x, y, w, h, ""))
    return lines


def control_line(c):
    cls, key_id, caption, x, y, w, h, style = c
    return f"control {cls} {key_id} {quote(caption)} {x} {y} {w} {h}" + (f" {style}" if style else "")


def write_family(out_dir, name, comment, ids, rows, shared=None, portrait=None):
    """One .dlg with the ppc layout as base and a full override per other type."""
    types = list(ids)
    base = types[0]
    text = [f"# {comment}", "# Written by tools/make_keyboard_art_templates.py.",
            "dialog " + " ".join(f"{t}={ids[t]}" for t in types),
            'caption "Keyboard"', 'font 8 "Tahoma"', "style WS_POPUP"]
    width, height, _ = SCREENS[base]
    text.append(f"size {width * FINE} {height * FINE}")
    rows_for = lambda t: portrait if (portrait and t == "ppc") else rows
    base_lines = grid(rows_for(base), base, hide_enter=(base == "ppc"), shared=shared)
    text += [control_line(c) for c in base_lines]
    for t in types[1:]:
        width, height, _ = SCREENS[t]
        text += ["", f"screen {t}", f"size {width * FINE} {height * FINE}"]
        lines = grid(rows_for(t), t, hide_enter=(t == "ppc"), shared=shared)
        ids_here = {c[1] for c in lines}
        for c in base_lines:
            if c[1] not in ids_here:
                text.append(f"omit {c[1]}")
        base_ids = {c[1] for c in base_lines}
        for c in lines:
            if c[1] in base_ids:
                text.append(f"place {c[1]} {c[3]} {c[4]} {c[5]} {c[6]}")
            else:
                text.append(control_line(c))
    with open(os.path.join(out_dir, name), "w", encoding="utf-8") as f:
        f.write("\n".join(text) + "\n")


def write_simple(out_dir, name, text):
    with open(os.path.join(out_dir, name), "w", encoding="utf-8") as f:
        f.write(text)


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "tfUiUtils", "res")
    os.makedirs(out_dir, exist_ok=True)
    write_family(out_dir, "keyboard_first.dlg", "The first full layout (keyboard layout 1).",
                 {"ppc": 101, "qvga": 100, "ic": 102}, FIRST, portrait=FIRST_PORTRAIT)
    write_family(out_dir, "keyboard_wide.dlg", "Wide screens: the first and the default full layout (layouts 1 and 2).",
                 {"ppcwide": 103}, DEFAULT, shared=WIDE_SHARED)
    write_family(out_dir, "keyboard_default.dlg", "The default full layout (keyboard layout 2).",
                 {"ppc": 105, "qvga": 104, "ic": 106}, DEFAULT, portrait=DEFAULT_PORTRAIT)
    write_family(out_dir, "keyboard_other.dlg", "The default full layout for the other keyboard layouts.",
                 {"ppc": 108, "qvga": 107, "ic": 109, "ppcwide": 110}, DEFAULT, portrait=DEFAULT_PORTRAIT)
    write_family(out_dir, "keyboard_cyrillic.dlg", "The Cyrillic layout (keyboard layout 8).",
                 {"ppc": 124, "qvga": 123, "ic": 126, "ppcwide": 125}, CYRILLIC_ROWS, portrait=CYRILLIC_PORTRAIT)
    write_family(out_dir, "keyboard_coordinate.dlg", "The coordinate pad (input kind 15).",
                 {"ppc": 117, "qvga": 115, "ic": 116, "ppcwide": 118}, COORDINATE_PAD)
    write_family(out_dir, "keyboard_fraction.dlg", "The fraction pad (input kind 30).",
                 {"ppc": 121, "qvga": 119, "ic": 120, "ppcwide": 122}, FRACTION_PAD)
    write_family(out_dir, "keyboard_number.dlg", "The number pad (the other input kinds from 11).",
                 {"ppc": 112, "qvga": 113, "ic": 111, "ppcwide": 114}, NUMBER_PAD)

    write_simple(out_dir, "keyboard_host.dlg", """\
# The keyboard host: a full-screen background behind the keyboards.
# Written by tools/make_keyboard_art_templates.py.
dialog ppc=173 ppcwide=175 qvga=174 ic=131
caption "Keyboard"
font 8 "Tahoma"
style WS_POPUP
size 137 183

screen qvga
size 183 137

screen ppcwide
size 183 137

screen ic
size 315 166
""")

    # The accent picker: a row of variant keys and a close key; the picker
    # shows as many as the letter has and sizes itself to them.
    picker = ["# The accent picker beside a held key.", "# Written by tools/make_keyboard_art_templates.py.",
              "dialog ppc=127 qvga=128 ic=129 ppcwide=130", 'caption ""', 'font 8 "Tahoma"',
              "style WS_POPUP|WS_BORDER", "size 150 22"]
    for i in range(7):
        picker.append(f'control Button {6001 + i} "" {2 + i * 18} 2 17 18')
    picker.append('control Button 2 "x" 128 2 17 18')
    for t, (w, h) in {"qvga": (150, 18), "ic": (150, 22), "ppcwide": (150, 18)}.items():
        picker += ["", f"screen {t}"]
        kh = 14 if h == 18 else 18
        for i in range(7):
            picker.append(f"place {6001 + i} {2 + i * 18} 2 17 {kh}")
        picker.append(f"place 2 128 2 17 {kh}")
        picker.append(f"size {w} {h}")
    write_simple(out_dir, "keyboard_accent.dlg", "\n".join(picker) + "\n")

    write_simple(out_dir, "text_input.dlg", """\
# The text input dialog: one line of text below the soft-key bar.
# Written by tools/make_keyboard_art_templates.py.
dialog ppc=13646 ppcwide=29002 qvga=13644 ic=13645
caption "Enter text"
font 8 "Tahoma"
style WS_POPUP
size 137 183
control Edit 20085 "" 4 36 129 14 WS_TABSTOP|WS_BORDER|ES_AUTOHSCROLL

screen qvga
size 183 137
place 20085 4 20 175 13

screen ppcwide
size 183 137
place 20085 4 22 175 14

screen ic
size 315 166
place 20085 6 26 303 14
""")


if __name__ == "__main__":
    main()
