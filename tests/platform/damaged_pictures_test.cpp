// Cut-off, damaged, empty and oversized pictures are refused quietly: no picture, no crash,
// nothing printed, and no pixel memory taken for sizes the loader does not allow.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include "picture_fixtures.h"
#include "platform/codecs/image_loader.h"
#include "test_support.h"

namespace {

using namespace picturetest;

// The suite setup runs once, before the first test here, and not again for each test.
class DamagedPictures : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        platform::UseSystemPictureDecoder();
        platform::UseTiffDecoder();
        platform::UsePngDecoder();
    }
};

// One broken input; the name is what a failure message shows.
struct Damaged {
    std::string name;
    std::string bytes;
};

// Refused from memory and by file name, and silently.
void ExpectRefused(const std::vector<Damaged>& cases) {
    // The name has no extension, so it gives no hint of the format. The same path serves each case
    // in turn.
    const std::string path = torvtest::TemporaryDirectory() + "/damaged";
    for (const Damaged& c : cases) {
        // The same expectations run for every case, so without this a failure would not tell which
        // one was at fault.
        SCOPED_TRACE(c.name);
        torvtest::WriteFile(path, c.bytes);
        // Both ways of decoding run inside the capture, so a message from either one shows up in
        // the comparison with the empty string.
        const std::string printed = StandardErrorOf([&] {
            const auto fromMemory = platform::DecodePictureMemory(Bytes(c.bytes));
            // The part after << is evaluated only when the expectation fails, so an empty result
            // is not dereferenced.
            EXPECT_FALSE(fromMemory.has_value()) << "taken by " << fromMemory->decoder;
            const auto fromFile = platform::DecodePictureFile(path);
            EXPECT_FALSE(fromFile.has_value()) << "taken by " << fromFile->decoder;
        });
        EXPECT_EQ(printed, "");
    }
}

// Inverting all eight bits changes the byte whatever it held. The picture is taken by value, so
// the caller's fixture stays whole for the next case.
std::string Flipped(std::string bytes, std::size_t at) {
    bytes[at] = static_cast<char>(~bytes[at]);
    return bytes;
}

// Replaces as many bytes as it inserts, so the size and all later offsets stay the same as long as
// the new bytes fit before the end.
std::string Overwritten(std::string bytes, std::size_t at, const std::string& with) {
    bytes.replace(at, with.size(), with);
    return bytes;
}

// A missing part fails the test but returns 0, because callers add to the result: npos + 8 would
// wrap round to 7 and damage some unrelated byte.
std::size_t Find(const std::string& bytes, const std::string& what) {
    const std::size_t at = bytes.find(what);
    EXPECT_NE(at, std::string::npos) << "fixture lacks the part to damage";
    return at == std::string::npos ? 0 : at;
}

struct Whole {
    const char* name;
    std::string bytes;
    // 0 leaves this case out. For JPEG the two bytes are the end-of-image marker.
    std::size_t lastCut;  // bytes taken off the end that must already make it unreadable
};

std::vector<Whole> WholePictures() {
    const QImage detail = DetailPicture(13, 7, Alpha::None);
    const QImage blocks = BlockPicture(48, 32);
    return {
        {"png", PngBytes(detail, {PNG_COLOR_TYPE_RGB, 8, false}), 1},
        {"png interlaced", PngBytes(DetailPicture(13, 11, Alpha::None), {PNG_COLOR_TYPE_RGB, 8, true}), 1},
        {"tiff lzw", TiffBytes(detail, COMPRESSION_LZW), 0},
        {"tiff jpeg", TiffBytes(blocks, COMPRESSION_JPEG), 0},
        {"jpeg", ToolkitBytes(blocks, "jpeg"), 2},
        {"jpeg progressive", ToolkitBytes(blocks, "jpeg", true), 2},
        {"gif", GifBytes(detail, false), 3},
        {"bmp", ToolkitBytes(detail, "bmp"), 1},
        {"ico", ToolkitBytes(DetailPicture(13, 7, Alpha::Partial), "ico"), 1},
    };
}

TEST_F(DamagedPictures, CutOffFilesAreRefused) {
    std::vector<Damaged> cases;
    for (const Whole& whole : WholePictures()) {
        // Each picture must be readable while whole; otherwise refusing its cut versions would
        // prove nothing.
        ASSERT_TRUE(platform::DecodePictureMemory(Bytes(whole.bytes)).has_value()) << whole.name << " whole";
        // For PNG, 16 bytes reach just to the name of the first chunk, before the width and
        // height.
        cases.push_back({std::string(whole.name) + " header only", whole.bytes.substr(0, 16)});
        cases.push_back({std::string(whole.name) + " half", whole.bytes.substr(0, whole.bytes.size() / 2)});
        if (whole.lastCut > 0)
            cases.push_back({std::string(whole.name) + " without its last bytes",
                             whole.bytes.substr(0, whole.bytes.size() - whole.lastCut)});
    }
    // Nine pictures give two cases each, and the seven with a tail to cut give one more: 25 in
    // all.
    ExpectRefused(cases);
}

TEST_F(DamagedPictures, DamagedOrEmptyPicturesAreRefused) {
    const QImage detail = DetailPicture(13, 7, Alpha::None);
    const QImage blocks = BlockPicture(48, 32);
    const std::string png = PngBytes(detail, {PNG_COLOR_TYPE_RGB, 8, false});
    const std::string tiff = TiffBytes(detail, COMPRESSION_NONE);
    const std::string jpeg = ToolkitBytes(blocks, "jpeg");
    const std::string gif = GifBytes(detail, false);  // its first image follows a 256-colour table
    const std::string bmp = ToolkitBytes(detail, "bmp");
    const std::string ico = ToolkitBytes(detail, "ico");
    // Offsets follow the formats. IDAT + 8 skips the chunk name and lands inside the compressed
    // data; the JPEG offset skips marker and length, so only the table contents change. The GIF
    // search starts after the 13-byte header and 768 colour bytes, where a comma could occur by
    // chance, and 10 bytes on lies the code size. Strings holding zero bytes are built with an
    // explicit length, as they would otherwise end at the first zero.
    ExpectRefused({
        {"png pixel data damaged", Flipped(png, Find(png, "IDAT") + 8)},
        {"png zero width", WithPngSize(png, 0, 7)},
        {"tiff zero width", WithTiffTag(tiff, TIFFTAG_IMAGEWIDTH, 0)},
        {"tiff strip beyond the end", WithTiffTag(tiff, TIFFTAG_STRIPOFFSETS, static_cast<std::uint32_t>(tiff.size() + 64))},
        {"tiff strip running past the end", WithTiffTag(tiff, TIFFTAG_STRIPOFFSETS, static_cast<std::uint32_t>(tiff.size() - 20))},
        {"jpeg zero width", WithJpegSize(jpeg, 0, 32)},
        {"jpeg Huffman tables garbage", Overwritten(jpeg, Find(jpeg, "\xFF\xC4") + 4, std::string(40, '\xEE'))},
        {"gif zero size", WithGifSize(gif, 0, 0)},
        {"gif code size out of range", Overwritten(gif, gif.find(',', 13 + 3 * 256) + 10, "\x0F")},
        {"bmp zero width", WithBmpSize(bmp, 0, 7)},
        {"bmp 7 bits per pixel", Overwritten(bmp, 28, std::string("\x07\x00", 2))},
        {"bmp pixels beyond the end", Overwritten(bmp, 10, std::string("\xFF\xFF\x00\x00", 4))},
        {"ico image beyond the end", Overwritten(ico, 6 + 12, std::string("\xFF\xFF\x00\x00", 4))},
        {"ico without images", Overwritten(ico, 4, std::string("\x00\x00", 2))},
        {"text named like a picture", "GIF89a but then just text, no picture here"},
    });
}

TEST_F(DamagedPictures, RefusedTiffCompressionsEvenThoughLibtiffCouldReadThem) {
    const QImage detail = DetailPicture(13, 7, Alpha::None);
    const std::string deflate = TiffBytes(detail, COMPRESSION_DEFLATE);  // code 32946
    // Only the compression code is changed; the pixel data stays uncompressed.
    const std::string oldJpeg = WithTiffTag(TiffBytes(detail, COMPRESSION_NONE), TIFFTAG_COMPRESSION, COMPRESSION_OJPEG);

    // libtiff itself reads the 32946 file: the refusal is the loader's own rule.
    const std::string path = torvtest::TemporaryDirectory() + "/deflate.tif";
    torvtest::WriteFile(path, deflate);
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    // Stops the test here if the file does not open, since the calls below need a valid handle.
    ASSERT_NE(tiff, nullptr);
    std::vector<std::uint32_t> raster(13 * 7);
    // The raster takes one 32-bit value per pixel, 91 in all. The last argument makes libtiff stop
    // at the first error, so a result of 1 means that the whole picture was read.
    EXPECT_EQ(TIFFReadRGBAImage(tiff, 13, 7, raster.data(), 1), 1);
    TIFFClose(tiff);

    ExpectRefused({{"tiff compression 32946", deflate}, {"tiff compression 6", oldJpeg}});
}

TEST_F(DamagedPictures, PicturesAboveThePixelLimitAreRefused) {
    // Complete, valid pictures of 8193 x 8192 pixels, just above 64 M pixels.
    const std::string png = BlankPng(8193, 8192);
    // 8192 x 8192 is 67,108,864 pixels, and the extra column adds 8,192, so the sizes stay close
    // to the limit.
    const std::string tiff = BlankTiff(8193, 8192);
    // The same writers at a small size give pictures the loader takes.
    ASSERT_TRUE(platform::DecodePictureMemory(Bytes(BlankPng(64, 64))).has_value());
    ASSERT_TRUE(platform::DecodePictureMemory(Bytes(BlankTiff(64, 64))).has_value());
    ExpectRefused({{"png 8193 x 8192", png}, {"tiff 8193 x 8192", tiff}});
}

TEST_F(DamagedPictures, HeadersClaimingHugeSizesAreRefusedWithoutAllocating) {
    // Taking pixel memory for these would fail (and the toolkit would print a warning) or take
    // gigabytes; the size must be checked first.
    const QImage detail = DetailPicture(13, 7, Alpha::None);
    // The files stay small and only their headers lie. 100000 x 100000 is ten billion pixels, a
    // count that does not fit in 32 bits; 65535 is the most a GIF size field can hold. TIFF keeps
    // width and length in separate tags, hence the nested calls.
    const std::string tiff = TiffBytes(detail, COMPRESSION_NONE);
    ExpectRefused({
        {"png 100000 x 100000", WithPngSize(PngBytes(detail, {PNG_COLOR_TYPE_RGB, 8, false}), 100000, 100000)},
        {"tiff 100000 x 100000",
         WithTiffTag(WithTiffTag(tiff, TIFFTAG_IMAGEWIDTH, 100000), TIFFTAG_IMAGELENGTH, 100000)},
        {"jpeg 65500 x 65500", WithJpegSize(ToolkitBytes(BlockPicture(48, 32), "jpeg"), 65500, 65500)},
        {"gif 65535 x 65535", WithGifSize(GifBytes(detail, false), 65535, 65535)},
        {"bmp 100000 x 100000", WithBmpSize(ToolkitBytes(detail, "bmp"), 100000, 100000)},
    });
}

}  // namespace
