// The one opener, and the file and picture openers on paths into packs: an entry reads and decodes
// as the same file on disk does, and one that cannot be read fails as a file that cannot be opened.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

#include "pack_fixtures.h"
#include "picture_fixtures.h"
#include "platform/codecs/image_loader.h"
#include "platform/draw/images.h"
#include "platform/sys/files.h"
#include "platform/sys/sources.h"
#include "test_support.h"

namespace {

// Drains file number n from its current position and leaves it at the end. The end has to be asked
// for before each byte, because ReadByte gives 0 there too, and that can't be told from a zero
// byte in the data.
std::string Read(int n) {
    std::string bytes;
    while (!platform::AtEndOfFile(n)) bytes += static_cast<char>(platform::ReadByte(n));
    return bytes;
}

// What a descriptor the source hands over holds, read from its start.
std::string ReadDescriptor(int fd) {
    std::string bytes;
    char chunk[4096];
    // pread takes its own offset and leaves the descriptor's position alone, so the
    // ReadWholeSource call that follows in the test isn't affected. A read error ends the loop
    // just as the end does, and then shows up as text that is too short.
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(fd, chunk, sizeof chunk, at);
        if (got <= 0) return bytes;
        bytes.append(chunk, static_cast<std::size_t>(got));
        at += got;
    }
}

TEST(PackedFiles, TheOpenerTellsFilesEntriesAndRefusalsApart) {
    const std::string dir = torvtest::TemporaryDirectory();
    torvtest::WriteFile(dir + "/page.ans", "on disk");
    torvtest::WriteFile(dir + "/art.zip", torvtest::ZipBytes({{"sub/page.ans", "in the pack"}, {"locked.ans", "x", false, true}}));
    ASSERT_EQ(mkdir((dir + "/folder.ans").c_str(), 0755), 0);
    // Nothing opens this pipe for writing, so a plain blocking open for reading would hang the
    // test.
    ASSERT_EQ(mkfifo((dir + "/pipe.ans").c_str(), 0644), 0);
    struct Case {
        const char* name;
        int error;
        // Tells that the path runs on through a regular file, not that an entry was found:
        // page.ans/inside.ans and the missing entries expect true as well.
        bool inPack;
        const char* bytes;  // what the source gives, in either form
    } const cases[] = {
        {"page.ans", 0, false, "on disk"},
        {"art.zip", 0, false, nullptr},  // the pack itself is a file
        {"art.zip/sub/page.ans", 0, true, "in the pack"},
        {"art.zip/sub/missing.ans", ENOTDIR, true, nullptr},
        {"art.zip/sub", ENOTDIR, true, nullptr},  // a folder in a pack is no entry
        {"art.zip/locked.ans", ENOTDIR, true, nullptr},
        {"folder.ans", EISDIR, false, nullptr},
        {"pipe.ans", ENXIO, false, nullptr},
        {"missing.ans", ENOENT, false, nullptr},
        {"page.ans/inside.ans", ENOTDIR, true, nullptr},  // through a file that is no pack
    };
    for (const Case& c : cases) {
        for (const platform::SourceForm form : {platform::SourceForm::Bytes, platform::SourceForm::MemoryFile}) {
            SCOPED_TRACE(std::string(c.name) + (form == platform::SourceForm::Bytes ? " as bytes" : " as a memory file"));
            platform::Source source = platform::OpenSource(dir + "/" + c.name, form);
            EXPECT_EQ(source.error, c.error);
            EXPECT_EQ(source.inPack, c.inPack);
            // A refusal must look the same in both forms, with no descriptor and no bytes left
            // over.
            if (c.error != 0) {
                EXPECT_FALSE(source);
                EXPECT_EQ(source.fd, -1);
                EXPECT_TRUE(source.bytes.empty());
                continue;
            }
            ASSERT_TRUE(source);
            if (!c.bytes) continue;
            EXPECT_EQ(source.size, static_cast<std::int64_t>(std::string(c.bytes).size()));
            // Only a pack entry asked for as bytes comes without a descriptor.
            // art.zip/sub/page.ans as a memory file has one, and page.ans on disk has one in
            // either form.
            const bool inMemory = c.inPack && form == platform::SourceForm::Bytes;
            EXPECT_EQ(source.fd < 0, inMemory);
            if (!inMemory) {
                EXPECT_EQ(ReadDescriptor(source.fd), c.bytes);
            }
            ASSERT_TRUE(platform::ReadWholeSource(source));
            // An entry in a memory file had its content compared through the descriptor above, so
            // for it only the success of ReadWholeSource counts.
            if (!c.inPack || inMemory) {
                EXPECT_EQ(std::string(source.bytes.begin(), source.bytes.end()), c.bytes);
            }
        }
    }
}

TEST(PackedFiles, AnEntryReadsAsTheFileOnDisk) {
    const std::string dir = torvtest::TemporaryDirectory();
    std::string page = "\x1b[1;44mpage\x1b[0m\r\n";
    // As 7 is odd, the low byte of i * 7 runs through all 256 values, zero and 0xFF included, so a
    // reader that takes one of them for the end is caught. With the 17 bytes before them the page
    // has 9,017.
    for (int i = 0; i < 9000; ++i) page += static_cast<char>(i * 7);  // past one read buffer
    torvtest::WriteFile(dir + "/art.tgz", torvtest::LibarchivePack("pax", "gzip", {{"sub/page.ans", page}}));
    torvtest::WriteFile(dir + "/locked.zip", torvtest::ZipBytes({{"page.ans", "x", false, true}}));

    ASSERT_TRUE(platform::OpenFileRead(0, dir + "/art.tgz/sub/page.ans"));
    EXPECT_EQ(platform::FileLength(0), static_cast<std::int64_t>(page.size()));
    EXPECT_EQ(Read(0), page);
    EXPECT_EQ(platform::ReadByte(0), 0);
    // Moves back from the end into the first escape sequence: bytes 5 to 8 are "4mpa".
    platform::SetFilePosition(0, 5);
    std::string middle(4, '\0');
    EXPECT_EQ(platform::ReadData(0, middle.data(), 4), 4u);
    EXPECT_EQ(middle, page.substr(5, 4));
    platform::SetFilePosition(0, 0);
    // Asks for ten bytes more than there are; the count returned must be what was read, not what
    // was asked for.
    std::string all(page.size() + 10, '\0');
    EXPECT_EQ(platform::ReadData(0, all.data(), all.size()), page.size());
    platform::CloseFile(0);

    // A missing entry, a folder and an encrypted entry. Number 0 was closed above, so IsFile shows
    // whether a refused open left something behind.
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
    // The length is passed because a BMP holds zero bytes, which would cut a plain C string short.
    const std::string bmpBytes(bmp.constData(), static_cast<std::size_t>(bmp.size()));
    torvtest::WriteFile(dir + "/pic.png", png);
    torvtest::WriteFile(dir + "/pic.bmp", bmpBytes);
    torvtest::WriteFile(dir + "/pics.zip", torvtest::ZipBytes({{"a/pic.png", png}, {"pic.bmp", bmpBytes}}));
    for (const char* name : {"pic.png", "pic.bmp"}) {
        SCOPED_TRACE(name);
        const auto onDisk = platform::DecodePictureFile(dir + "/" + name);
        // The PNG lies in a folder of the pack and the BMP at its top, giving pics.zip/a/pic.png
        // and pics.zip/pic.bmp.
        const auto inPack = platform::DecodePictureFile(dir + "/pics.zip/" + (name == std::string("pic.png") ? "a/" : "") + name);
        ASSERT_TRUE(onDisk && inPack);
        EXPECT_EQ(inPack->pixels, onDisk->pixels);
        // Equal pixels alone could hide that the pack path took another decoder.
        EXPECT_EQ(inPack->decoder, onDisk->decoder);
    }
    EXPECT_NE(platform::LoadImageFile(1, dir + "/pics.zip/a/pic.png"), 0);
    EXPECT_EQ(platform::ImageWidth(1), 37);
    // Zero is the failure result, so a missing entry fails here without a picture under number 2.
    EXPECT_EQ(platform::LoadImageFile(2, dir + "/pics.zip/a/none.png"), 0);
    platform::FreeImage(1);
    platform::FreeImage(2);
}

}  // namespace
