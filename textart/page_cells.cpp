#include "page_cells.h"
#include "page_cells_testing.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "page_geometry.h"
#include "platform/draw/text_cells.h"
#include "shell/shared_state.h"

namespace {

constexpr platform::ColorRef Black = 0x000000;

std::vector<platform::TextCell> g_cells;
std::array<bool, PageRows> g_rowTouched{};
bool g_allowed = true;
bool g_inUse = false;
// False until the first drawing of the grid: the canvas pixels are not written yet, and the grid's
// untouched cells stand for black.
bool g_canvasWritten = false;

struct Ink {
    platform::ColorRef front = 0;
    platform::ColorRef back = 0;
};
Ink g_ink;

platform::TextCell& CellAt(int column, int row) {
    g_rowTouched[static_cast<std::size_t>(row)] = true;
    return g_cells[static_cast<std::size_t>(row) * PageColumns + static_cast<std::size_t>(column)];
}

bool InGrid(int column, int row) { return column >= 0 && column < PageColumns && row >= 0 && row < PageRows; }

bool Touched(int column, int row) {
    return g_cells[static_cast<std::size_t>(row) * PageColumns + static_cast<std::size_t>(column)].look !=
           platform::CellLook::Untouched;
}

// True when filling the rectangle with colour changes nothing of the cells it covers in part.
bool PartCellsStayAsTheyAre(int left, int top, int right, int bottom, platform::ColorRef colour) {
    const int width = Cell.width, height = Cell.height;
    if (left % width == 0 && right % width == 0 && top % height == 0 && bottom % height == 0) return true;
    // Untouched cells of an unwritten canvas are black, and black on them changes nothing.
    if (colour != Black || g_canvasWritten) return false;
    for (int row = top / height; row < (bottom + height - 1) / height; ++row) {
        const bool partRow = (row * height < top) || ((row + 1) * height > bottom);
        for (int column = left / width; column < (right + width - 1) / width; ++column) {
            const bool part = partRow || column * width < left || (column + 1) * width > right;
            if (part && Touched(column, row)) return false;
        }
    }
    return true;
}

// Out of line, to keep recording a glyph in the grid free of a stack frame.
[[gnu::noinline]] void DrawGlyphNow(int column, int row, std::uint8_t code) {
    const char glyph = static_cast<char>(code);
    platform::FrontColor(g_ink.front);
    platform::BackColor(g_ink.back);
    platform::DrawText(column * Cell.width, row * Cell.height, std::string_view(&glyph, 1));
}

}  // namespace

void StartPageCells() {
    g_inUse = g_allowed && platform::FontFitsCells(Cell.width, Cell.height, PageColumns, PageRows);
    g_canvasWritten = false;
    if (!g_inUse) {
        platform::Box(0, 0, ArtCanvasWidth(), ArtCanvasHeight(), Black);
        return;
    }
    // A cell is written only with its row marked touched, and drawing the grid blanks the touched
    // rows again: a grid with no row touched is blank already, as the last page's drawing left it.
    const bool blank = g_cells.size() == static_cast<std::size_t>(PageColumns) * PageRows &&
                       std::none_of(g_rowTouched.begin(), g_rowTouched.end(), [](bool touched) { return touched; });
    if (blank) return;
    g_cells.assign(static_cast<std::size_t>(PageColumns) * PageRows, platform::TextCell{});
    g_rowTouched.fill(false);
}

void DrawPageCells() {
    if (!g_inUse) return;
    if (!g_canvasWritten) {
        platform::DrawTextCells(g_cells.data(), PageColumns, 0, PageRows, Cell.width, Cell.height, true);
        g_canvasWritten = true;
    } else {
        for (int row = 0; row < PageRows;) {
            if (!g_rowTouched[static_cast<std::size_t>(row)]) {
                ++row;
                continue;
            }
            int end = row + 1;
            while (end < PageRows && g_rowTouched[static_cast<std::size_t>(end)]) ++end;
            platform::DrawTextCells(g_cells.data(), PageColumns, row, end - row, Cell.width, Cell.height, false);
            row = end;
        }
    }
    for (int row = 0; row < PageRows; ++row) {
        if (!g_rowTouched[static_cast<std::size_t>(row)]) continue;
        std::fill_n(g_cells.begin() + row * PageColumns, PageColumns, platform::TextCell{});
        g_rowTouched[static_cast<std::size_t>(row)] = false;
    }
}

void FinishPageCells() {
    DrawPageCells();
    g_inUse = false;
}

void AllowPageCells(bool allowed) { g_allowed = allowed; }

void AbandonPageCells() { g_inUse = false; }

void PageInk(platform::ColorRef front, platform::ColorRef back) {
    // As the drawing layer keeps colours: no alpha.
    g_ink = {front & 0xFFFFFFu, back & 0xFFFFFFu};
}

void PageGlyph(int column, int row, std::uint8_t code) {
    if (!g_inUse) return DrawGlyphNow(column, row, code);
    if (!InGrid(column, row)) return;  // off the canvas
    CellAt(column, row) = {g_ink.front, g_ink.back, code, platform::CellLook::Glyph};
}

void PageSplitCell(int column, int row, platform::ColorRef left, platform::ColorRef right) {
    const int x = column * Cell.width, y = row * Cell.height, half = Cell.width / 2;
    if (!g_inUse || Cell.width % 2 != 0) {
        PageBox(x, y, half, Cell.height, left);
        PageBox(x + half, y, half, Cell.height, right);
        return;
    }
    if (!InGrid(column, row)) return;
    CellAt(column, row) = {left, right, 0, platform::CellLook::Split};
}

void PageBox(int x, int y, int width, int height, platform::ColorRef colour) {
    if (!g_inUse) {
        platform::Box(x, y, width, height, colour);
        return;
    }
    if (width <= 0 || height <= 0) return;
    const int left = std::max(x, 0), top = std::max(y, 0);
    const int right = static_cast<int>(std::min<long long>(static_cast<long long>(x) + width, ArtCanvasWidth()));
    const int bottom = static_cast<int>(std::min<long long>(static_cast<long long>(y) + height, ArtCanvasHeight()));
    if (right <= left || bottom <= top) return;
    if (!PartCellsStayAsTheyAre(left, top, right, bottom, colour)) {
        DrawPageCells();
        platform::Box(x, y, width, height, colour);
        return;
    }
    const int firstColumn = (left + Cell.width - 1) / Cell.width, endColumn = right / Cell.width;
    const int firstRow = (top + Cell.height - 1) / Cell.height, endRow = bottom / Cell.height;
    for (int row = firstRow; row < endRow; ++row)
        for (int column = firstColumn; column < endColumn; ++column)
            CellAt(column, row) = {colour, colour, 0, platform::CellLook::Solid};
}
