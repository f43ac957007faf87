// The decoders are tried in the order they were made available, and each takes only its own
// formats: before the PNG and TIFF decoders exist, no PNG or TIFF is read at all, so the toolkit
// never reads them. Its own executable, because making a decoder available lasts for the process.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include "picture_fixtures.h"
#include "platform/codecs/image_loader.h"
#include "platform/codecs/image_loader_testing.h"
#include "test_support.h"

namespace {

using namespace picturetest;

struct Sample {
    const char* format;
    std::string bytes;
    std::string path;
};

// Which loader took each sample from memory and by file name ("-" for refused).
std::vector<std::string> Takers(const std::vector<Sample>& samples) {
    std::vector<std::string> takers;
    for (const Sample& sample : samples) {
        const auto fromMemory = platform::DecodePictureMemory(Bytes(sample.bytes));
        const auto fromFile = platform::DecodePictureFile(sample.path);
        takers.push_back(std::string(sample.format) + ": " + (fromMemory ? fromMemory->decoder : "-") + " / " +
                         (fromFile ? fromFile->decoder : "-"));
    }
    return takers;
}

TEST(DecoderOrder, EachStageOfStartUpReadsExactlyItsFormats) {
    const QImage detail = DetailPicture(13, 7, Alpha::None);
    std::vector<Sample> samples = {
        {"png", PngBytes(detail, {PNG_COLOR_TYPE_RGB, 8, false}), ""},
        {"tiff", TiffBytes(detail, COMPRESSION_LZW), ""},
        {"jpeg", ToolkitBytes(BlockPicture(32, 16), "jpeg"), ""},
        {"gif", GifBytes(detail, false), ""},
        {"bmp", ToolkitBytes(detail, "bmp"), ""},
        {"ico", ToolkitBytes(detail, "ico"), ""},
    };
    const std::string folder = torvtest::TemporaryDirectory();
    for (Sample& sample : samples) {
        sample.path = folder + "/picture." + sample.format;
        torvtest::WriteFile(sample.path, sample.bytes);
    }

    ASSERT_TRUE(platform::AvailableDecoders().empty());
    // Before any decoder: only the bitmap and icon loaders, and only for files.
    EXPECT_EQ(Takers(samples), (std::vector<std::string>{"png: - / -", "tiff: - / -", "jpeg: - / -", "gif: - / -",
                                                         "bmp: - / bitmap", "ico: - / icon"}));

    platform::UseSystemPictureDecoder();
    EXPECT_EQ(Takers(samples), (std::vector<std::string>{"png: - / -", "tiff: - / -", "jpeg: system / system",
                                                         "gif: system / system", "bmp: system / bitmap",
                                                         "ico: system / icon"}));

    platform::UseTiffDecoder();
    platform::UsePngDecoder();
    platform::UseTiffDecoder();  // a second call adds nothing
    EXPECT_EQ(platform::AvailableDecoders(), (std::vector<std::string>{"system", "tiff", "png"}));
    EXPECT_EQ(Takers(samples), (std::vector<std::string>{"png: png / png", "tiff: tiff / tiff", "jpeg: system / system",
                                                         "gif: system / system", "bmp: system / bitmap",
                                                         "ico: system / icon"}));
}

}  // namespace
