// Each format the loader reads comes out with the pixels that went in, through the decoder that
// should take it, from a file and from memory alike; pictures that other viewers show in spite of
// their flaws or their age come out as libjpeg and Pillow show them.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include "picture_fixtures.h"
#include "reference_decoders.h"
#include "platform/codecs/image_loader.h"
#include "platform/draw/images.h"
#include "test_support.h"

namespace {

using namespace picturetest;

// Encodes small generated pictures with the picturetest writers, decodes the bytes with the
// platform loader, and compares pixels, format and the name of the decoder that took them. The
// set-up of the suite switches on the system, TIFF and PNG decoders once, before the first test,
// and the tests rely on that shared state. FormatCases supplies the table that the main test
// walks, and ExpectDecodedAs holds the checks that the memory and file routes have in common. The
// remaining tests cover stray JPEG bytes, images kept under a number, and input that has to be
// refused.
class PictureDecoding : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        platform::UseSystemPictureDecoder();
        platform::UseTiffDecoder();
        platform::UsePngDecoder();
    }
};

// The picture is both what gets encoded and what the decoded pixels are compared with. The two
// loader names differ only for bmp and ico, which have loaders of their own when opened as files.
struct FormatCase {
    const char* name;
    QImage picture;
    std::function<std::string(const QImage&)> write;
    int tolerance;           // per channel: lossy formats, and alpha multiplied into colour
    int blockEdge;           // JPEG: pixels this close to a colour block's edge are not compared
    const char* fromFile;    // the loader that takes it when opened by name
    const char* fromMemory;  // the decoder that takes it from memory
};

std::vector<FormatCase> FormatCases() {
    // These helpers return closures that outlive the call, so they capture by copy; a reference to
    // the layout would dangle by the time the test calls write.
    auto png = [](PngLayout layout) { return [=](const QImage& p) { return PngBytes(p, layout); }; };
    auto tiff = [](std::uint16_t compression) { return [=](const QImage& p) { return TiffBytes(p, compression); }; };
    auto gif = [](bool interlaced) { return [=](const QImage& p) { return GifBytes(p, interlaced); }; };
    // Only the pointer to the format name is copied, which works because the callers below pass
    // string literals.
    auto toolkit = [](const char* format, bool progressive = false) {
        return [=](const QImage& p) { return ToolkitBytes(p, format, progressive); };
    };
    // Lossless cases allow no difference, even PNG with partial alpha, since PNG stores colour not
    // multiplied by alpha. JPEG allows 16 per channel and skips 2 pixels at block edges. The
    // interlaced GIF has 19 rows, so its four passes carry 3, 2, 5 and 9 rows and none is empty.
    return {
        {"png rgb", DetailPicture(13, 7, Alpha::None), png({PNG_COLOR_TYPE_RGB, 8, false}), 0, 0, "png", "png"},
        {"png rgba", DetailPicture(13, 7, Alpha::Partial), png({PNG_COLOR_TYPE_RGB_ALPHA, 8, false}), 0, 0, "png", "png"},
        {"png interlaced", DetailPicture(13, 11, Alpha::Partial), png({PNG_COLOR_TYPE_RGB_ALPHA, 8, true}), 0, 0, "png", "png"},
        {"png palette with tRNS", DetailPicture(9, 5, Alpha::Binary), png({PNG_COLOR_TYPE_PALETTE, 8, false}), 0, 0, "png", "png"},
        {"png grey 16-bit", GreyPicture(13, 7), png({PNG_COLOR_TYPE_GRAY, 16, false}), 0, 0, "png", "png"},
        {"tiff uncompressed", DetailPicture(13, 7, Alpha::None), tiff(COMPRESSION_NONE), 0, 0, "tiff", "tiff"},
        {"tiff lzw", DetailPicture(13, 8, Alpha::None), tiff(COMPRESSION_LZW), 0, 0, "tiff", "tiff"},
        {"tiff deflate (code 8)", DetailPicture(13, 7, Alpha::None), tiff(COMPRESSION_ADOBE_DEFLATE), 0, 0, "tiff", "tiff"},
        {"tiff jpeg", BlockPicture(48, 32), tiff(COMPRESSION_JPEG), 16, 2, "tiff", "tiff"},
        {"tiff rgba", DetailPicture(13, 7, Alpha::Partial), tiff(COMPRESSION_LZW), 4, 0, "tiff", "tiff"},
        {"jpeg baseline", BlockPicture(48, 32), toolkit("jpeg"), 16, 2, "system", "system"},
        {"jpeg progressive", BlockPicture(48, 32), toolkit("jpeg", true), 16, 2, "system", "system"},
        {"gif", DetailPicture(13, 7, Alpha::None), gif(false), 0, 0, "system", "system"},
        {"gif interlaced", DetailPicture(13, 19, Alpha::None), gif(true), 0, 0, "system", "system"},
        {"gif transparent", DetailPicture(13, 7, Alpha::Binary), gif(false), 0, 0, "system", "system"},
        {"bmp", DetailPicture(13, 7, Alpha::None), toolkit("bmp"), 0, 0, "bitmap", "system"},
        {"ico", DetailPicture(13, 7, Alpha::Partial), toolkit("ico"), 4, 0, "icon", "system"},
    };
}

void ExpectDecodedAs(const std::optional<platform::DecodedPicture>& decoded, const FormatCase& c,
                     const char* decoder) {
    // Stops before the empty optional is dereferenced. ASSERT leaves only this function, so the
    // caller goes on to its next check.
    ASSERT_TRUE(decoded.has_value()) << "refused";
    EXPECT_EQ(decoded->decoder, decoder);
    const QImage::Format format = decoded->pixels.format();
    EXPECT_TRUE(format == QImage::Format_RGB32 || format == QImage::Format_ARGB32) << "format " << format;
    // Checked one way only: an opaque picture may come back as ARGB32, but one with alpha must not
    // come back as RGB32.
    if (c.picture.hasAlphaChannel()) {
        EXPECT_EQ(format, QImage::Format_ARGB32) << "transparency lost";
    }
    EXPECT_TRUE(PixelsMatch(decoded->pixels, c.picture, c.tolerance, c.blockEdge));
}

TEST_F(PictureDecoding, EachFormatGivesItsPixelsThroughItsDecoder) {
    const std::string folder = torvtest::TemporaryDirectory();
    for (const FormatCase& c : FormatCases()) {
        SCOPED_TRACE(c.name);
        const std::string bytes = c.write(c.picture);
        ASSERT_FALSE(bytes.empty());
        // Standard error is captured around both routes, because a picture that decodes well must
        // not make a library print warnings.
        std::string printed = StandardErrorOf([&] {
            ExpectDecodedAs(platform::DecodePictureMemory(Bytes(bytes)), c, c.fromMemory);
            // The name has no extension, so it says nothing about the format. Each case overwrites
            // the file of the one before.
            const std::string path = folder + "/picture";
            torvtest::WriteFile(path, bytes);
            ExpectDecodedAs(platform::DecodePictureFile(path), c, c.fromFile);
        });
        EXPECT_EQ(printed, "");
    }
}

// Bytes put into a picture before the first occurrence of a marker.
std::string Inserted(std::string bytes, const std::string& before, const std::string& what) {
    const std::size_t at = bytes.find(before);
    EXPECT_NE(at, std::string::npos) << "the fixture has no such marker";
    if (at != std::string::npos) bytes.insert(at, what);
    return bytes;
}

// Some writers leave stray bytes, or a 0xFF with a zero after it, between two segments; libjpeg
// skips them with a warning and shows the picture, and so must the loader, with libjpeg's pixels.
// Cut short, the same files are still refused.
TEST_F(PictureDecoding, JpegsWithBytesBetweenSegmentsShowAsLibjpegShowsThem) {
    const std::string jpeg = ToolkitBytes(BlockPicture(48, 32), "jpeg");
    const std::string quantisation("\xFF\xDB", 2), frame("\xFF\xC0", 2), huffman("\xFF\xC4", 2),
        scan("\xFF\xDA", 2);
    const struct {
        const char* name;
        std::string bytes;
        bool libjpegWarns;
    } cases[] = {
        {"as written", jpeg, false},
        {"stray zeros before the tables", Inserted(jpeg, quantisation, std::string(3, '\0')), true},
        {"0xFF 0x00 before the tables", Inserted(jpeg, quantisation, std::string("\xFF\x00", 2)), true},
        {"0xFF 0x00 before the frame", Inserted(jpeg, frame, std::string("\xFF\x00", 2)), true},
        {"0xFF 0x00 before the scan", Inserted(jpeg, scan, std::string("\xFF\x00", 2)), true},
        {"fill, then 0x00, twice", Inserted(jpeg, huffman, std::string("\xFF\xFF\x00\xFF\x00", 5)), true},
        {"stray bytes and 0xFF 0x00", Inserted(jpeg, huffman, std::string("\x17\xFF\x00\x2A", 4)), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ReferenceDecoding reference = DecodedByDjpeg(c.bytes);
        ASSERT_FALSE(reference.pixels.isNull()) << "djpeg refused it: " << reference.output;
        EXPECT_EQ(reference.output.find("Corrupt JPEG data") != std::string::npos, c.libjpegWarns) << reference.output;
        const auto decoded = platform::DecodePictureMemory(Bytes(c.bytes));
        ASSERT_TRUE(decoded.has_value()) << "refused";
        EXPECT_EQ(decoded->decoder, "system");
        EXPECT_TRUE(PixelsMatch(decoded->pixels, reference.pixels, 0));

        for (const std::size_t cut : {std::size_t{2}, c.bytes.size() / 2}) {
            SCOPED_TRACE("without its last " + std::to_string(cut) + " bytes");
            EXPECT_FALSE(platform::DecodePictureMemory(Bytes(c.bytes.substr(0, c.bytes.size() - cut))).has_value());
        }
    }
    // Cut right after the bytes between two segments, before the segment that follows.
    const std::string withZero = Inserted(jpeg, huffman, std::string("\xFF\x00", 2));
    EXPECT_FALSE(platform::DecodePictureMemory(Bytes(withZero.substr(0, withZero.find(huffman)))).has_value());
    EXPECT_FALSE(platform::DecodePictureMemory(Bytes(withZero.substr(0, withZero.find(huffman) + 1))).has_value());
}

// An OS/2 1.x bitmap keeps 3 bytes a palette entry where later bitmaps keep 4, and some writers
// keep only the colours they use, the pixels' offset saying where the palette ends; Pillow reads it
// as it was written, and so must the loader, opened by name and from memory.
TEST_F(PictureDecoding, Os2BitmapsShowAsPillowShowsThem) {
    QImage sixteen(11, 5, QImage::Format_RGB32), two(21, 3, QImage::Format_RGB32);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 11; ++x) {
            const int k = (x + 3 * y) % 16;
            sixteen.setPixel(x, y, qRgb(16 * k, 255 - 15 * k, (40 * k) & 0xFF));
        }
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 21; ++x) two.setPixel(x, y, (x * x + y) % 3 ? qRgb(250, 200, 10) : qRgb(20, 0, 90));
    const struct {
        const char* name;
        QImage picture;
        int bitsPerPixel;
        Os2Palette palette;
    } cases[] = {
        {"8 bits", DetailPicture(13, 7, Alpha::None), 8, Os2Palette::Full},
        {"8 bits, only the colours used", DetailPicture(13, 7, Alpha::None), 8, Os2Palette::ColoursUsed},
        {"8 bits, only the 16 colours used", sixteen.scaled(40, 24), 8, Os2Palette::ColoursUsed},
        {"4 bits", sixteen, 4, Os2Palette::Full},
        {"4 bits, only the colours used", sixteen.copy(0, 0, 3, 5), 4, Os2Palette::ColoursUsed},
        {"1 bit", two, 1, Os2Palette::Full},
        {"24 bits", DetailPicture(13, 7, Alpha::None), 24, Os2Palette::Full},
    };
    const std::string path = torvtest::TemporaryDirectory() + "/os2.bmp";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bmp = Os2BmpBytes(c.picture, c.bitsPerPixel, c.palette);
        const ReferenceDecoding reference = DecodedByPillow(bmp);
        ASSERT_FALSE(reference.pixels.isNull()) << "Pillow refused it: " << reference.output;
        ASSERT_TRUE(PixelsMatch(reference.pixels, c.picture, 0)) << "the fixture is not the picture";

        const auto fromMemory = platform::DecodePictureMemory(Bytes(bmp));
        ASSERT_TRUE(fromMemory.has_value()) << "refused from memory";
        EXPECT_TRUE(PixelsMatch(fromMemory->pixels, reference.pixels, 0));
        torvtest::WriteFile(path, bmp);
        const auto fromFile = platform::DecodePictureFile(path);
        ASSERT_TRUE(fromFile.has_value()) << "refused by name";
        EXPECT_EQ(fromFile->decoder, "bitmap");
        EXPECT_TRUE(PixelsMatch(fromFile->pixels, reference.pixels, 0));
        // Cut short by one byte, a row is missing its last bytes.
        EXPECT_FALSE(platform::DecodePictureMemory(Bytes(bmp.substr(0, bmp.size() - 1))).has_value());
    }
}

TEST_F(PictureDecoding, NumberedImagesComeFromFilesAndMemory) {
    const QImage picture = DetailPicture(13, 7, Alpha::None);
    const std::string png = PngBytes(picture, {PNG_COLOR_TYPE_RGB, 8, false});
    const std::string path = torvtest::TemporaryDirectory() + "/picture.png";
    torvtest::WriteFile(path, png);

    // Loading returns 0 on failure, so any other value counts as success here.
    ASSERT_NE(platform::LoadImageMemory(4, png.data(), png.size()), 0u);
    EXPECT_EQ(platform::ImageWidth(4), 13);
    EXPECT_EQ(platform::ImageHeight(4), 7);
    EXPECT_TRUE(PixelsMatch(*platform::ImagePixels(4), picture, 0));

    // A new picture under the same number replaces the old one.
    const std::string gif = GifBytes(DetailPicture(5, 3, Alpha::None), false);
    ASSERT_NE(platform::LoadImageMemory(4, gif.data(), gif.size()), 0u);
    EXPECT_EQ(platform::ImageWidth(4), 5);

    ASSERT_NE(platform::LoadImageFile(5, path), 0u);
    EXPECT_TRUE(PixelsMatch(*platform::ImagePixels(5), picture, 0));

    // What no decoder takes leaves no image behind under that number.
    const std::string junk = "not a picture at all";
    // Number 4 still holds the GIF from above, so this shows that a failed load clears the old
    // picture instead of keeping it. The same goes for number 5 and the missing file.
    EXPECT_EQ(platform::LoadImageMemory(4, junk.data(), junk.size()), 0u);
    EXPECT_FALSE(platform::IsImage(4));
    EXPECT_EQ(platform::LoadImageFile(5, path + ".missing"), 0u);
    EXPECT_FALSE(platform::IsImage(5));
}

TEST_F(PictureDecoding, WhatIsNotAPictureFileIsRefused) {
    const std::string folder = torvtest::TemporaryDirectory();
    torvtest::WriteFile(folder + "/empty.png", "");
    // A folder, a path with nothing there and a file of no bytes each have to come back as a plain
    // refusal.
    for (const std::string& path : {folder, folder + "/missing.png", folder + "/empty.png"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(platform::DecodePictureFile(path).has_value());
    }
    EXPECT_FALSE(platform::DecodePictureMemory({}).has_value());
}

}  // namespace
