#!/usr/bin/python3
"""Draws the check-box tree's mixed-state image (a box half chosen) in the
toolkit's flat style, at the QVGA, PPC and IC sizes of the check boxes and at the size drawn
for 192 dpi:

    /usr/bin/python3 tfUiUtils/res/make_tree_art.py tfUiUtils/res

Needs python3-cairo (Debian package).
"""
import os
import sys

import cairo

INK = (0.24, 0.24, 0.24)
ACCENT = (0.914, 0.612, 0.078)
PAPER = (1.0, 1.0, 1.0)


def mixed_box(folder, name, size):
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, size, size)
    c = cairo.Context(surface)
    c.set_antialias(cairo.ANTIALIAS_NONE)
    line = 2 if size >= 24 else 1  # one pixel of the 96-dpi art
    c.rectangle(line / 2.0, line / 2.0, size - line, size - line)
    c.set_source_rgb(*PAPER)
    c.fill_preserve()
    c.set_source_rgb(*INK)
    c.set_line_width(line)
    c.stroke()
    inset = max(3, round(size * 0.27))
    c.rectangle(inset, inset, size - 2 * inset, size - 2 * inset)
    c.set_source_rgb(*ACCENT)
    c.fill()
    surface.write_to_png(os.path.join(folder, name + ".png"))


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    for suffix, size in (("_small", 11), ("", 13), ("_large", 20), ("_2x", 26)):
        mixed_box(out, "tree_mixed" + suffix, size)
