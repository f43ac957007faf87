// Strips of text cells, one cell row high, drawn pixel line by pixel line. A strip of cells that all
// have bits goes through the widest vectors the processor has (512 or 256 bits on x86-64) or a
// plain version; each gives the same pixels. Internal to draw/.
#pragma once

#include <cstdint>

#include <QtGlobal>

#include "glyph_rows.h"

namespace platform {

// One cell of a strip of text cells: its glyph's bits for each pixel row (null: not drawn) and its
// colours, four pixels wide.
struct StripCell {
    const std::uint16_t* bits;
    const std::uint16_t* leftFirstBits;  // the same bits, the leftmost pixel in the low bit
    Pixels4 back;
    Pixels4 diff;
};

// True when whole strips of cells this wide are drawn with 512-bit vectors, which read
// leftFirstBits; the other drawers read bits.
bool DrawsWidest(int cellWidth);

// Draws every cell of the strip at `top` (a line of `stride` bytes); every cell has bits.
void DrawWholeStrip(std::uint32_t* top, qsizetype stride, const StripCell* cells, int columns, int cellWidth,
                    int cellHeight);

// Draws only the cells with bits, each exactly; the others' pixels are not written.
void DrawStripCells(std::uint32_t* top, qsizetype stride, const StripCell* cells, int columns, int cellWidth,
                    int cellHeight);

}  // namespace platform
