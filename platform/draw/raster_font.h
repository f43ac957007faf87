// A raster font as the drawing code blits it. Internal to the platform layer.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct RasterGlyph {
    int width = 0;                     // advance and bitmap width in pixels (at most 16)
    std::vector<std::uint16_t> rows;   // one row per pixel line; bit 15 is the leftmost pixel
};

struct RasterFont {
    std::string face;
    int cellHeight = 0;
    int ascent = 0;
    int defaultChar = 0;                 // drawn for codes the font lacks
    std::array<RasterGlyph, 256> glyphs;  // indexed by the 8-bit code
};

// The font behind a handle from LoadFont or StockOemFixedFont; null for anything else.
const RasterFont* FontFromHandle(std::uintptr_t handle);

}  // namespace platform
