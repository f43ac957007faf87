#include "picture_structure.h"

#include <cstdlib>
#include <cstring>

#include "image_loader.h"

namespace platform {
namespace {

std::uint32_t Little16(std::span<const std::uint8_t> data, std::size_t at) {
    return data[at] | (data[at + 1] << 8);
}

std::uint32_t Little32(std::span<const std::uint8_t> data, std::size_t at) {
    return Little16(data, at) | (Little16(data, at + 2) << 16);
}

bool IsRestartMarker(std::uint8_t marker) { return marker >= 0xD0 && marker <= 0xD7; }

// Moves `at` past the entropy-coded data of a scan, to the 0xFF of the marker that ends it.
// Inside the data 0xFF is followed by 0x00 (a stuffed byte), a restart marker or more 0xFF fill.
bool SkipScanData(std::span<const std::uint8_t> data, std::size_t& at) {
    for (; at + 1 < data.size(); ++at) {
        const std::uint8_t next = data[at + 1];
        if (data[at] == 0xFF && next != 0x00 && next != 0xFF && !IsRestartMarker(next)) return true;
    }
    return false;
}

// Moves `at` past a chain of GIF data sub-blocks and its zero-length terminator.
bool SkipSubBlocks(std::span<const std::uint8_t> data, std::size_t& at) {
    for (;;) {
        if (at >= data.size()) return false;
        const std::size_t length = data[at++];
        if (length == 0) return true;
        at += length;
    }
}

std::size_t ColorTableBytes(std::uint8_t flags) {
    return (flags & 0x80) ? std::size_t{3} << ((flags & 0x07) + 1) : 0;
}

bool RunLengthReachesEnd(std::span<const std::uint8_t> data, std::size_t at, bool fourBit) {
    while (at + 2 <= data.size()) {
        const std::uint8_t count = data[at];
        const std::uint8_t code = data[at + 1];
        at += 2;
        if (count != 0 || code == 0) continue;  // a run, or the end of a line
        if (code == 1) return true;             // the end of the bitmap
        if (code == 2) {                        // a jump: two offset bytes
            at += 2;
            continue;
        }
        // Literal pixels, padded to a whole number of 16-bit words.
        const std::size_t bytes = fourBit ? (code + 1u) / 2 : code;
        at += bytes + (bytes & 1);
    }
    return false;
}

}  // namespace

bool JpegReachesEnd(std::span<const std::uint8_t> data) {
    if (data.size() < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;
    std::size_t at = 2;
    for (;;) {
        // Stray bytes between segments are skipped, as JPEG decoders do; then fill bytes. A 0xFF
        // with a zero after it is no marker: libjpeg skips the pair with a warning, and so does this.
        while (at < data.size() && data[at] != 0xFF) ++at;
        while (at < data.size() && data[at] == 0xFF) ++at;
        if (at >= data.size()) return false;
        const std::uint8_t marker = data[at++];
        if (marker == 0xD9) return true;
        if (marker == 0x00 || marker == 0x01 || IsRestartMarker(marker)) continue;  // no segment follows
        if (marker == 0xD8 || at + 2 > data.size()) return false;
        const std::size_t length = (data[at] << 8) | data[at + 1];
        if (length < 2 || length > data.size() - at) return false;
        at += length;
        if (marker == 0xDA && !SkipScanData(data, at)) return false;
    }
}

bool BmpReachesEnd(std::span<const std::uint8_t> data) {
    constexpr std::size_t FileHeaderBytes = 14;
    if (data.size() < FileHeaderBytes + 12) return false;
    const std::size_t pixelOffset = Little32(data, 10);
    const std::uint32_t infoBytes = Little32(data, 14);
    std::int64_t width = 0, height = 0;
    std::uint32_t bitsPerPixel = 0, compression = 0;
    if (infoBytes == 12) {  // the old core header: 16-bit sizes, no compression
        width = Little16(data, 18);
        height = Little16(data, 20);
        bitsPerPixel = Little16(data, 24);
    } else if (infoBytes >= 40 && data.size() >= FileHeaderBytes + 40) {
        width = static_cast<std::int32_t>(Little32(data, 18));
        height = static_cast<std::int32_t>(Little32(data, 22));
        bitsPerPixel = Little16(data, 28);
        compression = Little32(data, 30);
    } else {
        return false;
    }
    const std::int64_t rows = std::llabs(height);  // negative: stored top-down
    if (width <= 0 || rows == 0 || bitsPerPixel == 0 || width * rows > MaxPicturePixels) return false;
    if (pixelOffset > data.size()) return false;
    switch (compression) {
    case 0:  // uncompressed
    case 3:  // bit fields
    case 6: {
        // Every row with its padding: the toolkit's reader fills a short last row with stale bytes.
        const std::int64_t stride = (width * bitsPerPixel + 31) / 32 * 4;
        return stride * rows <= static_cast<std::int64_t>(data.size() - pixelOffset);
    }
    case 1: return RunLengthReachesEnd(data, pixelOffset, false);
    case 2: return RunLengthReachesEnd(data, pixelOffset, true);
    default: return true;  // other kinds are the reader's to accept or refuse
    }
}

bool GifReachesEnd(std::span<const std::uint8_t> data) {
    constexpr std::size_t ScreenHeaderBytes = 13;
    if (data.size() < ScreenHeaderBytes ||
        (std::memcmp(data.data(), "GIF87a", 6) != 0 && std::memcmp(data.data(), "GIF89a", 6) != 0))
        return false;
    std::size_t at = ScreenHeaderBytes + ColorTableBytes(data[10]);
    for (;;) {
        if (at >= data.size()) return false;
        const std::uint8_t block = data[at++];
        if (block == 0x21) {  // an extension: its label, then sub-blocks
            ++at;
            if (!SkipSubBlocks(data, at)) return false;
        } else if (block == 0x2C) {  // the first image: descriptor, colours, code size, data
            constexpr std::size_t DescriptorBytes = 9;
            if (data.size() - at < DescriptorBytes) return false;
            const std::uint8_t flags = data[at + 8];
            at += DescriptorBytes + ColorTableBytes(flags) + 1;
            return SkipSubBlocks(data, at);
        } else {
            return false;  // the trailer before any image, or not a block at all
        }
    }
}

bool IcoReachesEnd(std::span<const std::uint8_t> data) {
    constexpr std::size_t DirectoryBytes = 6, EntryBytes = 16;
    if (data.size() < DirectoryBytes || Little16(data, 0) != 0 || Little16(data, 2) != 1) return false;
    const std::size_t count = Little16(data, 4);
    if (count == 0 || data.size() < DirectoryBytes + count * EntryBytes) return false;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = DirectoryBytes + i * EntryBytes;
        const std::uint64_t bytes = Little32(data, entry + 8);
        const std::uint64_t offset = Little32(data, entry + 12);
        if (bytes == 0 || offset + bytes > data.size()) return false;
    }
    return true;
}

}  // namespace platform
