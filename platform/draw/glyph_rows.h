// Glyph bits to pixels, for the drawing procedures and the cell strips: the masks that turn a group
// of glyph bits into front and back pixels, and one pixel row of one glyph. Internal to draw/.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

namespace platform {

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

}  // namespace platform
