#!/usr/bin/env python3
"""Draws the wizard frame's own bitmaps into wizard/res/.

The frame's icon (190), an install glyph on the family's key face, and the
frame's soft-key bar backgrounds (247 QVGA, 246 portrait and wide, 245 large
screens): a light sheen over the upper half and a soft shadow along the
bottom edge, both see-through, so that the colour scheme's bar shows
through them and the frame's bar stands out a little from the boxes' bars.

    python3 tools/make_wizard_art.py [OUTPUT_FOLDER]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_toolkit_art import (KEY_EDGE, KEY_FACE, WHITE, Canvas, polygon,  # noqa: E402
                              rounded_rect, stroke, write_png)


def icon(path, size):
    c = Canvas(size, size)
    s = size / 48.0
    c.shape(rounded_rect(2 * s, 2 * s, 46 * s, 46 * s, 8 * s), KEY_EDGE)
    c.shape(rounded_rect(3.5 * s, 3.5 * s, 44.5 * s, 44.5 * s, 7 * s), KEY_FACE)
    # A tray, and an arrow going down into it.
    c.shape(stroke([(12 * s, 27 * s), (12 * s, 37 * s), (36 * s, 37 * s), (36 * s, 27 * s)], 3.2 * s), WHITE)
    c.shape(stroke([(24 * s, 9 * s), (24 * s, 25 * s)], 4.5 * s), WHITE)
    c.shape(polygon([(15 * s, 21 * s), (33 * s, 21 * s), (24 * s, 32 * s)]), WHITE)
    c.save(path)


def frame_bar(path, width, height):
    rows = []
    sheen_end = height * 0.5
    for y in range(height):
        if y < sheen_end:
            pixel = (255, 255, 255, round(70 * (1 - y / sheen_end)))
        elif y >= height - 3:
            pixel = (0, 0, 0, (18, 36, 60)[y - (height - 3)])
        else:
            pixel = (0, 0, 0, 0)
        rows.append([pixel] * width)
    write_png(path, width, height, rows)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "wizard", "res")
    os.makedirs(out, exist_ok=True)
    icon(os.path.join(out, "icon_190.png"), 48)
    frame_bar(os.path.join(out, "frame_bar_247.png"), 8, 25)
    frame_bar(os.path.join(out, "frame_bar_246.png"), 8, 52)
    frame_bar(os.path.join(out, "frame_bar_245.png"), 8, 52)


if __name__ == "__main__":
    main()
