#!/usr/bin/python3
"""Draws the soft keyboard's soft-key images as PNG files (kbd_ID.png) by their
resource ids: the letter/pad switch (15769, 15770, 13771 on the letter
keyboard, 15771, 15772, 13772 on a pad; small, large, large screens) and the
next-layout key (15773 to 15780: a small and a large image per layout
1, 2, 4, 8).

Flat, in the family of the toolkit's other art: a light key with a dark
rim and a dark label. Run it again after a change and commit the PNGs:

    /usr/bin/python3 tools/make_keyboard_art.py tfUiUtils/res

Needs python3-cairo (Debian package).
"""
import math
import os
import sys

import cairo

INK = (0.24, 0.24, 0.24)
ACCENT = (0.914, 0.612, 0.078)
PAPER = (0.97, 0.97, 0.97)

SMALL = (32, 25)
LARGE = (72, 52)


def rounded(c, x, y, w, h, r):
    c.new_sub_path()
    c.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    c.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    c.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    c.arc(x + r, y + r, r, math.pi, 3 * math.pi / 2)
    c.close_path()


def key_image(folder, image_id, size, label, accent_bar):
    w, h = size
    s = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
    c = cairo.Context(s)
    u = h / 25.0
    inset = max(1.0, 2 * u)
    line = max(1.0, 1.2 * u)
    rounded(c, inset, inset, w - 2 * inset, h - 2 * inset, 3 * u)
    c.set_source_rgb(*PAPER)
    c.fill_preserve()
    c.set_source_rgb(*INK)
    c.set_line_width(line)
    c.stroke()
    # A thin accent line under the label marks a key that switches keyboards.
    if accent_bar:
        c.set_source_rgb(*ACCENT)
        c.rectangle(w * 0.3, h - inset - 4 * u, w * 0.4, max(1.0, 1.5 * u))
        c.fill()
    c.select_font_face("DejaVu Sans", cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD)
    font = h * 0.42
    c.set_font_size(font)
    while c.text_extents(label).width > w - 4 * inset and font > 6:
        font -= 0.5
        c.set_font_size(font)
    e = c.text_extents(label)
    c.set_source_rgb(*INK)
    c.move_to((w - e.width) / 2 - e.x_bearing, (h - 2 * u) / 2 - e.y_bearing - e.height / 2)
    c.show_text(label)
    s.write_to_png(os.path.join(folder, f"kbd_{image_id}.png"))


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "tfUiUtils", "res")
    os.makedirs(folder, exist_ok=True)
    # {type 1, types 0 and 3, type 2}
    for ids, label in (((15769, 15770, 13771), "123"), ((15771, 15772, 13772), "abc")):
        for image_id, size in zip(ids, (SMALL, LARGE, LARGE)):
            key_image(folder, image_id, size, label, True)
    for index, label in enumerate(("abc", "qwe", "\u00e4\u00f6\u00fc", "\u0430\u0431\u0432")):
        key_image(folder, 15773 + 2 * index, SMALL, label, False)
        key_image(folder, 15774 + 2 * index, LARGE, label, False)


if __name__ == "__main__":
    main()
