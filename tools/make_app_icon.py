#!/usr/bin/env python3
"""Draws the application icon: a dark screen with a bar of text-art colour blocks and a play sign.

Writes one SVG and PNGs at the usual hicolor sizes from the same list of shapes, so the scalable
icon and the bitmaps agree. The PNGs are drawn here with 8x8 supersampling and written with zlib,
so the output does not depend on any SVG renderer.

    tools/make_app_icon.py [output folder]      (default: assets/icons)

Output: torvview.svg and torvview-<size>.png for each size in SIZES.
"""

import os
import struct
import sys
import zlib

SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
CANVAS = 256          # the shapes are laid out on a 256x256 grid
SUPERSAMPLING = 8

# The sixteen-colour text palette: the bright and the normal half of six hues.
BRIGHT = ("#FF5555", "#FFFF55", "#55FF55", "#55FFFF", "#5555FF", "#FF55FF")
NORMAL = ("#AA0000", "#AA5500", "#00AA00", "#00AAAA", "#0000AA", "#AA00AA")


def shapes():
    """The icon from back to front: ("rrect", colour, left, top, right, bottom, radius) or
    ("polygon", colour, [(x, y), ...])."""
    result = [
        ("rrect", "#3A4A6B", 12, 12, 244, 244, 44),   # rim
        ("rrect", "#0B1020", 22, 22, 234, 234, 34),   # screen
    ]
    block, left = 28, 44
    for i, (bright, normal) in enumerate(zip(BRIGHT, NORMAL)):
        x = left + i * block
        result.append(("rrect", bright, x, 52, x + block, 80, 0))
        result.append(("rrect", normal, x, 80, x + block, 108, 0))
    result.append(("polygon", "#F2F2F2", [(98, 132), (98, 214), (170, 173)]))
    return result


def rgb(colour):
    return tuple(int(colour[i:i + 2], 16) for i in (1, 3, 5))


def inside_rrect(x, y, left, top, right, bottom, radius):
    if not (left <= x < right and top <= y < bottom):
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def inside_polygon(x, y, points):
    """Even-odd rule."""
    inside = False
    for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1]):
        if (y0 > y) != (y1 > y) and x < x0 + (y - y0) * (x1 - x0) / (y1 - y0):
            inside = not inside
    return inside


def bounds(shape):
    if shape[0] == "rrect":
        return shape[2:6]
    xs = [p[0] for p in shape[2]]
    ys = [p[1] for p in shape[2]]
    return min(xs), min(ys), max(xs), max(ys)


def render(size):
    """RGBA rows of the icon at size x size pixels."""
    samples = size * SUPERSAMPLING
    scale = CANVAS / samples
    grid = [[None] * samples for _ in range(samples)]
    for shape in shapes():
        colour = rgb(shape[1])
        left, top, right, bottom = bounds(shape)
        first_x, last_x = max(0, int(left / scale) - 1), min(samples, int(right / scale) + 2)
        first_y, last_y = max(0, int(top / scale) - 1), min(samples, int(bottom / scale) + 2)
        for sy in range(first_y, last_y):
            y = (sy + 0.5) * scale
            row = grid[sy]
            for sx in range(first_x, last_x):
                x = (sx + 0.5) * scale
                if shape[0] == "rrect":
                    hit = inside_rrect(x, y, *shape[2:7])
                else:
                    hit = inside_polygon(x, y, shape[2])
                if hit:
                    row[sx] = colour
    rows = []
    per_pixel = SUPERSAMPLING * SUPERSAMPLING
    for py in range(size):
        row = bytearray()
        for px in range(size):
            r = g = b = covered = 0
            for sy in range(py * SUPERSAMPLING, (py + 1) * SUPERSAMPLING):
                for colour in grid[sy][px * SUPERSAMPLING:(px + 1) * SUPERSAMPLING]:
                    if colour is not None:
                        r += colour[0]
                        g += colour[1]
                        b += colour[2]
                        covered += 1
            if covered:
                # Colour averaged over the covered samples (straight alpha), alpha from coverage.
                row += bytes((round(r / covered), round(g / covered), round(b / covered),
                              round(255 * covered / per_pixel)))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return rows


def png_bytes(size, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + row for row in rows)   # filter type 0 on every row
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)   # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def svg_text():
    lines = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{CANVAS}" height="{CANVAS}" '
             f'viewBox="0 0 {CANVAS} {CANVAS}">',
             "  <title>TORVView Vantle</title>"]
    for shape in shapes():
        if shape[0] == "rrect":
            _, colour, left, top, right, bottom, radius = shape
            corner = f' rx="{radius}" ry="{radius}"' if radius else ""
            lines.append(f'  <rect x="{left}" y="{top}" width="{right - left}" height="{bottom - top}"'
                         f'{corner} fill="{colour}"/>')
        else:
            points = " ".join(f"{x},{y}" for x, y in shape[2])
            lines.append(f'  <polygon points="{points}" fill="{shape[1]}"/>')
    lines.append("</svg>")
    return "\n".join(lines) + "\n"


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "assets", "icons")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "torvview.svg"), "w", encoding="ascii") as out:
        out.write(svg_text())
    for size in SIZES:
        with open(os.path.join(folder, f"torvview-{size}.png"), "wb") as out:
            out.write(png_bytes(size, render(size)))


if __name__ == "__main__":
    main()
