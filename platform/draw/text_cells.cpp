/*
 * Draws a grid of text cells onto the current target a whole cell row at a time. FontFitsCells
 * tells whether the target and font suit the grid, and should say yes before DrawTextCells is
 * called with the same sizes. DrawTextCells first lays out all glyph bits in one table, then turns
 * each row of cells into a strip of pointers into that table plus colours. The strip goes to
 * DrawWholeStrip when every cell is drawn, otherwise to DrawStripCells, which skips cells without
 * bits.
 */
#include "text_cells.h"

#include <algorithm>
#include <vector>

#include <QImage>

#include "cell_strips.h"
#include "drawing_target.h"

namespace platform {

bool FontFitsCells(int cellWidth, int cellHeight, int columns, int rows) {
    if (!g_drawing.target || !g_drawing.font) return false;
    const QImage& image = *g_drawing.target;
    const RasterFont& font = *g_drawing.font;
    if (cellWidth < 1 || cellWidth > 16 || cellHeight < 1 || font.cellHeight != cellHeight) return false;
    if (image.depth() != 32 || image.width() != columns * cellWidth || image.height() != rows * cellHeight)
        return false;
    // All 256 glyphs are checked, since a cell may hold any code and each is drawn at the same
    // width.
    for (const RasterGlyph& glyph : font.glyphs)
        if (glyph.width != cellWidth) return false;
    return true;
}

void DrawTextCells(const TextCell* cells, int columns, int firstRow, int rowCount, int cellWidth, int cellHeight,
                   bool blankUntouched) {
    if (!g_drawing.target || !g_drawing.font || rowCount <= 0 || columns <= 0) return;
    QImage& image = *g_drawing.target;
    const RasterFont& font = *g_drawing.font;

    // The bits of every pixel row of every glyph, rows the glyph lacks empty, then those of the
    // solid and the split cell: one look-up per cell and pixel row in the loop below.
    constexpr int SolidPattern = 256, SplitPattern = 257;
    std::vector<std::uint16_t> patterns(static_cast<std::size_t>(258) * cellHeight, 0);
    for (int code = 0; code < 256; ++code) {
        const auto& rows = font.glyphs[code].rows;
        // Cut to the cell height, or a taller glyph would run on into the bits of the next code.
        const int count = std::min<int>(static_cast<int>(rows.size()), cellHeight);
        std::copy_n(rows.begin(), count, patterns.begin() + code * cellHeight);
    }
    // The shift brings width / 2 ones into the top of the low 16 bits: for width 8, 0xFFFF0000 >>
    // 4 is 0x0FFFF000, cut to 0xF000, the four left pixels.
    const auto splitBits = static_cast<std::uint16_t>(0xFFFF0000u >> (cellWidth / 2));
    std::fill_n(patterns.begin() + SplitPattern * cellHeight, cellHeight, splitBits);

    // Only the 512-bit strips read the bits the other way round.
    std::vector<std::uint16_t> leftFirstPatterns(DrawsWidest(cellWidth) ? patterns.size() : 0);
    for (std::size_t i = 0; i < leftFirstPatterns.size(); ++i)
        leftFirstPatterns[i] = static_cast<std::uint16_t>((ReversedBytes[patterns[i] & 0xFFu] << 8) |
                                                          ReversedBytes[patterns[i] >> 8]);

    std::vector<StripCell> strip(static_cast<std::size_t>(columns));
    // Taken once for all rows: bits() detaches a shared image, so the pointer is to the target's
    // own pixels.
    std::uint8_t* pixels = image.bits();
    const qsizetype stride = image.bytesPerLine();

    for (int row = firstRow; row < firstRow + rowCount; ++row) {
        bool whole = true, any = false;
        for (int column = 0; column < columns; ++column) {
            const TextCell& cell = cells[static_cast<std::size_t>(row) * columns + column];
            int pattern = SolidPattern;
            std::uint32_t front = Pixel(cell.front), back = Pixel(cell.back);
            switch (cell.look) {
            case CellLook::Untouched:
                front = back = Pixel(0x000000);
                if (!blankUntouched) pattern = -1;
                break;
            case CellLook::Glyph: pattern = cell.code; break;
            case CellLook::Solid: break;
            case CellLook::Split: pattern = SplitPattern; break;
            }
            StripCell& out = strip[static_cast<std::size_t>(column)];
            // A null here must also make `whole` false, because DrawWholeStrip reads the bits of
            // each cell unchecked.
            out.bits = pattern < 0 ? nullptr : patterns.data() + pattern * cellHeight;
            out.leftFirstBits =
                pattern < 0 || leftFirstPatterns.empty() ? nullptr : leftFirstPatterns.data() + pattern * cellHeight;
            out.back = Pixels4{back, back, back, back};
            // back ^ diff gives front, so masking diff with the glyph bits picks the colour
            // without a branch.
            const std::uint32_t diff = front ^ back;
            out.diff = Pixels4{diff, diff, diff, diff};
            whole = whole && pattern >= 0;
            any = any || pattern >= 0;
        }
        if (!any) continue;
        auto* top = reinterpret_cast<std::uint32_t*>(pixels + static_cast<qsizetype>(row) * cellHeight * stride);
        if (whole)
            DrawWholeStrip(top, stride, strip.data(), columns, cellWidth, cellHeight);
        else
            DrawStripCells(top, stride, strip.data(), columns, cellWidth, cellHeight);
        MarkDirty(0, row * cellHeight, columns * cellWidth, cellHeight);
    }
}

}  // namespace platform
