#!/usr/bin/env python3
"""Draws Varnel_badge.png: a blue shield with a gold rim and a gold letter V.

Only the Python standard library is used (zlib and struct write the PNG).
Every pixel is the average of SUPERSAMPLE x SUPERSAMPLE samples, which gives
smooth (anti-aliased) edges on a transparent background.

    python3 resources/Docs/make_badge.py            # writes beside this script
    python3 resources/Docs/make_badge.py OUT.png
    python3 resources/Docs/make_badge.py --icon SIZE OUT.png   # square desktop icon
"""

import math
import os
import struct
import sys
import zlib

WIDTH, HEIGHT = 167, 161
SUPERSAMPLE = 4
CENTRE_X = WIDTH / 2.0

# Palette (red, green, blue) in 0..255.
SHIELD_TOP = (52, 104, 150)
SHIELD_BOTTOM = (20, 45, 78)
RIM_LIGHT = (240, 214, 140)
RIM_DARK = (176, 132, 44)
LETTER_LIGHT = (255, 231, 160)
LETTER_DARK = (204, 150, 46)
SHADOW = (6, 16, 30)


class Shield:
    """A heraldic shield: a gently dipped top edge, straight upper sides and
    sides that curve into a point at the bottom."""

    def __init__(self, half_width, top, shoulder, bottom, dip):
        self.half_width = half_width
        self.top = top
        self.shoulder = shoulder  # where the sides start to curve inwards
        self.bottom = bottom
        self.dip = dip  # how far the middle of the top edge sits below its corners

    def half_width_at(self, y):
        if y <= self.shoulder:
            return self.half_width
        t = (y - self.shoulder) / (self.bottom - self.shoulder)
        if t >= 1.0:
            return 0.0
        return self.half_width * (1.0 - t ** 1.8) ** 0.75

    def top_at(self, x):
        u = (x - CENTRE_X) / self.half_width
        return self.top + self.dip * (1.0 - u * u)

    def contains(self, x, y):
        if y > self.bottom or abs(x - CENTRE_X) > self.half_width:
            return False
        return y >= self.top_at(x) and abs(x - CENTRE_X) <= self.half_width_at(y)


OUTER = Shield(half_width=72.0, top=8.0, shoulder=62.0, bottom=155.0, dip=7.0)
RIM = Shield(half_width=67.5, top=13.0, shoulder=63.0, bottom=147.0, dip=6.5)
INNER = Shield(half_width=63.0, top=17.5, shoulder=64.0, bottom=140.0, dip=6.0)


def side(ax, ay, bx, by, x, y):
    """Positive on the left of the directed line a -> b (y grows downwards)."""
    return (bx - ax) * (y - ay) - (by - ay) * (x - ax)


def in_triangle(p, q, r, x, y):
    d1, d2, d3 = side(*p, *q, x, y), side(*q, *r, x, y), side(*r, *p, x, y)
    has_negative = d1 < 0 or d2 < 0 or d3 < 0
    has_positive = d1 > 0 or d2 > 0 or d3 > 0
    return not (has_negative and has_positive)


# The letter V: an outer triangle with a smaller one cut out of its top.
V_TOP, V_BOTTOM, V_HALF, V_STROKE, V_NOTCH = 42.0, 122.0, 40.0, 24.0, 40.0


def in_letter(x, y):
    if y < V_TOP:
        return False
    outer = ((CENTRE_X - V_HALF, V_TOP), (CENTRE_X + V_HALF, V_TOP), (CENTRE_X, V_BOTTOM))
    inner = (
        (CENTRE_X - V_HALF + V_STROKE, V_TOP - 1.0),
        (CENTRE_X + V_HALF - V_STROKE, V_TOP - 1.0),
        (CENTRE_X, V_BOTTOM - V_NOTCH),
    )
    return in_triangle(*outer, x, y) and not in_triangle(*inner, x, y)


def mix(a, b, t):
    t = min(max(t, 0.0), 1.0)
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def over(base, colour, alpha):
    """Paints colour with the given opacity over an (r, g, b, a) base."""
    r, g, b, a = base
    out_a = alpha + a * (1.0 - alpha)
    if out_a == 0.0:
        return (0.0, 0.0, 0.0, 0.0)
    blend = [(colour[i] * alpha + (r, g, b)[i] * a * (1.0 - alpha)) / out_a for i in range(3)]
    return (blend[0], blend[1], blend[2], out_a)


def sample(x, y):
    pixel = (0.0, 0.0, 0.0, 0.0)
    # A soft shadow below and right of the shield.
    if OUTER.contains(x - 2.0, y - 3.0):
        pixel = over(pixel, SHADOW, 0.28)
    if not OUTER.contains(x, y):
        return pixel
    # Gold rim: light at the top left, darker towards the bottom right.
    pixel = over(pixel, mix(RIM_LIGHT, RIM_DARK, (x + y - 20.0) / 260.0), 1.0)
    if RIM.contains(x, y) and not INNER.contains(x, y):
        pixel = over(pixel, SHIELD_BOTTOM, 1.0)  # dark groove between rim and field
    if INNER.contains(x, y):
        pixel = over(pixel, mix(SHIELD_TOP, SHIELD_BOTTOM, (y - 17.0) / 123.0), 1.0)
        if x < CENTRE_X:
            pixel = over(pixel, (255, 255, 255), 0.07)  # the lit half of the field
        if in_letter(x - 1.6, y - 2.4):
            pixel = over(pixel, SHADOW, 0.45)
        if in_letter(x, y):
            pixel = over(pixel, mix(LETTER_LIGHT, LETTER_DARK, (y - V_TOP) / (V_BOTTOM - V_TOP)), 1.0)
    return pixel


def render(width=WIDTH, height=HEIGHT, scale=1.0):
    """The badge scaled by scale and centred on a width x height canvas."""
    rows = []
    step = 1.0 / SUPERSAMPLE
    count = SUPERSAMPLE * SUPERSAMPLE
    left = (width / scale - WIDTH) / 2.0
    top = (height / scale - HEIGHT) / 2.0
    for py in range(height):
        row = bytearray()
        for px in range(width):
            # Average premultiplied colour, so edges do not darken.
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SUPERSAMPLE):
                for sx in range(SUPERSAMPLE):
                    r, g, b, a = sample((px + (sx + 0.5) * step) / scale - left,
                                        (py + (sy + 0.5) * step) / scale - top)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            alpha = acc[3] / count
            if alpha <= 0.0:
                row += bytes(4)
                continue
            rgb = [min(255, int(round(c / acc[3]))) for c in acc[:3]]
            row += bytes(rgb + [min(255, int(round(alpha * 255)))])
        rows.append(bytes(row))
    return rows


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(path, rows):
    header = struct.pack(">IIBBBBB", len(rows[0]) // 4, len(rows), 8, 6, 0, 0, 0)  # 8-bit RGBA
    raw = b"".join(b"\x00" + row for row in rows)  # filter type 0 on every row
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(png_chunk(b"IHDR", header))
        out.write(png_chunk(b"IDAT", zlib.compress(raw, 9)))
        out.write(png_chunk(b"IEND", b""))


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--icon":
        size = int(sys.argv[2])
        write_png(sys.argv[3], render(size, size, size / float(max(WIDTH, HEIGHT))))
        return
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "Varnel_badge.png")
    write_png(target, render())


if __name__ == "__main__":
    main()
