// Numbered objects: creating under a number in use frees the old object first, and the release of
// everything at the end leaves nothing behind.
#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

#include "platform/core/process.h"
#include "platform/draw/drawing.h"
#include "platform/draw/images.h"
#include "platform/sys/files.h"
#include "platform/sys/libraries.h"
#include "platform/ui/windows.h"
#include "test_support.h"

namespace {

int TopLevelWindowsTitled(const QString& title) {
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->windowTitle() == title) ++count;
    return count;
}

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(NumberedObjects, AWindowOpenedTwiceUnderOneNumberReplacesTheFirst) {
    ASSERT_TRUE(platform::OpenWindow(7, 0, 0, 100, 50, "first", platform::WindowCaption | platform::WindowHidden));
    ASSERT_TRUE(platform::OpenWindow(7, 10, 10, 120, 60, "second", platform::WindowCaption | platform::WindowHidden));
    EXPECT_EQ(TopLevelWindowsTitled("first"), 0);
    EXPECT_EQ(TopLevelWindowsTitled("second"), 1);
    EXPECT_EQ(platform::WindowTitle(7), "second");
    EXPECT_EQ(platform::WindowClientWidth(7), 120);
    platform::CloseWindow(7);
    EXPECT_FALSE(platform::IsWindow(7));
    EXPECT_EQ(TopLevelWindowsTitled("second"), 0);
}

TEST(NumberedObjects, AFileCreatedTwiceUnderOneNumberClosesTheFirst) {
    const std::string dir = torvtest::TemporaryDirectory();
    ASSERT_TRUE(platform::CreateFileWrite(0, dir + "/one"));
    platform::WriteData(0, "first file", 10);
    // Replacing file 0 must close (and so flush) the first file.
    ASSERT_TRUE(platform::CreateFileWrite(0, dir + "/two"));
    EXPECT_EQ(ReadWhole(dir + "/one"), "first file");
    platform::WriteData(0, "second", 6);
    platform::CloseFile(0);
    EXPECT_EQ(ReadWhole(dir + "/two"), "second");
    EXPECT_FALSE(platform::IsFile(0));
}

TEST(NumberedObjects, AnImageCreatedTwiceHasTheSecondSize) {
    const auto first = platform::CreateImage(3, 10, 10);
    ASSERT_NE(first, 0u);
    const auto second = platform::CreateImage(3, 20, 30);
    ASSERT_NE(second, 0u);
    EXPECT_EQ(platform::ImageWidth(3), 20);
    EXPECT_EQ(platform::ImageHeight(3), 30);
    EXPECT_EQ(platform::ImageId(3), second);
    platform::FreeImage(3);
    EXPECT_FALSE(platform::IsImage(3));
}

TEST(NumberedObjects, AnImageMadeAgainAtTheSameSizeStartsBlack) {
    ASSERT_NE(platform::CreateImage(3, 4, 4), 0u);
    ASSERT_TRUE(platform::StartImageDrawing(3));
    platform::Box(0, 0, 4, 4, 0x0000FF);
    platform::StopDrawing();
    ASSERT_EQ(platform::ImagePixels(3)->pixel(2, 2), 0xFFFF0000u);
    ASSERT_NE(platform::CreateImage(3, 4, 4), 0u);
    const QImage& image = *platform::ImagePixels(3);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(image.pixel(x, y), 0xFF000000u) << x << "," << y;
    platform::FreeImage(3);
}

// True when every page of the image's pixels is in memory, as written pixels are and pixels the
// system has only promised are not.
bool AllInMemory(const QImage& image) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(image.constBits()) / page * page;
    const auto end = reinterpret_cast<std::uintptr_t>(image.constBits()) + static_cast<std::uintptr_t>(image.sizeInBytes());
    std::vector<unsigned char> resident((end - start + page - 1) / page);
    if (mincore(reinterpret_cast<void*>(start), end - start, resident.data()) != 0) return false;
    return std::all_of(resident.begin(), resident.end(), [](unsigned char r) { return (r & 1) != 0; });
}

// Memory made ready for a page's canvas is in memory and black when the next image of its size
// takes it, whatever other sizes were made in between; so is the memory of a freed canvas.
TEST(NumberedObjects, MemoryMadeReadyGoesToTheNextImageOfItsSize) {
    constexpr int Width = 720, Height = 8192;  // the page canvas
    platform::PrepareImageMemory(Width, Height);
    ASSERT_NE(platform::CreateImage(6, 30, 20), 0u);
    ASSERT_NE(platform::CreateImageToOverwrite(5, Width, Height), 0u);
    const QImage& image = *platform::ImagePixels(5);
    EXPECT_TRUE(AllInMemory(image)) << "the image did not get the memory made ready";
    for (int y = 0; y < Height; y += 97) EXPECT_EQ(image.pixel((y * 7) % Width, y), 0xFF000000u) << y;

    // A freed image of that size, drawn on, leaves its memory to the next image of its size.
    ASSERT_TRUE(platform::StartImageDrawing(5));
    platform::Box(0, 0, Width, Height, 0x00FF00);
    platform::StopDrawing();
    ASSERT_EQ(image.pixel(Width / 2, Height / 2), 0xFF00FF00u);
    platform::FreeImage(5);
    ASSERT_NE(platform::CreateImageToOverwrite(7, Width, Height), 0u);
    EXPECT_TRUE(AllInMemory(*platform::ImagePixels(7))) << "the freed image's memory went back to the system";
    // Made with CreateImage, that memory is black again everywhere.
    platform::FreeImage(7);
    ASSERT_NE(platform::CreateImage(8, Width, Height), 0u);
    const QImage& black = *platform::ImagePixels(8);
    EXPECT_TRUE(AllInMemory(black));
    for (int y = 0; y < Height; y += 97) EXPECT_EQ(black.pixel((y * 7) % Width, y), 0xFF000000u) << y;
    EXPECT_EQ(black.pixel(Width - 1, Height - 1), 0xFF000000u);
    platform::FreeImage(8);
    platform::FreeImage(6);
    // Sizes that cannot be made make nothing ready.
    platform::PrepareImageMemory(1 << 20, 1 << 20);
    platform::PrepareImageMemory(0, 10);
}

TEST(NumberedObjects, ImpossibleImageSizesAreRefused) {
    for (auto [w, h] : {std::pair{0, 10}, {10, 0}, {-1, 5}, {1 << 20, 1 << 20}})
        EXPECT_EQ(platform::CreateImage(4, w, h), 0u) << w << "x" << h;
    EXPECT_FALSE(platform::IsImage(4));
}

TEST(NumberedObjects, LibrariesOpenByPathAndTheBuiltInPseudoLibrary) {
    ASSERT_TRUE(platform::OpenLibrary(2, "Gdi32.dll"));
    EXPECT_NE(platform::LibraryFunction(2, "AddFontMemResourceEx"), nullptr);
    EXPECT_NE(platform::LibraryFunction(2, "RemoveFontMemResourceEx"), nullptr);
    EXPECT_EQ(platform::LibraryFunction(2, "NoSuchExport"), nullptr);

    // A real shared object (the C library, found through one of its own functions) replaces the
    // pseudo-library under the same number.
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&std::strlen), &info), 0);
    ASSERT_TRUE(platform::OpenLibrary(2, info.dli_fname));
    void* const strlenAddress = platform::LibraryFunction(2, "strlen");
    EXPECT_NE(strlenAddress, nullptr);
    EXPECT_EQ(platform::LibraryFunction(2, "AddFontMemResourceEx"), nullptr);
    // Asked again, each answer is the same: the library's own export, or none.
    void* const self = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(strlenAddress, dlsym(self, "strlen"));
    dlclose(self);
    EXPECT_EQ(platform::LibraryFunction(2, "strlen"), strlenAddress);
    EXPECT_EQ(platform::LibraryFunction(2, "AddFontMemResourceEx"), nullptr);
    EXPECT_EQ(platform::LibraryFunction(2, "strlen"), strlenAddress);

    // A bare name means a file in the current directory, never a search of the system's paths.
    EXPECT_FALSE(platform::OpenLibrary(2, "libc.so.6"));
    EXPECT_FALSE(platform::IsLibrary(2));
    EXPECT_FALSE(platform::OpenLibrary(2, torvtest::TemporaryDirectory() + "/missing.so"));
    EXPECT_FALSE(platform::IsLibrary(2));
    EXPECT_EQ(platform::LibraryFunction(2, "strlen"), nullptr);
}

TEST(NumberedObjects, ReleasingEverythingLeavesNoObject) {
    const std::string dir = torvtest::TemporaryDirectory();
    platform::OpenWindow(1, 0, 0, 50, 50, "released", platform::WindowHidden);
    platform::CreateImage(1, 4, 4);
    platform::CreateFileWrite(1, dir + "/f");
    platform::OpenLibrary(1, "Gdi32.dll");
    platform::ReleaseAllObjects();
    EXPECT_FALSE(platform::IsWindow(1));
    EXPECT_FALSE(platform::IsImage(1));
    EXPECT_FALSE(platform::IsFile(1));
    EXPECT_FALSE(platform::IsLibrary(1));
    EXPECT_EQ(TopLevelWindowsTitled("released"), 0);
}

}  // namespace
