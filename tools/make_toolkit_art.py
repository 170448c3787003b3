#!/usr/bin/env python3
"""Draws the soft-key bar's and the menus' bitmaps into tfUiUtils/res/.

One flat family: keys are rounded faces a shade lighter than the bar with a
white glyph, bar backgrounds are quiet vertical gradients per colour scheme,
menu check marks are dark ticks. Plain Python (zlib only): shapes are
sampled 4 x 4 per pixel for smooth edges.

    python3 tools/make_toolkit_art.py [OUTPUT_FOLDER]
"""
import math
import os
import struct
import sys
import zlib

SS = 4  # samples per pixel each way


def write_png(path, width, height, pixels):
    """pixels: rows of (r, g, b, a) tuples, 8 bits each, straight alpha."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


class Canvas:
    def __init__(self, width, height, fill=(0, 0, 0, 0)):
        self.w, self.h = width, height
        # Premultiplied floats, composited shape by shape.
        r, g, b, a = fill
        fa = a / 255.0
        self.px = [[[r / 255.0 * fa, g / 255.0 * fa, b / 255.0 * fa, fa] for _ in range(width)]
                   for _ in range(height)]

    def shape(self, inside, colour, bounds=None):
        """Paints every pixel by the share of its samples `inside` (x, y)."""
        x0, y0, x1, y1 = bounds or (0, 0, self.w, self.h)
        x0, y0 = max(0, int(math.floor(x0)) - 1), max(0, int(math.floor(y0)) - 1)
        x1, y1 = min(self.w, int(math.ceil(x1)) + 1), min(self.h, int(math.ceil(y1)) + 1)
        r, g, b = (c / 255.0 for c in colour[:3])
        alpha = (colour[3] if len(colour) > 3 else 255) / 255.0
        step = 1.0 / SS
        offsets = [(i + 0.5) * step for i in range(SS)]
        for y in range(y0, y1):
            for x in range(x0, x1):
                hits = 0
                for oy in offsets:
                    for ox in offsets:
                        if inside(x + ox, y + oy):
                            hits += 1
                if not hits:
                    continue
                a = alpha * hits / (SS * SS)
                p = self.px[y][x]
                p[0] = r * a + p[0] * (1 - a)
                p[1] = g * a + p[1] * (1 - a)
                p[2] = b * a + p[2] * (1 - a)
                p[3] = a + p[3] * (1 - a)

    def save(self, path):
        rows = []
        for row in self.px:
            out = []
            for r, g, b, a in row:
                if a <= 0:
                    out.append((0, 0, 0, 0))
                else:
                    out.append((round(r / a * 255), round(g / a * 255), round(b / a * 255), round(a * 255)))
            rows.append(out)
        write_png(path, self.w, self.h, rows)


# Shapes as membership tests.
def rounded_rect(x0, y0, x1, y1, radius):
    def inside(x, y):
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        cx = min(max(x, x0 + radius), x1 - radius)
        cy = min(max(y, y0 + radius), y1 - radius)
        return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius
    return inside


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length = dx * dx + dy * dy
    t = 0.0 if length == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def stroke(points, width):
    """A polyline of the given width with round joins and caps."""
    half = width / 2.0
    segments = list(zip(points, points[1:]))

    def inside(x, y):
        return any(segment_distance(x, y, a[0], a[1], b[0], b[1]) <= half for a, b in segments)
    return inside


def polygon(points):
    def inside(x, y):
        result = False
        j = len(points) - 1
        for i in range(len(points)):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                result = not result
            j = i
        return result
    return inside


def circle(cx, cy, radius):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def ring(cx, cy, outer, inner):
    return lambda x, y: inner * inner <= (x - cx) ** 2 + (y - cy) ** 2 <= outer * outer


def arc(cx, cy, radius, width, start, end):
    """An arc from angle start to end (degrees, clockwise from the top)."""
    steps = 24
    pts = []
    for i in range(steps + 1):
        angle = math.radians(start + (end - start) * i / steps)
        pts.append((cx + radius * math.sin(angle), cy - radius * math.cos(angle)))
    return stroke(pts, width)


def union(*tests):
    return lambda x, y: any(t(x, y) for t in tests)


def minus(a, b):
    return lambda x, y: a(x, y) and not b(x, y)


# The family's colours.
WHITE = (255, 255, 255)
KEY_FACE = (62, 92, 136)
KEY_EDGE = (88, 122, 170)
INK = (34, 40, 52)

# Glyphs in a unit box (0..1 each way), scaled into the key.
def glyph_ok(box):
    return stroke([box(0.12, 0.55), box(0.40, 0.82), box(0.90, 0.18)], box.line)


def glyph_cancel(box):
    return union(stroke([box(0.18, 0.18), box(0.82, 0.82)], box.line),
                 stroke([box(0.82, 0.18), box(0.18, 0.82)], box.line))


def glyph_back(box):
    return union(stroke([box(0.88, 0.5), box(0.14, 0.5)], box.line),
                 stroke([box(0.46, 0.16), box(0.12, 0.5), box(0.46, 0.84)], box.line))


def glyph_next(box):
    return union(stroke([box(0.12, 0.5), box(0.86, 0.5)], box.line),
                 stroke([box(0.54, 0.16), box(0.88, 0.5), box(0.54, 0.84)], box.line))


def glyph_help(box):
    cx, cy = box(0.5, 0.32)
    r = box.size * 0.22
    return union(arc(cx, cy, r, box.line, -80, 170),
                 stroke([box(0.5, 0.54), box(0.5, 0.66)], box.line),
                 circle(*box(0.5, 0.88), box.line * 0.65))


def glyph_command(box):
    # A gear: the key runs the dialog's own command.
    cx, cy = box(0.5, 0.5)
    outer = box.size * 0.40
    teeth = []
    for i in range(8):
        angle = math.radians(i * 45)
        dx, dy = math.sin(angle), -math.cos(angle)
        px, py = -dy, dx
        w = box.size * 0.09
        a, b = outer * 0.78, outer * 1.12
        teeth.append(polygon([(cx + dx * a + px * w, cy + dy * a + py * w), (cx + dx * b + px * w, cy + dy * b + py * w),
                              (cx + dx * b - px * w, cy + dy * b - py * w), (cx + dx * a - px * w, cy + dy * a - py * w)]))
    return minus(union(circle(cx, cy, outer * 0.86), *teeth), circle(cx, cy, outer * 0.36))


def glyph_menu(box):
    return union(*(stroke([box(0.14, y), box(0.86, y)], box.line) for y in (0.2, 0.5, 0.8)))


class Box:
    """Maps the unit box onto a square of `size` pixels centred in the key."""

    def __init__(self, width, height, size, line):
        self.size, self.line = size, line
        self.x0, self.y0 = (width - size) / 2.0, (height - size) / 2.0

    def __call__(self, u, v):
        return (self.x0 + u * self.size, self.y0 + v * self.size)


def key(path, width, height, glyph):
    c = Canvas(width, height)
    radius = 3 if height > 30 else 2
    c.shape(rounded_rect(0.5, 0.5, width - 0.5, height - 0.5, radius), KEY_EDGE)
    c.shape(rounded_rect(1.5, 1.5, width - 1.5, height - 1.5, max(1, radius - 1)), KEY_FACE)
    size = round(height * 0.56)
    line = max(2.0, size * 0.13)
    box = Box(width, height, size, line)
    c.shape(glyph(box), WHITE)
    c.save(path)


def check_mark(path, size):
    c = Canvas(size, size)
    box = Box(size, size, size * 0.8, max(1.6, size * 0.14))
    c.shape(stroke([box(0.08, 0.55), box(0.38, 0.84), box(0.94, 0.16)], box.line), INK)
    c.save(path)


# Bar backgrounds per colour scheme, made from the scheme's bar colour
# (theme colour 9) so that the bar's text colour (theme colour 10) stays
# legible on them: a soft vertical gradient and a fine edge along the bottom.
BAR_COLOURS = [
    (40, 40, 40),     # 0 black (lifted a little so the gradient shows)
    (255, 243, 82),   # 1 yellow
    (206, 231, 255),  # 2 light blue
    (239, 239, 239),  # 3 light grey
    (148, 186, 115),  # 4 green
]


def mix(colour, other, amount):
    return tuple(round(c + (o - c) * amount) for c, o in zip(colour, other))


def background(path, width, height, scheme):
    base = BAR_COLOURS[scheme]
    dark = sum(base) < 300
    top = mix(base, (255, 255, 255), 0.18 if not dark else 0.10)
    bottom = mix(base, (0, 0, 0), 0.10 if not dark else 0.35)
    edge = mix(base, (255, 255, 255), 0.35) if dark else mix(base, (0, 0, 0), 0.30)
    rows = []
    for y in range(height):
        t = y / max(1, height - 1)
        colour = mix(top, bottom, t)
        if y == height - 1:
            colour = edge
        rows.append([colour + (255,)] * width)
    write_png(path, width, height, rows)


def keyboard_badge(path, width, height):
    c = Canvas(width, height)
    c.shape(rounded_rect(3.5, 5.5, width - 3.5, height - 5.5, 2), WHITE)
    c.shape(rounded_rect(5, 7, width - 5, height - 7, 1), KEY_FACE)
    rows = 2
    for r in range(rows):
        y = 9.5 + r * 3.5
        for i in range(6):
            x = 7.5 + i * (width - 15) / 5.0
            c.shape(rounded_rect(x - 1, y - 1, x + 1, y + 1, 0.5), WHITE)
    c.shape(rounded_rect(10, height - 10, width - 10, height - 8.5, 0.5), WHITE)
    c.save(path)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "tfUiUtils", "res")
    os.makedirs(out, exist_ok=True)
    small, large = (32, 23), (72, 50)
    # Key triples {QVGA, PPC, IC}. Cancel on the right key (11002) closes
    # as Cancel does: a cross, which no one reads as Back.
    triples = [
        ((11002, 13003, 11003), glyph_cancel),
        ((11004, 13005, 11005), glyph_cancel),
        ((11006, 13007, 11007), glyph_ok),
        ((11010, 13011, 11011), glyph_back),
        ((11012, 13012, 11013), glyph_next),
        ((13547, 13548, 13549), glyph_help),
        ((13742, 13743, 13744), glyph_command),
    ]
    for ids, glyph in triples:
        for id_, size in zip(ids, (small, large, large)):
            key(os.path.join(out, "key_%d.png" % id_), size[0], size[1], glyph)
    key(os.path.join(out, "key_menu_qvga.png"), small[0], small[1], glyph_menu)
    key(os.path.join(out, "key_menu_ppc.png"), large[0], large[1], glyph_menu)
    for scheme in range(5):
        background(os.path.join(out, "bar_%d.png" % (13020 + scheme)), 320, 25, scheme)
        background(os.path.join(out, "bar_%d.png" % (13040 + scheme)), 800, 52, scheme)
        background(os.path.join(out, "bar_%d.png" % (13030 + scheme)), 1280, 52, scheme)
    # Menu check marks {QVGA 13676, PPC 15675, IC 13675}.
    check_mark(os.path.join(out, "menu_13676.png"), 12)
    check_mark(os.path.join(out, "menu_15675.png"), 18)
    check_mark(os.path.join(out, "menu_13675.png"), 18)
    keyboard_badge(os.path.join(out, "IDB_ALPHAKEY.png"), 32, 23)
    write_png(os.path.join(out, "IDB_TITLEBAR_EMPTY.png"), 32, 23, [[(0, 0, 0, 0)] * 32 for _ in range(23)])


if __name__ == "__main__":
    main()
