#include "bitmap_core_header.h"

#include <algorithm>

namespace platform {
namespace {

constexpr std::size_t FileHeaderBytes = 14, CoreHeaderBytes = 12, InfoHeaderBytes = 40;

std::uint32_t Little16(std::span<const std::uint8_t> data, std::size_t at) {
    return data[at] | (data[at + 1] << 8);
}

std::uint32_t Little32(std::span<const std::uint8_t> data, std::size_t at) {
    return Little16(data, at) | (Little16(data, at + 2) << 16);
}

void PutLittle(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

std::optional<std::vector<std::uint8_t>> CoreBitmapWithInfoHeader(std::span<const std::uint8_t> data) {
    constexpr std::size_t PaletteAt = FileHeaderBytes + CoreHeaderBytes;
    if (data.size() < PaletteAt || data[0] != 'B' || data[1] != 'M' || Little32(data, 14) != CoreHeaderBytes)
        return std::nullopt;
    const std::uint32_t bitsPerPixel = Little16(data, 24);
    if (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8) return std::nullopt;
    const std::size_t fullPalette = std::size_t{1} << bitsPerPixel;
    const std::size_t pixelOffset = Little32(data, 10);
    // A writer that kept fewer colours says so only by where the pixels begin.
    std::size_t entries = fullPalette;
    if (pixelOffset > PaletteAt && pixelOffset < PaletteAt + 3 * fullPalette)
        entries = std::max<std::size_t>((pixelOffset - PaletteAt) / 3, 1);
    entries = std::min(entries, (data.size() - PaletteAt) / 3);
    if (entries == 0) return std::nullopt;
    // The pixels begin at their offset, or right after the palette when the offset lies inside it.
    const std::size_t pixels = std::min(std::max(pixelOffset, PaletteAt + 3 * entries), data.size());

    std::vector<std::uint8_t> out;
    const std::size_t newOffset = FileHeaderBytes + InfoHeaderBytes + 4 * entries;
    out.reserve(newOffset + (data.size() - pixels));
    out.push_back('B');
    out.push_back('M');
    PutLittle(out, static_cast<std::uint32_t>(newOffset + (data.size() - pixels)), 4);
    PutLittle(out, 0, 4);  // reserved
    PutLittle(out, static_cast<std::uint32_t>(newOffset), 4);
    PutLittle(out, InfoHeaderBytes, 4);
    PutLittle(out, Little16(data, 18), 4);  // width
    PutLittle(out, Little16(data, 20), 4);  // height, bottom-up
    PutLittle(out, Little16(data, 22), 2);  // planes
    PutLittle(out, bitsPerPixel, 2);
    PutLittle(out, 0, 4);  // uncompressed, as every core bitmap is
    PutLittle(out, 0, 4);  // size of the pixels: for the reader to work out
    PutLittle(out, 0, 4);  // pixels per metre, across and down
    PutLittle(out, 0, 4);
    PutLittle(out, static_cast<std::uint32_t>(entries), 4);  // colours used
    PutLittle(out, 0, 4);                                     // colours important: all
    for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t entry = PaletteAt + 3 * i;
        out.insert(out.end(), {data[entry], data[entry + 1], data[entry + 2], 0});
    }
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(pixels), data.end());
    return out;
}

}  // namespace platform
