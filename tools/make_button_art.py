#!/usr/bin/python3
"""Draws the toolkit's button, check, radio, arrow and skin art as PNG files.

One flat family: dark grey strokes, the theme's orange accent, white
fills; every image is drawn at the size it is shown at, so nothing is
scaled on the device. Run it again after a change and commit the PNGs:

    /usr/bin/python3 tools/make_button_art.py tfUiUtils/res

Needs python3-cairo (Debian package).
"""
import math
import os
import sys

import cairo

INK = (0.24, 0.24, 0.24)
ACCENT = (0.914, 0.612, 0.078)  # the theme's selection orange
PAPER = (1.0, 1.0, 1.0)
GREY = (0.63, 0.63, 0.63)
LIGHT = (0.86, 0.86, 0.86)


def canvas(w, h):
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
    ctx = cairo.Context(surface)
    ctx.set_antialias(cairo.ANTIALIAS_GOOD)
    return surface, ctx


def save(surface, folder, name):
    surface.write_to_png(os.path.join(folder, name + ".png"))


def eye(folder, name, size, crossed):
    s, c = canvas(size, size)
    u = size / 16.0
    c.set_line_width(max(1.0, 1.4 * u))
    c.set_source_rgb(*INK)
    # The lids: two arcs meeting at the corners of the eye.
    c.move_to(1.5 * u, 8 * u)
    c.curve_to(4.5 * u, 3 * u, 11.5 * u, 3 * u, 14.5 * u, 8 * u)
    c.curve_to(11.5 * u, 13 * u, 4.5 * u, 13 * u, 1.5 * u, 8 * u)
    c.close_path()
    c.stroke()
    c.arc(8 * u, 8 * u, 2.3 * u, 0, 2 * math.pi)
    c.set_source_rgb(*(GREY if crossed else ACCENT))
    c.fill()
    if crossed:
        c.set_source_rgb(*INK)
        c.set_line_width(max(1.0, 1.6 * u))
        c.move_to(2.5 * u, 13.5 * u)
        c.line_to(13.5 * u, 2.5 * u)
        c.stroke()
    save(s, folder, name)


def check_mark(c, x, y, size, colour, width):
    c.set_source_rgb(*colour)
    c.set_line_width(width)
    c.set_line_cap(cairo.LINE_CAP_ROUND)
    c.set_line_join(cairo.LINE_JOIN_ROUND)
    c.move_to(x + 0.18 * size, y + 0.52 * size)
    c.line_to(x + 0.42 * size, y + 0.76 * size)
    c.line_to(x + 0.82 * size, y + 0.26 * size)
    c.stroke()


def line_width(size):
    """One pixel at the sizes drawn for 96 dpi, two at those drawn for 192."""
    return 2 if size >= 24 else 1


def check_box(folder, name, size, checked, disabled):
    s, c = canvas(size, size)
    c.set_antialias(cairo.ANTIALIAS_NONE)
    # The frame is as thick as one pixel of the 96-dpi art.
    line = line_width(size)
    c.rectangle(line / 2.0, line / 2.0, size - line, size - line)
    c.set_source_rgb(*(LIGHT if disabled else PAPER))
    c.fill_preserve()
    c.set_source_rgb(*(GREY if disabled else INK))
    c.set_line_width(line)
    c.stroke()
    c.set_antialias(cairo.ANTIALIAS_GOOD)
    if checked:
        check_mark(c, 0, 0, size, GREY if disabled else ACCENT, max(1.5, size / 7.0))
    save(s, folder, name)


def radio(folder, name, size, checked, disabled):
    s, c = canvas(size, size)
    r = size / 2.0
    c.arc(r, r, r - 0.75 * line_width(size), 0, 2 * math.pi)
    c.set_source_rgb(*(LIGHT if disabled else PAPER))
    c.fill_preserve()
    c.set_source_rgb(*(GREY if disabled else INK))
    c.set_line_width(1.2 * line_width(size))
    c.stroke()
    if checked:
        c.arc(r, r, r * 0.45, 0, 2 * math.pi)
        c.set_source_rgb(*(GREY if disabled else ACCENT))
        c.fill()
    save(s, folder, name)


def arrow(folder, name, size, direction, colour):
    s, c = canvas(size, size)
    c.set_antialias(cairo.ANTIALIAS_NONE)
    c.set_source_rgb(*colour)
    m = size / 2.0
    a = size * 0.36
    points = {
        "up": [(m - a, m + a / 2), (m + a, m + a / 2), (m, m - a / 2)],
        "down": [(m - a, m - a / 2), (m + a, m - a / 2), (m, m + a / 2)],
        "left": [(m + a / 2, m - a), (m + a / 2, m + a), (m - a / 2, m)],
        "right": [(m - a / 2, m - a), (m - a / 2, m + a), (m + a / 2, m)],
    }[direction]
    c.move_to(*points[0])
    for p in points[1:]:
        c.line_to(*p)
    c.close_path()
    c.fill()
    save(s, folder, name)


def tile(folder, name):
    # Fine diagonal hatching laid over disabled or busy areas.
    s, c = canvas(8, 8)
    c.set_antialias(cairo.ANTIALIAS_NONE)
    c.set_source_rgba(0.5, 0.5, 0.5, 0.5)
    for i in range(8):
        c.rectangle(i, (7 - i), 1, 1)
        c.rectangle(i, (7 - i + 4) % 8, 1, 1)
    c.fill()
    save(s, folder, name)


def icon_folder(folder, name, size):
    s, c = canvas(size, size)
    u = size / 16.0
    c.set_source_rgb(*ACCENT)
    c.move_to(1 * u, 3.5 * u)
    c.line_to(6 * u, 3.5 * u)
    c.line_to(7.5 * u, 5 * u)
    c.line_to(15 * u, 5 * u)
    c.line_to(15 * u, 13.5 * u)
    c.line_to(1 * u, 13.5 * u)
    c.close_path()
    c.fill()
    c.set_source_rgb(*INK)
    c.set_line_width(max(1.0, u))
    c.move_to(1 * u, 7 * u)
    c.line_to(15 * u, 7 * u)
    c.stroke()
    save(s, folder, name)


def icon_info(folder, name, size):
    s, c = canvas(size, size)
    u = size / 16.0
    c.arc(8 * u, 8 * u, 7 * u, 0, 2 * math.pi)
    c.set_source_rgb(*INK)
    c.fill()
    c.set_source_rgb(*PAPER)
    c.arc(8 * u, 4.6 * u, 1.2 * u, 0, 2 * math.pi)
    c.fill()
    c.rectangle(7 * u, 6.8 * u, 2 * u, 5.8 * u)
    c.fill()
    save(s, folder, name)


def icon_gear(folder, name, size):
    s, c = canvas(size, size)
    u = size / 16.0
    c.set_source_rgb(*INK)
    for k in range(8):
        angle = k * math.pi / 4
        c.save()
        c.translate(8 * u, 8 * u)
        c.rotate(angle)
        c.rectangle(-1.3 * u, -7.2 * u, 2.6 * u, 3 * u)
        c.restore()
    c.fill()
    c.arc(8 * u, 8 * u, 5 * u, 0, 2 * math.pi)
    c.fill()
    c.set_source_rgb(*ACCENT)
    c.arc(8 * u, 8 * u, 2.2 * u, 0, 2 * math.pi)
    c.fill()
    save(s, folder, name)


def skin(folder, name, w, h):
    # The dialog background: a quiet light gradient, an accent rule under
    # the title area and a faint contour-line mark in the lower corner (the
    # family's field survey motif). Opaque: skins are shipped as .bmp.
    s = cairo.ImageSurface(cairo.FORMAT_RGB24, w, h)
    c = cairo.Context(s)
    g = cairo.LinearGradient(0, 0, 0, h)
    g.add_color_stop_rgb(0, 0.965, 0.965, 0.965)
    g.add_color_stop_rgb(1, 0.86, 0.875, 0.895)
    c.set_source(g)
    c.paint()
    unit = min(w, h) / 240.0
    c.set_source_rgb(*ACCENT)
    c.rectangle(0, round(22 * unit), w, max(2, round(2 * unit)))
    c.fill()
    c.set_line_width(max(1.0, unit))
    cx, cy = w * 0.82, h * 0.86
    for k in range(1, 8):
        c.set_source_rgba(0.55, 0.6, 0.66, 0.22 - k * 0.02)
        c.save()
        c.translate(cx, cy)
        c.scale(1.0, 0.62)
        c.arc(0, 0, k * 14 * unit, 0, 2 * math.pi)
        c.restore()
        c.stroke()
    save(s, folder, name)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "tfUiUtils/res"
    os.makedirs(folder, exist_ok=True)
    # Password eye: QVGA, PPC, IC sizes.
    for suffix, size in (("_small", 12), ("", 16), ("_large", 24)):
        eye(folder, "btn_eye_hidden" + suffix, size, True)
        eye(folder, "btn_eye_shown" + suffix, size, False)
    # Check mark of the check-mark toggle.
    s, c = canvas(14, 14)
    check_mark(c, 0, 0, 14, ACCENT, 2.2)
    save(s, folder, "chk_mark")
    # Check boxes and radio buttons for the check/radio controls: QVGA, PPC
    # and IC sizes, and the art for screens of 192 dpi.
    for suffix, size in (("_small", 11), ("", 13), ("_large", 20), ("_2x", 26)):
        for state, checked, disabled in (("off", False, False), ("on", True, False),
                                         ("off_disabled", False, True), ("on_disabled", True, True)):
            check_box(folder, "chk_%s%s" % (state, suffix), size, checked, disabled)
            radio(folder, "rad_%s%s" % (state, suffix), size, checked, disabled)
    for direction in ("up", "down", "left", "right"):
        arrow(folder, "arrow_%s" % direction, 12, direction, INK)
        arrow(folder, "arrow_%s_disabled" % direction, 12, direction, GREY)
        arrow(folder, "arrow_%s_large" % direction, 20, direction, INK)
    tile(folder, "skin_tile")
    for name, w, h in (("ppc", 240, 320), ("qvga", 320, 240), ("wide", 640, 480), ("ic", 1280, 800)):
        skin(folder, "skin_bkgnd_" + name, w, h)
    # Sample icons for buttons that carry a picture.
    for suffix, size in (("", 16), ("_large", 24)):
        icon_folder(folder, "btn_icon_folder" + suffix, size)
        icon_info(folder, "btn_icon_info" + suffix, size)
        icon_gear(folder, "btn_icon_settings" + suffix, size)


if __name__ == "__main__":
    main()
