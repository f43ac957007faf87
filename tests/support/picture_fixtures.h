// Small pictures written by the tests themselves, in every format the loader reads, and the
// edits that damage them or make their headers lie.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include <QImage>
#include <gtest/gtest.h>

#include "test_support.h"

namespace picturetest {

enum class Alpha { None, Binary, Partial };

// Every pixel differs from its neighbours; odd sizes catch row-stride and row-order faults.
QImage DetailPicture(int width, int height, Alpha alpha);
// The same, in shades of grey (r = g = b).
QImage GreyPicture(int width, int height);
// Flat 16 x 16 blocks of strong colours, which lossy JPEG keeps within a small tolerance.
QImage BlockPicture(int width, int height);

// PNG written by libpng. colorType and bitDepth are libpng's; palette pictures need at most
// 256 colours and take binary alpha as a tRNS chunk.
struct PngLayout {
    int colorType;
    int bitDepth;
    bool interlaced;
};
std::string PngBytes(const QImage& picture, PngLayout layout);

// TIFF written by libtiff (little-endian), one strip. With alpha: RGBA, unassociated alpha.
std::string TiffBytes(const QImage& picture, std::uint16_t compression);

// Complete, valid, all-black 1-bit pictures of any size, written row by row so that even a
// picture far above the loader's limit costs the test little memory.
std::string BlankPng(std::uint32_t width, std::uint32_t height);
std::string BlankTiff(std::uint32_t width, std::uint32_t height);

// GIF89a of at most 256 colours, written by our own small encoder. Fully transparent pixels
// become the transparent index; interlaced stores rows in the four-pass order.
std::string GifBytes(const QImage& picture, bool interlaced);

// An OS/2 1.x bitmap: the 12-byte core header with 16-bit sizes, then, for 1, 4 and 8 bits per
// pixel, a palette of 3-byte entries (blue, green, red), the picture's colours first; 24 bits have
// none. The palette is full (2 to the bits per pixel entries), or, as some writers leave it, only
// the picture's colours, the header's offset of the pixels saying where it ends. Rows bottom-up,
// each padded to 4 bytes.
enum class Os2Palette { Full, ColoursUsed };
std::string Os2BmpBytes(const QImage& picture, int bitsPerPixel, Os2Palette palette = Os2Palette::Full);

// "jpeg", "bmp", "ico" through the toolkit's writers.
std::string ToolkitBytes(const QImage& picture, const char* format, bool progressive = false);

// Header edits: make the picture claim width x height.
std::string WithPngSize(std::string png, std::uint32_t width, std::uint32_t height);
std::string WithTiffTag(std::string tiff, std::uint16_t tag, std::uint32_t value);
std::string WithJpegSize(std::string jpeg, std::uint16_t width, std::uint16_t height);
std::string WithGifSize(std::string gif, std::uint16_t width, std::uint16_t height);
std::string WithBmpSize(std::string bmp, std::int32_t width, std::int32_t height);

// Compares every pixel within `tolerance` per channel; where the expected pixel is fully
// transparent only the alpha is compared. With `blockEdge` > 0, pixels that close to the edge
// of a 16 x 16 block of BlockPicture are left out: JPEG's smoothed colour planes blend
// neighbouring blocks there.
::testing::AssertionResult PixelsMatch(const QImage& actual, const QImage& expected, int tolerance,
                                       int blockEdge = 0);

// What the call printed on standard error (libraries must stay silent).
using torvtest::StandardErrorOf;

std::span<const std::uint8_t> Bytes(const std::string& data);

}  // namespace picturetest
