#!/usr/bin/env python3
"""Draws the five tool-bar icons (Pause, Play, Stop, Previous, Next) and writes them as ICO files.

Each file holds one 16x16 image of 32 bits per pixel: a 6-byte icon directory, one 16-byte entry,
a 40-byte BITMAPINFOHEADER (height 32: colour rows and mask rows), 1,024 bytes of BGRA pixels
bottom-up and a 64-byte AND mask. Alpha is 0 or 255 only, so the icons look the same wherever an
alpha channel is ignored and the mask is used instead.

    tools/make_icons.py [output folder]      (default: assets/icons)
"""

import os
import struct
import sys

SIZE = 16

# Glyph colours: a dark outline keeps the light fill visible on light and dark tool bars.
FILL = (0x3A, 0x7B, 0xD5)      # RGB
OUTLINE = (0x1B, 0x2A, 0x44)
TRANSPARENT = None


def blank():
    return [[TRANSPARENT] * SIZE for _ in range(SIZE)]


def fill_rect(canvas, left, top, right, bottom):
    """Fills columns left..right and rows top..bottom, bounds included."""
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            canvas[y][x] = FILL


def fill_triangle(canvas, tip_x, base_x, top, bottom):
    """A triangle with a vertical base at base_x from top to bottom and its tip at tip_x, halfway."""
    middle = (top + bottom) / 2
    half = (bottom - top) / 2
    width = tip_x - base_x
    for y in range(top, bottom + 1):
        reach = abs(width) * (1 - abs(y - middle) / (half + 0.5))
        for x in range(SIZE):
            offset = x - base_x if width > 0 else base_x - x
            if 0 <= offset <= reach:
                canvas[y][x] = FILL


def outline(canvas):
    """Gives every filled shape a one-pixel dark edge: fill pixels that touch the outside."""
    result = [row[:] for row in canvas]
    for y in range(SIZE):
        for x in range(SIZE):
            if canvas[y][x] is TRANSPARENT:
                continue
            for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                nx, ny = x + dx, y + dy
                if not (0 <= nx < SIZE and 0 <= ny < SIZE) or canvas[ny][nx] is TRANSPARENT:
                    result[y][x] = OUTLINE
                    break
    return result


def pause():
    canvas = blank()
    fill_rect(canvas, 3, 2, 6, 13)
    fill_rect(canvas, 9, 2, 12, 13)
    return outline(canvas)


def play():
    canvas = blank()
    fill_triangle(canvas, tip_x=13, base_x=4, top=2, bottom=13)
    return outline(canvas)


def stop():
    canvas = blank()
    fill_rect(canvas, 3, 3, 12, 12)
    return outline(canvas)


def previous():
    canvas = blank()
    fill_rect(canvas, 2, 2, 4, 13)
    fill_triangle(canvas, tip_x=5, base_x=13, top=2, bottom=13)
    return outline(canvas)


def next_():
    canvas = blank()
    fill_triangle(canvas, tip_x=10, base_x=2, top=2, bottom=13)
    fill_rect(canvas, 11, 2, 13, 13)
    return outline(canvas)


def ico_bytes(canvas):
    pixels = bytearray()
    mask = bytearray()
    for y in reversed(range(SIZE)):  # bottom-up
        bits = 0
        for x in range(SIZE):
            colour = canvas[y][x]
            if colour is TRANSPARENT:
                pixels += bytes((0, 0, 0, 0))
                bits |= 0x8000 >> x  # 1 in the AND mask: the background shows through
            else:
                r, g, b = colour
                pixels += bytes((b, g, r, 255))
        mask += struct.pack(">H", bits) + b"\0\0"  # rows padded to 32 bits
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    image = header + pixels + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 6 + 16)
    return directory + entry + image


ICONS = {
    "pause.ico": pause,
    "play.ico": play,
    "stop.ico": stop,
    "previous.ico": previous,
    "next.ico": next_,
}


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "assets", "icons")
    os.makedirs(folder, exist_ok=True)
    for name, draw in ICONS.items():
        data = ico_bytes(draw())
        assert len(data) == 1150, (name, len(data))
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
