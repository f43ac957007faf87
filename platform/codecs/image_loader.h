// The picture loader: turns a picture file or a block of memory into pixels.
//
// A file that starts with the BMP signature goes to the bitmap loader; any other file is offered
// to the icon loader first. Whatever those do not take goes to the decoders in the order in which
// they were made available; the first that accepts the data wins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <QImage>

namespace platform {

// Pictures larger than this many pixels are refused before any pixel memory is allocated.
constexpr std::int64_t MaxPicturePixels = 64LL * 1024 * 1024;

// Makes a decoder available, after those already available. Each call adds it once.
void UseSystemPictureDecoder();  // JPEG, GIF, BMP, ICO through the toolkit's readers
void UseTiffDecoder();           // libtiff
void UsePngDecoder();            // libpng

struct DecodedPicture {
    QImage pixels;             // Format_RGB32 or Format_ARGB32
    std::string decoder;       // which loader took it: "bitmap", "icon", "system", "tiff", "png"
};

std::optional<DecodedPicture> DecodePictureFile(const std::string& path);
std::optional<DecodedPicture> DecodePictureMemory(std::span<const std::uint8_t> data);

}  // namespace platform
