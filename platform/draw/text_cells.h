// A grid of character cells drawn onto the current drawing target in one pass, strip by strip:
// each pixel row of the target is written once, left to right, while its strip is in the cache.
// The same pixels as drawing the cells one by one with DrawText and Box.
#pragma once

#include <cstdint>

#include "drawing.h"

namespace platform {

enum class CellLook : std::uint8_t {
    Untouched,  // left as the target has it, or filled black (see DrawTextCells)
    Glyph,      // the current font's glyph for code, in front on back
    Solid,      // the whole cell in back
    Split,      // the left half (width / 2 pixels) in front, the rest in back
};

struct TextCell {
    ColorRef front = 0;
    ColorRef back = 0;
    std::uint8_t code = 0;
    CellLook look = CellLook::Untouched;
};

// True when the current target and font suit DrawTextCells for cells of that size: every glyph of
// the font is cellWidth pixels wide, the font is cellHeight pixels high, and columns x rows cells
// cover the target exactly.
bool FontFitsCells(int cellWidth, int cellHeight, int columns, int rows);

// Draws cell rows firstRow to firstRow + rowCount - 1 of a grid of `columns` cells a row (the cells
// of row r start at cells[r * columns]) onto the current target, with the current font. With
// blankUntouched, untouched cells are filled black; otherwise their pixels are not written.
void DrawTextCells(const TextCell* cells, int columns, int firstRow, int rowCount, int cellWidth, int cellHeight,
                   bool blankUntouched);

}  // namespace platform
