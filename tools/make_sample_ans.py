#!/usr/bin/env python3
"""Draws samples/torv.ans, a text-art page of our own: the word TORV in shaded block letters
inside a double-line frame, a colour bar and a few lines of text, in code page 437 with ANSI
colour sequences, 80 columns wide.

    tools/make_sample_ans.py [output-file]      (default: samples/torv.ans)
"""

import os
import sys

ESC = "\x1b["
FULL, DARK, MEDIUM, LIGHT = "\xdb", "\xb2", "\xb1", "\xb0"
UPPER, LOWER = "\xdf", "\xdc"
H, V = "\xcd", "\xba"
TOP_LEFT, TOP_RIGHT, BOTTOM_LEFT, BOTTOM_RIGHT = "\xc9", "\xbb", "\xc8", "\xbc"
T_LEFT, T_RIGHT = "\xcc", "\xb9"

# Letters on a 7-column, 5-row grid: "#" is ink.
LETTERS = {
    "T": ["#######", "   #   ", "   #   ", "   #   ", "   #   "],
    "O": [" ##### ", "##   ##", "##   ##", "##   ##", " ##### "],
    "R": ["###### ", "##   ##", "###### ", "##  ## ", "##   ##"],
    "V": ["##   ##", "##   ##", " ## ## ", " ## ## ", "  ###  "],
}

WIDTH = 80
INNER = WIDTH - 2


def colour(*codes):
    return ESC + ";".join(str(c) for c in codes) + "m"


# Every row fills all 80 columns and has no CR LF: the next character wraps to the next row by
# itself (a CR LF after the 80th column would leave an empty row).
def framed(content, visible_length):
    """One row of the frame: the border in blue, the content padded to the inner width."""
    return (colour(0, 1, 34) + V + colour(0) + content + " " * (INNER - visible_length) +
            colour(0, 1, 34) + V + colour(0))


def logo_rows():
    word = "TORV"
    shades = [(1, 37), (1, 36), (0, 36), (1, 34), (0, 34)]  # white fading to dark blue
    rows = []
    letters_width = len(word) * 7 + (len(word) - 1) * 2
    left = (INNER - letters_width) // 2
    for line in range(5):
        text = ""
        for index, letter in enumerate(word):
            pattern = LETTERS[letter][line]
            text += "".join(FULL if c == "#" else " " for c in pattern)
            if index < len(word) - 1:
                text += "  "
        # A shadow one column to the right in dark grey, drawn as the shade character.
        shadow = "".join(MEDIUM if c == " " and i > 0 and text[i - 1] == FULL else c
                         for i, c in enumerate(text))
        bright, hue = shades[line]
        body = " " * left + colour(0, bright, hue) + shadow.replace(MEDIUM, colour(1, 30) + MEDIUM + colour(0, bright, hue))
        rows.append(framed(body + colour(0), left + len(text)))
    return rows


def colour_bar():
    text, length = "  ", 2
    for hue in range(8):
        text += colour(0, 30 + hue, 40 + hue) + FULL * 3 + colour(0, 1, 30 + hue) + FULL * 3
        length += 6
    text += colour(0) + "  "
    length += 2
    shades = colour(0, 36) + LIGHT * 4 + MEDIUM * 4 + DARK * 4 + FULL * 4 + colour(0)
    return framed(text + shades, length + 16)


def centred(text, *codes):
    left = (INNER - len(text)) // 2
    return framed(" " * left + colour(0, *codes) + text + colour(0), left + len(text))


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "samples", "torv.ans")
    page = [ESC + "2J" + colour(0)]
    page.append(colour(0, 1, 34) + TOP_LEFT + H * INNER + TOP_RIGHT + colour(0))
    page.append(framed("", 0))
    page += logo_rows()
    page.append(framed("", 0))
    page.append(centred(UPPER * 20 + " v i e w " + UPPER * 20, 0, 33))
    page.append(framed("", 0))
    page.append(centred("a viewer for text art, pictures and tracker music", 1, 37))
    page.append(centred("drawn cell by cell in the 9x16 code page 437 font", 0, 37))
    page.append(framed("", 0))
    page.append(colour_bar())
    page.append(framed("", 0))
    page.append(colour(0, 1, 34) + T_LEFT + H * INNER + T_RIGHT + colour(0))
    page.append(centred("close the window to leave " + LOWER * 3, 0, 32))
    page.append(colour(0, 1, 34) + BOTTOM_LEFT + H * INNER + BOTTOM_RIGHT + colour(0))
    # End of text: a SUB ends the page, as text-art files of the scene do.
    page.append("\x1a")
    with open(out, "wb") as f:
        f.write("".join(page).encode("latin-1"))
    print(f"{out}: {os.path.getsize(out)} bytes")


if __name__ == "__main__":
    main()
