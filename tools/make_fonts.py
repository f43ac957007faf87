#!/usr/bin/python3
"""Generates the program's raster fonts from Debian's fonts-pc outlines.

    tools/make_fonts.py [output-directory]      (default: assets/fonts beside this script's parent)

Writes two FON files (NE executables holding FNT 2.0 font resources):

  ascii.fon      "ASCII VGA" 9x16 and "ASCII EGA" 9x8, code page 437 at codes 0-255, the ninth
                 column repeating the eighth for the line-drawing codes 0xC0-0xDF.
  oem_fixed.fon  "Terminal" 8x12, code page 437: the platform's stock OEM_FIXED_FONT.

The sources (fonts-pc, CC BY-SA 4.0) are outline fonts whose contours lie on a pixel grid. Each glyph
is rendered at the font's native pixel size with anti-aliasing on; any grey pixel would mean the grid
and the pixel size disagree, so the script refuses to write anything then. After writing, every face
is read back through FreeType (the same reader the program uses) and compared glyph for glyph.

Needs python3-freetype (Debian package); it is in tools/install_deps.sh.
"""

import os
import struct
import sys

import freetype

FONT_DIR = "/usr/share/fonts/pc"

# Code page 437 as the PC displays it: codes 0x01-0x1F and 0x7F are pictures, not controls.
CP437_LOW = [
    None, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
]


def cp437_unicode(code):
    """The Unicode character drawn for a code page 437 code, or None for a blank cell."""
    if code < 0x20:
        return CP437_LOW[code]
    if code == 0x7F:
        return 0x2302
    if code in (0x20, 0xFF):  # space and the no-break space
        return None
    return ord(bytes([code]).decode("cp437"))


def rasterise(path, pixel_size, cell_width, cell_height, ascent_px):
    """Renders codes 0-255 of an outline PC font into cell_height rows of cell_width-bit integers
    (bit cell_width-1 is the leftmost pixel)."""
    face = freetype.Face(path)
    face.select_charmap(freetype.FT_ENCODING_UNICODE)
    face.set_pixel_sizes(0, pixel_size)
    glyphs = []
    for code in range(256):
        rows = [0] * cell_height
        char = cp437_unicode(code)
        if char is not None:
            index = face.get_char_index(char)
            if index == 0:
                sys.exit(f"{os.path.basename(path)} has no glyph for U+{char:04X} (code {code:#04x})")
            face.load_glyph(index, freetype.FT_LOAD_RENDER | freetype.FT_LOAD_NO_HINTING |
                            freetype.FT_LOAD_NO_AUTOHINT)
            slot = face.glyph
            bitmap = slot.bitmap
            if slot.advance.x != cell_width * 64:
                sys.exit(f"code {code:#04x}: advance {slot.advance.x / 64} is not {cell_width}")
            for y in range(bitmap.rows):
                cell_y = ascent_px - slot.bitmap_top + y
                for x in range(bitmap.width):
                    value = bitmap.buffer[y * bitmap.pitch + x]
                    if value not in (0, 255):
                        sys.exit(f"code {code:#04x}: grey pixel {value}: outlines are off the pixel grid")
                    if value == 0:
                        continue
                    cell_x = slot.bitmap_left + x
                    if not (0 <= cell_x < cell_width and 0 <= cell_y < cell_height):
                        sys.exit(f"code {code:#04x}: pixel ({cell_x},{cell_y}) outside the cell")
                    rows[cell_y] |= 1 << (cell_width - 1 - cell_x)
        glyphs.append(rows)
    return glyphs


def widen_to_nine(glyphs8):
    """8-pixel glyphs to 9-pixel cells the way the VGA text mode shows them: the ninth column
    repeats the eighth for 0xC0-0xDF, so that lines and blocks join, and is blank elsewhere."""
    glyphs9 = []
    for code, rows in enumerate(glyphs8):
        line_drawing = 0xC0 <= code <= 0xDF
        glyphs9.append([(row << 1) | (row & 1 if line_drawing else 0) for row in rows])
    return glyphs9


def fnt_resource(face, glyphs, width, height, ascent, points, vert_res, horiz_res):
    """One FNT 2.0 font resource: header, character table, column-striped bitmaps, face name."""
    first, last = 0, 255
    stripes = (width + 7) // 8
    glyph_bytes = stripes * height
    entries = last - first + 2          # every code plus the trailing blank entry
    table_offset = 118
    bits_offset = table_offset + 4 * entries
    face_offset = bits_offset + glyph_bytes * entries
    size = face_offset + len(face) + 1
    if size > 0xFFFF:
        sys.exit(f"{face}: {size} bytes do not fit the 16-bit offsets of FNT 2.0")

    header = struct.pack(
        "<HI60sHHHHHHHBBBHBHHBHHBBBBHIIII",
        0x0200, size, b"Generated from fonts-pc (CC BY-SA 4.0)".ljust(60, b"\0"),
        0,                      # raster font
        points, vert_res, horiz_res, ascent,
        0, 0,                   # internal and external leading
        0, 0, 0,                # not italic, underlined or struck out
        400,                    # weight
        255,                    # OEM character set
        width, height,
        0x30,                   # FF_MODERN; low bit clear: fixed pitch
        width, width,           # average and maximum width
        first, last,
        31 - first, 31 - first,  # default and break character, relative to the first
        (stripes * entries + 1) & ~1,  # bytes per bitmap row, even
        0,                      # no device name
        face_offset,
        0,                      # bits pointer, filled in by the loader
        bits_offset)
    header += b"\0"  # reserved
    assert len(header) == table_offset

    table = bytearray()
    bits = bytearray()
    for index in range(entries):
        rows = glyphs[index] if index < len(glyphs) else [0] * height
        table += struct.pack("<HH", width, bits_offset + index * glyph_bytes)
        for stripe in range(stripes):
            shift = stripes * 8 - 8 * (stripe + 1)
            padded = [row << (stripes * 8 - width) for row in rows]
            bits += bytes((row >> shift) & 0xFF for row in padded)
    data = header + table + bits + face.encode("ascii") + b"\0"
    assert len(data) == size
    return data


def fon_file(module_name, description, fonts):
    """An NE executable holding a font directory and the given FNT resources.

    fonts: list of FNT resources (bytes). Resources are aligned to 16 bytes (shift 4)."""
    shift = 4
    align = 1 << shift

    def pad(blob):
        return blob + b"\0" * (-len(blob) % align)

    # Font directory: count, then per font its ordinal and the FNT header without the character
    # table, followed by the device name and the face name.
    fontdir = struct.pack("<H", len(fonts))
    for ordinal, fnt in enumerate(fonts, start=1):
        face_offset = struct.unpack_from("<I", fnt, 105)[0]
        face = fnt[face_offset:fnt.index(b"\0", face_offset)]
        fontdir += struct.pack("<H", ordinal) + fnt[:113] + b"\0" + face + b"\0"

    mz = bytearray(64)
    mz[0:2] = b"MZ"
    struct.pack_into("<HHHHHHHHHHHH", mz, 2, len(mz) % 512, 1, 0, 4, 0, 0xFFFF, 0, 0xB8, 0, 0, 0, 0x40)
    stub = (b"\x0e\x1f\xba\x0e\x00\xb4\x09\xcd\x21\xb8\x01\x4c\xcd\x21"
            b"This is a Windows font file.\r\n$")
    ne_offset = (len(mz) + len(stub) + 15) & ~15
    struct.pack_into("<I", mz, 0x3C, ne_offset)
    dos_part = bytes(mz) + stub
    dos_part += b"\0" * (ne_offset - len(dos_part))

    # Tables that follow the 64-byte NE header, offsets relative to the NE header.
    resources = [(0x8007, [(fontdir, 0x8001, 0x0C50)]),
                 (0x8008, [(fnt, 0x8000 | n, 0x1C30) for n, fnt in enumerate(fonts, start=1)])]
    resource_table_size = 2 + sum(8 + 12 * len(items) for _, items in resources) + 2 + 1
    resident_names = bytes([len(module_name)]) + module_name.encode() + b"\0\0" + b"\0"
    imported_names = b"\0"
    entry_table = b"\0\0"
    nonresident_names = bytes([len(description)]) + description.encode() + b"\0\0" + b"\0"

    resource_table_offset = 64
    resident_offset = resource_table_offset + resource_table_size
    module_ref_offset = resident_offset + len(resident_names)
    imported_offset = module_ref_offset
    entry_offset = imported_offset + len(imported_names)
    nonresident_file_offset = ne_offset + entry_offset + len(entry_table)
    data_offset = nonresident_file_offset + len(nonresident_names)
    data_offset += -data_offset % align

    # Place the resource data and build the resource table.
    blobs = bytearray()
    table = struct.pack("<H", shift)
    position = data_offset
    for type_id, items in resources:
        table += struct.pack("<HHI", type_id, len(items), 0)
        for blob, resource_id, flags in items:
            padded = pad(blob)
            table += struct.pack("<HHHHHH", position >> shift, len(padded) >> shift, flags, resource_id, 0, 0)
            blobs += padded
            position += len(padded)
    table += b"\0\0" + b"\0"  # end of types, then an empty resource-name list
    assert len(table) == resource_table_size

    ne = struct.pack(
        "<2sBBHHIHHHHIIHHHHHHHHIHHHBBHHHH",
        b"NE", 5, 10,
        entry_offset, len(entry_table),
        0,                  # CRC
        0x8300,             # library module, protected-mode only, no automatic data
        0, 0, 0, 0, 0,      # automatic data segment, heap, stack, CS:IP, SS:SP
        0, 0,               # no segments, no module references
        len(nonresident_names),
        64,                 # segment table (empty) right after the header
        resource_table_offset, resident_offset, module_ref_offset, imported_offset,
        nonresident_file_offset,
        0, shift, 0,        # movable entries, alignment shift, resource segments
        2, 0,               # Windows; no extra flags
        0, 0, 0,
        0x0300)             # Windows 3.0
    assert len(ne) == 64

    out = bytearray(dos_part) + ne + table + resident_names + imported_names + entry_table + nonresident_names
    out += b"\0" * (data_offset - len(out))
    out += blobs
    return bytes(out)


def verify(path, expected):
    """Reads every face of a written FON through FreeType and compares it with what was meant."""
    for face_index, (name, width, height, glyphs) in enumerate(expected):
        face = freetype.Face(path, face_index)
        if face.family_name.decode() != name:
            sys.exit(f"{path}: face {face_index} reads as {face.family_name!r}, not {name!r}")
        if face.num_faces != len(expected):
            sys.exit(f"{path}: {face.num_faces} faces instead of {len(expected)}")
        for code in range(256):
            face.load_glyph(code + 1, freetype.FT_LOAD_DEFAULT)  # glyph 0 is the driver's .notdef
            bitmap = face.glyph.bitmap
            if bitmap.width != width or bitmap.rows != height or face.glyph.advance.x != width * 64:
                sys.exit(f"{path}: {name} code {code}: {bitmap.width}x{bitmap.rows} read back")
            for y in range(height):
                line = bitmap.buffer[y * bitmap.pitch:(y + 1) * bitmap.pitch]
                value = int.from_bytes(bytes(line), "big") >> (8 * len(line) - width)
                if value != glyphs[code][y]:
                    sys.exit(f"{path}: {name} code {code} row {y} reads back as {value:b}")


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "assets", "fonts")
    os.makedirs(out_dir, exist_ok=True)

    # Native sizes: VGA9 and EGA8 have 100 font units per pixel at 16 pixels per em, CGA 100 units
    # per pixel at 8 pixels per em. The cell's top row lies at the font's ascender.
    vga = widen_to_nine(trim_to_eight(rasterise(f"{FONT_DIR}/Px_IBM_VGA9.ttf", 16, 9, 16, 12)))
    ega = widen_to_nine(rasterise(f"{FONT_DIR}/Px_IBM_CGA.ttf", 8, 8, 8, 7))
    ega14 = rasterise(f"{FONT_DIR}/Px_IBM_EGA8.ttf", 16, 8, 14, 11)
    terminal = [twelve_rows(rows) for rows in ega14]

    ascii_path = os.path.join(out_dir, "ascii.fon")
    with open(ascii_path, "wb") as f:
        f.write(fon_file("ASCII", "FONTRES 100,96,96 : ASCII VGA 12, ASCII EGA 6", [
            fnt_resource("ASCII VGA", vga, 9, 16, 14, 12, 95, 171),
            fnt_resource("ASCII EGA", ega, 9, 8, 6, 6, 90, 128),
        ]))
    verify(ascii_path, [("ASCII VGA", 9, 16, vga), ("ASCII EGA", 9, 8, ega)])

    oem_path = os.path.join(out_dir, "oem_fixed.fon")
    with open(oem_path, "wb") as f:
        f.write(fon_file("TERMINAL", "FONTRES 100,96,96 : Terminal 9", [
            fnt_resource("Terminal", terminal, 8, 12, 10, 9, 96, 96),
        ]))
    verify(oem_path, [("Terminal", 8, 12, terminal)])

    for path in (ascii_path, oem_path):
        print(f"{path}: {os.path.getsize(path)} bytes")


def twelve_rows(rows14):
    """12 of the 14 rows of an EGA glyph: normally without the top and bottom rows, but a glyph
    that reaches the top row (^, $, accents over capitals) and leaves the bottom two free is moved
    up instead, and the other way round, so only the tiling glyphs (shades, lines) lose a row."""
    def lost(start):
        return sum(bin(row).count("1") for row in rows14[:start] + rows14[start + 12:])
    start = min((1, 0, 2), key=lost)  # ties keep the centred window
    return rows14[start:start + 12]


def trim_to_eight(glyphs9):
    """The VGA9 source draws its own ninth column; keep the eight drawn columns and let
    widen_to_nine apply the rule, so both faces follow it the same way."""
    return [[row >> 1 for row in rows] for rows in glyphs9]


if __name__ == "__main__":
    main()
