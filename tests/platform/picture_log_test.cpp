// The developers' log of the picture decoders: a picture refused by libpng or libtiff leaves the
// library's own reason in torv.picture on standard error when the log is turned on, and nothing at
// all when it is not.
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

// Breaks valid PNG and TIFF bytes in chosen places, decodes them under different logging rules,
// and looks at what reaches standard error. Refusals pairs each broken picture with the text
// expected for it, and the tests run those cases with the log on, under rules that should or
// should not match, and with no rules. The decoders are switched on once for the suite, before the
// first case.
struct Refusal {
    const char* name;
    std::string bytes;
    std::string logged;  // a line the log must hold
};

// Works on its own copy, so the caller's bytes stay valid for the next case. Inverting all bits
// guarantees a changed byte; the index must lie within the string.
std::string Flipped(std::string bytes, std::size_t at) {
    bytes[at] = static_cast<char>(~bytes[at]);
    return bytes;
}

std::vector<Refusal> Refusals() {
    const QImage detail = DetailPicture(13, 7, Alpha::None);
    const std::string png = PngBytes(detail, {PNG_COLOR_TYPE_RGB, 8, false});
    const std::string tiff = TiffBytes(detail, COMPRESSION_NONE);
    // The offsets count from the chunk's type. IHDR + 6 is the third byte of the width, so 13 (00
    // 00 00 0D) becomes 00 00 FF 0D and the chunk's CRC no longer fits. IDAT + 8 passes the type
    // and the two-byte zlib header and lands in the compressed data.
    const std::size_t ihdr = png.find("IHDR");
    const std::size_t idat = png.find("IDAT");
    // A width of 2,000,000 is over libpng's default limit of 1,000,000. A size of 100,000 by
    // 100,000 is under it but makes 10,000,000,000 pixels, which the decoder's own check refuses.
    return {
        // libpng's texts, letter for letter.
        {"png header damaged", Flipped(png, ihdr + 6), "torv.picture: PNG refused: IHDR: CRC error\n"},
        {"png pixel data damaged", Flipped(png, idat + 8), "torv.picture: PNG refused: IDAT: invalid distance too far back\n"},
        {"png wider than libpng allows", WithPngSize(png, 2'000'000, 7), "torv.picture: PNG refused: Invalid IHDR data\n"},
        // The decoder's own reasons.
        {"png cut short", png.substr(0, png.size() / 2), "torv.picture: PNG refused: truncated\n"},
        {"png larger than a picture may be", WithPngSize(png, 100'000, 100'000),
         "torv.picture: PNG refused: no pixels, or more than a picture may have\n"},
        // libtiff's texts, after the decoder's reason.
        {"tiff strip beyond the end",
         WithTiffTag(tiff, TIFFTAG_STRIPOFFSETS, static_cast<std::uint32_t>(tiff.size() + 64)),
         "torv.picture: TIFF refused: pixels not read: libtiff: TIFFFillStrip: Read error at scanline "},
        {"tiff of an unknown compression", WithTiffTag(tiff, TIFFTAG_COMPRESSION, 12345),
         "torv.picture: TIFF refused: pixels not read: libtiff: picture: Compression scheme 12345 strip decoding "
         "is not implemented\n"},
        // Each of libtiff's errors once, however often it repeats one.
        {"tiff without a width", WithTiffTag(tiff, TIFFTAG_IMAGEWIDTH, 0),
         "torv.picture: TIFF refused: not opened: libtiff: TIFFScanlineSize64: Computed scanline size is zero; "
         "TIFFReadDirectory: Cannot handle zero scanline size\n"},
        {"tiff larger than a picture may be",
         WithTiffTag(WithTiffTag(tiff, TIFFTAG_IMAGEWIDTH, 100'000), TIFFTAG_IMAGELENGTH, 100'000),
         "torv.picture: TIFF refused: no pixels, or more than a picture may have"},
    };
}

class PictureLog : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        platform::UseSystemPictureDecoder();
        platform::UseTiffDecoder();
        platform::UsePngDecoder();
    }
};

TEST_F(PictureLog, TurnedOnItCarriesTheDecodersReasons) {
    for (const Refusal& c : Refusals()) {
        SCOPED_TRACE(c.name);
        const std::string printed = torvtest::LoggedBy("torv.*=true", [&] {
            EXPECT_FALSE(platform::DecodePictureMemory(Bytes(c.bytes)).has_value());
        });
        // Searched for, not compared whole, because some expected texts are only the start of a
        // line.
        EXPECT_NE(printed.find(c.logged), std::string::npos) << printed;
    }
}

TEST_F(PictureLog, OnlyTheCategoryItselfTurnsItOn) {
    const Refusal c = Refusals().front();
    const auto logged = [&](const std::string& rules) {
        return torvtest::LoggedBy(rules, [&] { platform::DecodePictureMemory(Bytes(c.bytes)); });
    };
    EXPECT_NE(logged("torv.picture=true").find(c.logged), std::string::npos);
    EXPECT_NE(logged("torv.picture.warning=true").find(c.logged), std::string::npos);
    EXPECT_EQ(logged("torv.sound=true"), "");
    // These rules may let other categories print, so only the absence of this one is checked,
    // unlike the exact comparison above.
    EXPECT_EQ(logged("*.debug=true;*.info=true").find("torv.picture"), std::string::npos)
        << "failures are logged as warnings";
}

TEST_F(PictureLog, OffByDefaultNothingIsPrinted) {
    for (const Refusal& c : Refusals()) {
        SCOPED_TRACE(c.name);
        // The decoding result is left aside here; only silence counts.
        EXPECT_EQ(torvtest::LoggedBy("", [&] { platform::DecodePictureMemory(Bytes(c.bytes)); }), "");
    }
}

}  // namespace
