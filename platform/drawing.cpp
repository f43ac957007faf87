#include "drawing.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <cstdlib>
#include <cwchar>
#include <vector>

#include <QImage>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "images.h"
#include "internal.h"
#include "raster_font.h"
#include "text_cells.h"

namespace platform {
namespace {

struct DrawingState {
    QImage* target = nullptr;
    int window = -1;  // >= 0 while drawing on a window's surface
    const RasterFont* font = nullptr;
    ColorRef front = 0xffffff;
    ColorRef back = 0x000000;
    // Bounding box of what was drawn on a window surface, to repaint just that.
    int dirtyLeft = 0, dirtyTop = 0, dirtyRight = 0, dirtyBottom = 0;
};

DrawingState g_drawing;

// COLORREF (0x00BBGGRR) to an opaque 32-bit pixel (0xAARRGGBB).
inline std::uint32_t Pixel(ColorRef colour) {
    return 0xff000000u | ((colour & 0xffu) << 16) | (colour & 0xff00u) | ((colour >> 16) & 0xffu);
}

void MarkDirty(int x, int y, int width, int height) {
    if (g_drawing.window < 0) return;
    if (g_drawing.dirtyRight <= g_drawing.dirtyLeft) {
        g_drawing.dirtyLeft = x;
        g_drawing.dirtyTop = y;
        g_drawing.dirtyRight = x + width;
        g_drawing.dirtyBottom = y + height;
        return;
    }
    g_drawing.dirtyLeft = std::min(g_drawing.dirtyLeft, x);
    g_drawing.dirtyTop = std::min(g_drawing.dirtyTop, y);
    g_drawing.dirtyRight = std::max(g_drawing.dirtyRight, x + width);
    g_drawing.dirtyBottom = std::max(g_drawing.dirtyBottom, y + height);
}

inline void PutPixel(QImage& image, int x, int y, std::uint32_t pixel) {
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return;
    reinterpret_cast<std::uint32_t*>(image.scanLine(y))[x] = pixel;
}

// Four pixels at a time: the masks for the four pixels a nibble of glyph bits covers, the
// nibble's top bit being the leftmost pixel.
using Pixels4 = std::uint32_t __attribute__((vector_size(16)));

// For every value of `Width` glyph bits, one all-ones or all-zeros mask a pixel.
template <unsigned Width>
constexpr std::array<std::array<std::uint32_t, Width>, (1u << Width)> PixelMasks() {
    std::array<std::array<std::uint32_t, Width>, (1u << Width)> masks{};
    for (unsigned bits = 0; bits < (1u << Width); ++bits)
        for (unsigned pixel = 0; pixel < Width; ++pixel)
            masks[bits][pixel] = ((bits >> (Width - 1 - pixel)) & 1u) ? ~0u : 0u;
    return masks;
}

constexpr auto NibbleMasks = PixelMasks<4>();

constexpr std::array<std::uint8_t, 256> ReversedBytes = [] {
    std::array<std::uint8_t, 256> reversed{};
    for (unsigned byte = 0; byte < 256; ++byte)
        for (unsigned bit = 0; bit < 8; ++bit)
            if (byte & (1u << bit)) reversed[byte] = static_cast<std::uint8_t>(reversed[byte] | (0x80u >> bit));
    return reversed;
}();

// Row bits: bit 15 is the leftmost pixel. Pixels from `first` to `last` (exclusive) of the glyph.
inline void DrawGlyphRow(std::uint32_t* line, std::uint32_t bits, int first, int last, std::uint32_t front,
                         std::uint32_t back) {
    const std::uint32_t diff = front ^ back;
    int px = first;
    if (first == 0) {
        const Pixels4 back4 = {back, back, back, back};
        const Pixels4 diff4 = {diff, diff, diff, diff};
        for (; px + 4 <= last; px += 4) {
            Pixels4 mask;
            std::memcpy(&mask, NibbleMasks[(bits >> (12 - px)) & 15u].data(), sizeof mask);
            const Pixels4 pixels = back4 ^ (diff4 & mask);
            std::memcpy(line + px, &pixels, sizeof pixels);
        }
    }
    // Without a branch: glyph bits are as good as random to the branch predictor.
    for (; px < last; ++px) line[px] = back ^ (diff & (0u - ((bits >> (15 - px)) & 1u)));
}

void DrawGlyph(QImage& image, int x, int y, const RasterGlyph& glyph, int cellHeight,
               std::uint32_t front, std::uint32_t back) {
    const int width = image.width();
    const int height = image.height();
    const int left = std::max(x, 0);
    const int right = std::min(x + glyph.width, width);
    if (left >= right) return;
    const int rows = static_cast<int>(glyph.rows.size());
    // One sharing check per glyph: scanLine() makes it on every call, which costs more than the
    // row's pixels.
    std::uint8_t* pixels = image.bits();
    const qsizetype stride = image.bytesPerLine();
    for (int row = 0; row < cellHeight; ++row) {
        const int py = y + row;
        if (py < 0) continue;
        if (py >= height) break;
        auto* line = reinterpret_cast<std::uint32_t*>(pixels + py * stride);
        const std::uint32_t bits = row < rows ? glyph.rows[row] : 0;
        DrawGlyphRow(line + x, bits, left - x, right - x, front, back);
    }
}

// One cell of a strip of text cells: its glyph's bits for each pixel row (null: not drawn) and its
// colours, four pixels wide.
struct StripCell {
    const std::uint16_t* bits;
    const std::uint16_t* leftFirstBits;  // the same bits, the leftmost pixel in the low bit
    Pixels4 back;
    Pixels4 diff;
};

inline void PutFourPixels(std::uint32_t* out, std::uint32_t bits, int shift, const StripCell& cell) {
    Pixels4 mask;
    std::memcpy(&mask, NibbleMasks[(bits >> shift) & 15u].data(), sizeof mask);
    const Pixels4 pixels = cell.back ^ (cell.diff & mask);
    std::memcpy(out, &pixels, sizeof pixels);
}

// Every cell of the strip drawn, line by line, left to right. Each cell is written four pixels at
// a time, its last group running on into the next cell, which is written over it just after; the
// last cell of a line is written exactly.
template <int Groups>
void DrawWholeStripIn(std::uint32_t* top, qsizetype stride, const StripCell* cells, int columns, int cellWidth,
                      int cellHeight) {
    for (int line = 0; line < cellHeight; ++line) {
        auto* out = reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(top) + line * stride);
        for (int column = 0; column + 1 < columns; ++column, out += cellWidth) {
            const StripCell& cell = cells[column];
            const std::uint32_t bits = cell.bits[line];
            for (int group = 0; group < Groups; ++group) PutFourPixels(out + 4 * group, bits, 12 - 4 * group, cell);
        }
        const StripCell& last = cells[columns - 1];
        DrawGlyphRow(out, last.bits[line], 0, cellWidth, last.back[0] ^ last.diff[0], last.back[0]);
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same eight pixels at a time where the processor has 256-bit integer vectors.
using Pixels8 = std::uint32_t __attribute__((vector_size(32)));

constexpr auto ByteMasks = PixelMasks<8>();

template <int Groups>
__attribute__((target("avx2"))) void DrawWholeStripWide(std::uint32_t* top, qsizetype stride,
                                                         const StripCell* cells, int columns, int cellWidth,
                                                         int cellHeight) {
    for (int line = 0; line < cellHeight; ++line) {
        auto* out = reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(top) + line * stride);
        for (int column = 0; column + 1 < columns; ++column, out += cellWidth) {
            const StripCell& cell = cells[column];
            const std::uint32_t bits = cell.bits[line];
            const Pixels8 back = __builtin_shufflevector(cell.back, cell.back, 0, 1, 2, 3, 0, 1, 2, 3);
            const Pixels8 diff = __builtin_shufflevector(cell.diff, cell.diff, 0, 1, 2, 3, 0, 1, 2, 3);
            Pixels8 mask;
            std::memcpy(&mask, ByteMasks[(bits >> 8) & 255u].data(), sizeof mask);
            const Pixels8 pixels = back ^ (diff & mask);
            std::memcpy(out, &pixels, sizeof pixels);
            for (int group = 2; group < Groups; ++group) PutFourPixels(out + 4 * group, bits, 12 - 4 * group, cell);
        }
        const StripCell& last = cells[columns - 1];
        DrawGlyphRow(out, last.bits[line], 0, cellWidth, last.back[0] ^ last.diff[0], last.back[0]);
    }
}

// Where the processor has 512-bit vectors, sixteen pixels a cell and line in one store, the
// glyph's bits the mask that picks front or back for each; the store runs on into the next cell,
// which is written over it just after. Cells at least eight pixels wide: the store of the last
// cell but one then ends within the line.
__attribute__((target("avx512f"))) void DrawWholeStripWidest(std::uint32_t* top, qsizetype stride,
                                                             const StripCell* cells, int columns, int cellWidth,
                                                             int cellHeight) {
    for (int line = 0; line < cellHeight; ++line) {
        auto* out = reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(top) + line * stride);
        for (int column = 0; column + 1 < columns; ++column, out += cellWidth) {
            const StripCell& cell = cells[column];
            const __m512i back = _mm512_set1_epi32(static_cast<int>(cell.back[0]));
            const __m512i front = _mm512_set1_epi32(static_cast<int>(cell.back[0] ^ cell.diff[0]));
            _mm512_storeu_si512(out, _mm512_mask_blend_epi32(cell.leftFirstBits[line], back, front));
        }
        const StripCell& last = cells[columns - 1];
        DrawGlyphRow(out, last.bits[line], 0, cellWidth, last.back[0] ^ last.diff[0], last.back[0]);
    }
}

bool HasWideVectors() {
    static const bool wide = __builtin_cpu_supports("avx2");
    return wide;
}

bool HasWidestVectors() {
    static const bool widest = __builtin_cpu_supports("avx512f");
    return widest;
}
#endif

// Whole strips of cells this wide go through DrawWholeStripWidest, which reads leftFirstBits.
bool DrawsWidest(int cellWidth) {
#if defined(__x86_64__) && defined(__GNUC__)
    return HasWidestVectors() && cellWidth >= 8;
#else
    (void)cellWidth;
    return false;
#endif
}

void DrawWholeStrip(std::uint32_t* top, qsizetype stride, const StripCell* cells, int columns, int cellWidth,
                    int cellHeight) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (DrawsWidest(cellWidth)) {
        DrawWholeStripWidest(top, stride, cells, columns, cellWidth, cellHeight);
        return;
    }
    if (HasWideVectors()) {
        switch ((cellWidth + 3) / 4) {
        case 2: DrawWholeStripWide<2>(top, stride, cells, columns, cellWidth, cellHeight); return;
        case 3: DrawWholeStripWide<3>(top, stride, cells, columns, cellWidth, cellHeight); return;
        case 4: DrawWholeStripWide<4>(top, stride, cells, columns, cellWidth, cellHeight); return;
        default: break;
        }
    }
#endif
    switch ((cellWidth + 3) / 4) {
    case 1: DrawWholeStripIn<1>(top, stride, cells, columns, cellWidth, cellHeight); break;
    case 2: DrawWholeStripIn<2>(top, stride, cells, columns, cellWidth, cellHeight); break;
    case 3: DrawWholeStripIn<3>(top, stride, cells, columns, cellWidth, cellHeight); break;
    default: DrawWholeStripIn<4>(top, stride, cells, columns, cellWidth, cellHeight); break;
    }
}

// Only the cells with bits, each exactly.
void DrawStripCells(std::uint32_t* top, qsizetype stride, const StripCell* cells, int columns, int cellWidth,
                    int cellHeight) {
    for (int line = 0; line < cellHeight; ++line) {
        auto* out = reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(top) + line * stride);
        for (int column = 0; column < columns; ++column, out += cellWidth) {
            const StripCell& cell = cells[column];
            if (!cell.bits) continue;
            DrawGlyphRow(out, cell.bits[line], 0, cellWidth, cell.back[0] ^ cell.diff[0], cell.back[0]);
        }
    }
}


}  // namespace

bool StartImageDrawing(int image) {
    g_drawing = DrawingState{};
    g_drawing.target = ImagePixels(image);
    return g_drawing.target != nullptr;
}

bool StartWindowDrawing(int window) {
    g_drawing = DrawingState{};
    g_drawing.target = WindowSurface(window);
    if (!g_drawing.target || g_drawing.target->isNull()) {
        g_drawing.target = nullptr;
        return false;
    }
    g_drawing.window = window;
    return true;
}

void StopDrawing() {
    if (g_drawing.window >= 0 && g_drawing.dirtyRight > g_drawing.dirtyLeft)
        WindowSurfaceChanged(g_drawing.window, g_drawing.dirtyLeft, g_drawing.dirtyTop,
                             g_drawing.dirtyRight - g_drawing.dirtyLeft,
                             g_drawing.dirtyBottom - g_drawing.dirtyTop);
    g_drawing.target = nullptr;
    g_drawing.window = -1;
}

void DrawingFont(FontHandle font) { g_drawing.font = FontFromHandle(font); }
void FrontColor(ColorRef colour) { g_drawing.front = colour & 0xffffffu; }
void BackColor(ColorRef colour) { g_drawing.back = colour & 0xffffffu; }
ColorRef CurrentFrontColor() { return g_drawing.front; }
ColorRef CurrentBackColor() { return g_drawing.back; }

int TextWidth(std::string_view text) {
    if (!g_drawing.font) return 0;
    int width = 0;
    for (char c : text) {
        if (c == '\0') break;
        width += g_drawing.font->glyphs[static_cast<std::uint8_t>(c)].width;
    }
    return width;
}

void DrawText(int x, int y, std::string_view text) {
    if (!g_drawing.target || !g_drawing.font) return;
    const RasterFont& font = *g_drawing.font;
    const std::uint32_t front = Pixel(g_drawing.front);
    const std::uint32_t back = Pixel(g_drawing.back);
    const int startX = x;
    for (char c : text) {
        if (c == '\0') break;
        const RasterGlyph& glyph = font.glyphs[static_cast<std::uint8_t>(c)];
        DrawGlyph(*g_drawing.target, x, y, glyph, font.cellHeight, front, back);
        x += glyph.width;
    }
    MarkDirty(startX, y, x - startX, font.cellHeight);
}

void Box(int x, int y, int width, int height, ColorRef colour) {
    if (!g_drawing.target || width <= 0 || height <= 0) return;
    QImage& image = *g_drawing.target;
    const int left = std::max(x, 0);
    const int top = std::max(y, 0);
    const int right = std::min<long long>(static_cast<long long>(x) + width, image.width());
    const int bottom = std::min<long long>(static_cast<long long>(y) + height, image.height());
    if (right <= left || bottom <= top) return;  // wholly outside the target
    const std::uint32_t pixel = Pixel(colour);
    static_assert(sizeof(wchar_t) == sizeof(std::uint32_t));
    for (int py = top; py < bottom; ++py) {
        auto* line = reinterpret_cast<wchar_t*>(image.scanLine(py));
        // The C library's wide fill is the vectorised 32-bit fill there is.
        std::wmemset(line + left, static_cast<wchar_t>(pixel), static_cast<std::size_t>(right - left));
    }
    MarkDirty(left, top, right - left, bottom - top);
}

void DrawImage(int image, int x, int y) {
    const QImage* source = ImagePixels(image);
    if (!g_drawing.target || !source || source->isNull()) return;
    QImage& target = *g_drawing.target;
    const int left = std::max(x, 0);
    const int top = std::max(y, 0);
    const int right = std::min<long long>(static_cast<long long>(x) + source->width(), target.width());
    const int bottom = std::min<long long>(static_cast<long long>(y) + source->height(), target.height());
    if (right <= left || bottom <= top) return;
    // Images and surfaces are 32 bits a pixel, and an image's pixels are opaque: an RGB32 row is
    // already what an opaque surface pixel looks like.
    const bool opaque = source->format() == QImage::Format_RGB32;
    const std::uint8_t* sourceBits = source->constBits();
    const qsizetype sourceStride = source->bytesPerLine();
    std::uint8_t* targetBits = target.bits();
    const qsizetype targetStride = target.bytesPerLine();
    const auto count = static_cast<std::size_t>(right - left);
    for (int py = top; py < bottom; ++py) {
        const auto* from = reinterpret_cast<const std::uint32_t*>(sourceBits + (py - y) * sourceStride) + (left - x);
        auto* to = reinterpret_cast<std::uint32_t*>(targetBits + py * targetStride) + left;
        if (opaque) {
            std::memcpy(to, from, count * sizeof *to);
        } else {
            for (std::size_t px = 0; px < count; ++px) to[px] = from[px] | 0xff000000u;
        }
    }
    MarkDirty(left, top, right - left, bottom - top);
}

void LineTo(int x1, int y1, int x2, int y2) {
    if (!g_drawing.target) return;
    QImage& image = *g_drawing.target;
    const std::uint32_t pixel = Pixel(g_drawing.front);
    // Bresenham, stopping before the end point as GDI's LineTo does.
    const int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
    const int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
    int error = dx + dy;
    int x = x1, y = y1;
    while (x != x2 || y != y2) {
        PutPixel(image, x, y, pixel);
        const int e2 = 2 * error;
        if (e2 >= dy) {
            error += dy;
            x += sx;
        }
        if (e2 <= dx) {
            error += dx;
            y += sy;
        }
    }
    MarkDirty(std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1) + 1, std::abs(y2 - y1) + 1);
}

bool FontFitsCells(int cellWidth, int cellHeight, int columns, int rows) {
    if (!g_drawing.target || !g_drawing.font) return false;
    const QImage& image = *g_drawing.target;
    const RasterFont& font = *g_drawing.font;
    if (cellWidth < 1 || cellWidth > 16 || cellHeight < 1 || font.cellHeight != cellHeight) return false;
    if (image.depth() != 32 || image.width() != columns * cellWidth || image.height() != rows * cellHeight)
        return false;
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
        const int count = std::min<int>(static_cast<int>(rows.size()), cellHeight);
        std::copy_n(rows.begin(), count, patterns.begin() + code * cellHeight);
    }
    const auto splitBits = static_cast<std::uint16_t>(0xFFFF0000u >> (cellWidth / 2));
    std::fill_n(patterns.begin() + SplitPattern * cellHeight, cellHeight, splitBits);

    // Only the 512-bit strips read the bits the other way round.
    std::vector<std::uint16_t> leftFirstPatterns(DrawsWidest(cellWidth) ? patterns.size() : 0);
    for (std::size_t i = 0; i < leftFirstPatterns.size(); ++i)
        leftFirstPatterns[i] = static_cast<std::uint16_t>((ReversedBytes[patterns[i] & 0xFFu] << 8) |
                                                          ReversedBytes[patterns[i] >> 8]);

    std::vector<StripCell> strip(static_cast<std::size_t>(columns));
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
            out.bits = pattern < 0 ? nullptr : patterns.data() + pattern * cellHeight;
            out.leftFirstBits =
                pattern < 0 || leftFirstPatterns.empty() ? nullptr : leftFirstPatterns.data() + pattern * cellHeight;
            out.back = Pixels4{back, back, back, back};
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
