#!/usr/bin/env python3
"""Draws the sample picture: the word TORV in large block letters with a shadow, on a gradient.

Writes an 8-bit RGB PNG (no alpha, not interlaced) with nothing but the standard library, so the
picture is the same wherever it is built.

    tools/make_sample_picture.py [output file]      (default: samples/torv.png)
"""

import os
import struct
import sys
import zlib

WIDTH, HEIGHT = 240, 96
SCALE = 8            # each letter cell is SCALE x SCALE pixels
LETTER_GAP = 2       # cells between letters
SHADOW = 3           # pixels down and right

# 5 x 7 letter shapes, "#" filled.
LETTERS = {
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "V": ["#...#", "#...#", "#...#", "#...#", ".#.#.", ".#.#.", "..#.."],
}

TOP_COLOUR = (0x10, 0x18, 0x48)
BOTTOM_COLOUR = (0x5A, 0x1E, 0x6E)
SHADOW_COLOUR = (0x08, 0x08, 0x18)
BORDER_COLOUR = (0xE0, 0xB0, 0x30)


def mix(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def letter_colour(y):
    """Letters fade from warm white at the top to gold at the bottom."""
    return mix((0xFF, 0xF4, 0xE0), (0xF0, 0xA8, 0x20), y / (7 * SCALE))


def draw():
    pixels = [[mix(TOP_COLOUR, BOTTOM_COLOUR, y / (HEIGHT - 1)) for _ in range(WIDTH)] for y in range(HEIGHT)]
    for x in range(WIDTH):
        pixels[0][x] = pixels[HEIGHT - 1][x] = BORDER_COLOUR
    for y in range(HEIGHT):
        pixels[y][0] = pixels[y][WIDTH - 1] = BORDER_COLOUR

    word = "TORV"
    word_width = (len(word) * 5 + (len(word) - 1) * LETTER_GAP) * SCALE
    left = (WIDTH - word_width) // 2
    top = (HEIGHT - 7 * SCALE) // 2
    for offset, colour_of in ((SHADOW, lambda y: SHADOW_COLOUR), (0, letter_colour)):
        for index, letter in enumerate(word):
            letter_left = left + index * (5 + LETTER_GAP) * SCALE
            for row, line in enumerate(LETTERS[letter]):
                for column, cell in enumerate(line):
                    if cell != "#":
                        continue
                    for dy in range(SCALE):
                        for dx in range(SCALE):
                            y = top + row * SCALE + dy + offset
                            x = letter_left + column * SCALE + dx + offset
                            pixels[y][x] = colour_of(row * SCALE + dy)
    return pixels


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png_bytes(pixels):
    raw = b"".join(b"\x00" + bytes(channel for pixel in row for channel in pixel) for row in pixels)
    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0)  # 8-bit RGB, no interlace
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    output = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "samples", "torv.png")
    os.makedirs(os.path.dirname(output) or ".", exist_ok=True)
    with open(output, "wb") as out:
        out.write(png_bytes(draw()))


if __name__ == "__main__":
    main()
