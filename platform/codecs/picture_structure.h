// Checks that a picture's data reaches its end, for the formats whose toolkit reader would
// otherwise show a cut-off file as a picture with a grey or black remainder. Internal to the
// platform's picture loader.
#pragma once

#include <cstdint>
#include <span>

namespace platform {

// JPEG: the markers and entropy-coded scans run in order up to the end-of-image marker.
bool JpegReachesEnd(std::span<const std::uint8_t> data);
// BMP: the pixel rows the header promises are all there (uncompressed), or the run-length data
// reaches its end-of-bitmap code (RLE4, RLE8).
bool BmpReachesEnd(std::span<const std::uint8_t> data);
// GIF: the first image's data blocks are all there, up to their terminator.
bool GifReachesEnd(std::span<const std::uint8_t> data);
// ICO: a directory of at least one image, every image lying inside the data.
bool IcoReachesEnd(std::span<const std::uint8_t> data);

}  // namespace platform
