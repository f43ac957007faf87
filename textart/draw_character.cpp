#include "draw_character.h"

#include "colors.h"
#include "page_cells.h"
#include "page_geometry.h"
#include "page_source.h"
#include "shell/shared_state.h"
#include "text_cursor.h"

namespace {

constexpr std::uint8_t CarriageReturn = 13;
constexpr std::uint8_t Substitute = 26;  // end of text: the rest of the file is never read
constexpr std::uint8_t Tab = 9;
constexpr std::uint8_t LeftHalfBlock = 221;
constexpr std::uint8_t RightHalfBlock = 222;

// The stock font has no half blocks that fill the cell, so they are drawn as two boxes.
void DrawHalfBlock(std::uint8_t code) {
    const bool right = code == RightHalfBlock;
    PageSplitCell(Cursor.column, Cursor.row, right ? Pen.background : Pen.foreground,
                  right ? Pen.foreground : Pen.background);
    PageInk(Pen.foreground, Pen.background);
}

}  // namespace

void DrawCharacter(std::int8_t byte) {
    const auto code = static_cast<std::uint8_t>(byte);
    if (Cursor.column >= PageColumns && lineWrap == 1) {
        Cursor.row = CursorValue(Cursor.row + 1);
        Cursor.column = CursorValue(Cursor.column - PageColumns);
    }
    switch (code) {
    case CarriageReturn:
        Cursor.column = 0;
        Cursor.row = CursorValue(Cursor.row + 1);
        NextPageByte();  // the LF of the CR LF pair, whatever it is
        return;
    case Substitute: SkipToPageEnd(); return;
    case Tab: Cursor.column = CursorValue(Cursor.column - Cursor.column % 8 + 8); return;
    case LeftHalfBlock:
    case RightHalfBlock:
        if (FallbackFont()) {
            DrawHalfBlock(code);
            Cursor.column = CursorValue(Cursor.column + 1);
            return;
        }
        break;
    default: break;
    }

    if (code != 0) PageGlyph(Cursor.column, Cursor.row, code);  // byte 0 takes a cell and leaves it as it was
    Cursor.column = CursorValue(Cursor.column + 1);
}
