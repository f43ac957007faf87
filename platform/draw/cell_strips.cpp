#include "cell_strips.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace platform {
namespace {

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

}  // namespace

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

}  // namespace platform
