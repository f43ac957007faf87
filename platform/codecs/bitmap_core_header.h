// OS/2 1.x bitmaps in the form the toolkit's bitmap reader reads right. Internal to the platform's
// picture loader.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace platform {

// A bitmap with the 12-byte core header and a palette (1, 4 or 8 bits per pixel) rewritten with
// the 40-byte header and 4-byte palette entries, its pixels unchanged. The palette holds the
// entries that lie before the pixels' offset, up to the full count; the toolkit's reader would
// take the full count whatever the offset says, and read the first rows as colours. Nothing for
// any other data, which the reader takes as it is.
std::optional<std::vector<std::uint8_t>> CoreBitmapWithInfoHeader(std::span<const std::uint8_t> data);

}  // namespace platform
