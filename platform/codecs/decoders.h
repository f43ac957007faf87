// The decoders the picture loader calls on their own files, each on a whole picture in memory;
// each returns nothing for data it does not accept (and never throws).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include <QImage>

namespace platform {

std::optional<QImage> DecodeTiff(std::span<const std::uint8_t> data);  // libtiff
std::optional<QImage> DecodePng(std::span<const std::uint8_t> data);   // libpng

}  // namespace platform
