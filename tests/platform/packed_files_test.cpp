// The file and picture openers on paths into packs: an entry reads and decodes as the same file
// on disk does, and one that cannot be read fails as a file that cannot be opened.
#include <string>

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

#include "pack_fixtures.h"
#include "picture_fixtures.h"
#include "platform/codecs/image_loader.h"
#include "platform/draw/images.h"
#include "platform/sys/files.h"
#include "test_support.h"

namespace {

// Collects bytes from the current position until AtEndOfFile says stop. The loop can't use
// ReadByte's result as its end mark, because 0 is also a valid byte in the data.
std::string Read(int n) {
    std::string bytes;
    while (!platform::AtEndOfFile(n)) bytes += static_cast<char>(platform::ReadByte(n));
    return bytes;
}

TEST(PackedFiles, AnEntryReadsAsTheFileOnDisk) {
    const std::string dir = torvtest::TemporaryDirectory();
    std::string page = "\x1b[1;44mpage\x1b[0m\r\n";
    // The cast wraps, and since 7 is odd each run of 256 bytes holds every byte value once, 0 and
    // 0xFF included. The page comes to 17 + 9000 = 9017 bytes.
    for (int i = 0; i < 9000; ++i) page += static_cast<char>(i * 7);  // past one read buffer
    torvtest::WriteFile(dir + "/art.tgz", torvtest::LibarchivePack("pax", "gzip", {{"sub/page.ans", page}}));
    torvtest::WriteFile(dir + "/locked.zip", torvtest::ZipBytes({{"page.ans", "x", false, true}}));

    ASSERT_TRUE(platform::OpenFileRead(0, dir + "/art.tgz/sub/page.ans"));
    EXPECT_EQ(platform::FileLength(0), static_cast<std::int64_t>(page.size()));
    EXPECT_EQ(Read(0), page);
    // Read left the file at its end, where a further ReadByte gives 0.
    EXPECT_EQ(platform::ReadByte(0), 0);
    // Goes back from the end of the file; the four bytes from offset 5 are "4mpa".
    platform::SetFilePosition(0, 5);
    std::string middle(4, '\0');
    EXPECT_EQ(platform::ReadData(0, middle.data(), 4), 4u);
    EXPECT_EQ(middle, page.substr(5, 4));
    platform::SetFilePosition(0, 0);
    // Asks for 10 bytes more than the page has, so the count returned must be the 9017 bytes there
    // are.
    std::string all(page.size() + 10, '\0');
    EXPECT_EQ(platform::ReadData(0, all.data(), all.size()), page.size());
    platform::CloseFile(0);

    // A missing entry, a folder and a locked entry; number 0 was freed above, so IsFile would show
    // anything a failed open left behind.
    for (const std::string& path : {dir + "/art.tgz/sub/missing.ans", dir + "/art.tgz/sub", dir + "/locked.zip/page.ans"}) {
        EXPECT_FALSE(platform::OpenFileRead(0, path)) << path;
        EXPECT_FALSE(platform::IsFile(0)) << path;
    }
    EXPECT_TRUE(platform::OpenFileRead(0, dir + "/art.tgz"));  // the pack itself is still a file
    platform::CloseFile(0);
}

TEST(PackedFiles, APictureInAPackDecodesToTheSamePixels) {
    platform::UseSystemPictureDecoder();
    platform::UsePngDecoder();
    const std::string dir = torvtest::TemporaryDirectory();
    const QImage picture = picturetest::DetailPicture(37, 21, picturetest::Alpha::None);
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "BMP"));
    const std::string png = picturetest::PngBytes(picture, {2, 8, true});
    // The size is passed because BMP data contains zero bytes, which would end a plain C string
    // early.
    const std::string bmpBytes(bmp.constData(), static_cast<std::size_t>(bmp.size()));
    torvtest::WriteFile(dir + "/pic.png", png);
    torvtest::WriteFile(dir + "/pic.bmp", bmpBytes);
    torvtest::WriteFile(dir + "/pics.zip", torvtest::ZipBytes({{"a/pic.png", png}, {"pic.bmp", bmpBytes}}));
    for (const char* name : {"pic.png", "pic.bmp"}) {
        SCOPED_TRACE(name);
        const auto onDisk = platform::DecodePictureFile(dir + "/" + name);
        // Only the PNG lies under "a/" in the pack. Wrapping the literal in std::string compares
        // text, not pointers.
        const auto inPack = platform::DecodePictureFile(dir + "/pics.zip/" + (name == std::string("pic.png") ? "a/" : "") + name);
        // Must stop the test here, as both results are dereferenced next.
        ASSERT_TRUE(onDisk && inPack);
        EXPECT_EQ(inPack->pixels, onDisk->pixels);
        EXPECT_EQ(inPack->decoder, onDisk->decoder);
    }
    EXPECT_NE(platform::LoadImageFile(1, dir + "/pics.zip/a/pic.png"), 0);
    EXPECT_EQ(platform::ImageWidth(1), 37);
    EXPECT_EQ(platform::LoadImageFile(2, dir + "/pics.zip/a/none.png"), 0);
    platform::FreeImage(1);
    platform::FreeImage(2);
}

}  // namespace
