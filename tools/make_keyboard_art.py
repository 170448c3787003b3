#!/usr/bin/python3
"""Draws the soft keyboard's soft-key images as PNG files (kbd_ID.png) by their
resource ids: the letter/pad switch (15769, 15770, 13771 on the letter
keyboard, 15771, 15772, 13772 on a pad; small, large, large screens) and the
next-layout key (15773 to 15780: a small and a large image per layout
1, 2, 4, 8).

Flat, in the family of the soft keys (tools/make_toolkit_art.py): a blue
key with a lighter rim and a white label. Run it again after a change and
commit the PNGs:

    /usr/bin/python3 tools/make_keyboard_art.py tfUiUtils/res

Needs python3-cairo (Debian package).
"""
import math
import os
import sys

import cairo

# The soft keys' colours and sizes.
KEY_FACE = (62 / 255, 92 / 255, 136 / 255)
KEY_EDGE = (88 / 255, 122 / 255, 170 / 255)
WHITE = (1.0, 1.0, 1.0)

SMALL = (32, 23)
LARGE = (72, 50)


def rounded(c, x, y, w, h, r):
    c.new_sub_path()
    c.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    c.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    c.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    c.arc(x + r, y + r, r, math.pi, 3 * math.pi / 2)
    c.close_path()


def key_image(folder, image_id, size, label):
    w, h = size
    s = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
    c = cairo.Context(s)
    radius = 3 if h > 30 else 2
    rounded(c, 0.5, 0.5, w - 1, h - 1, radius)
    c.set_source_rgb(*KEY_EDGE)
    c.fill()
    rounded(c, 1.5, 1.5, w - 3, h - 3, max(1, radius - 1))
    c.set_source_rgb(*KEY_FACE)
    c.fill()
    c.select_font_face("DejaVu Sans", cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD)
    font = h * 0.46
    c.set_font_size(font)
    while c.text_extents(label).width > w - 8 and font > 6:
        font -= 0.5
        c.set_font_size(font)
    e = c.text_extents(label)
    c.set_source_rgb(*WHITE)
    c.move_to((w - e.width) / 2 - e.x_bearing, h / 2 - e.y_bearing - e.height / 2)
    c.show_text(label)
    s.write_to_png(os.path.join(folder, f"kbd_{image_id}.png"))


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "tfUiUtils", "res")
    os.makedirs(folder, exist_ok=True)
    # {type 1, types 0 and 3, type 2}
    for ids, label in (((15769, 15770, 13771), "123"), ((15771, 15772, 13772), "abc")):
        for image_id, size in zip(ids, (SMALL, LARGE, LARGE)):
            key_image(folder, image_id, size, label)
    for index, label in enumerate(("abc", "qwe", "\u00e4\u00f6\u00fc", "\u0430\u0431\u0432")):
        key_image(folder, 15773 + 2 * index, SMALL, label)
        key_image(folder, 15774 + 2 * index, LARGE, label)


if __name__ == "__main__":
    main()
