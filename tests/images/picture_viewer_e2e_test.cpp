// The built program started on a picture as a user would, on a private X server with a window
// manager: a window of the picture's size shows the picture's pixels (as libjpeg or Pillow show
// them, for pictures other viewers show in spite of their flaws) and closing it ends the program
// with exit code 0; a picture that cannot be loaded shows the message box, and OK ends
// the program with exit code 0.
#include <string>
#include <vector>

#include <QImage>
#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include "on_display_test.h"
#include "picture_fixtures.h"
#include "reference_decoders.h"
#include "platform/codecs/image_loader.h"
#include "screenshots.h"
#include "test_support.h"

namespace {

using namespace picturetest;
using torvtest::IsRunning;
using torvtest::WindowGeometry;

class PictureViewerEndToEnd : public torvtest::OnDisplayTest {
protected:
    static void SetUpTestSuite() {
        platform::UseSystemPictureDecoder();
        platform::UseTiffDecoder();
        platform::UsePngDecoder();
        torvtest::OnDisplayTest::SetUpTestSuite();
    }

    pid_t StartViewer(const std::string& file) const { return StartProgram({.arguments = {file}}); }
};

TEST_F(PictureViewerEndToEnd, WindowOfThePicturesSizeShowsItAndClosingItEndsTheProgram) {
    const QImage wide = DetailPicture(300, 200, Alpha::None);
    const QImage tall = DetailPicture(150, 260, Alpha::None);
    const auto sample = platform::DecodePictureFile(torvtest::SourcePath("samples/torv.png"));
    ASSERT_TRUE(sample.has_value());
    struct Case {
        std::string name;
        QImage picture;
        std::string bytes;  // written to a file of that name; empty: the file is the sample
    };
    // Two pictures other viewers show in spite of their flaws, shown as libjpeg and Pillow show them:
    // a 0xFF and a zero between two segments, and an OS/2 1.x bitmap with only the colours it uses.
    std::string jpeg = ToolkitBytes(BlockPicture(256, 160), "jpeg");
    jpeg.insert(jpeg.find("\xFF\xC4"), std::string("\xFF\x00", 2));
    QImage sixteen(240, 150, QImage::Format_RGB32);
    for (int y = 0; y < sixteen.height(); ++y)
        for (int x = 0; x < sixteen.width(); ++x)
            sixteen.setPixel(x, y, qRgb(17 * ((x / 15 + y / 10) % 16), 90, 255 - 3 * (y / 10)));
    const std::string os2 = Os2BmpBytes(sixteen, 8, Os2Palette::ColoursUsed);
    const Case cases[] = {
        {"wide.png", wide, PngBytes(wide, {PNG_COLOR_TYPE_RGB, 8, true})},
        {"tall.tif", tall, TiffBytes(tall, COMPRESSION_LZW)},
        {"samples/torv.png", sample->pixels, ""},
        {"bytes between segments.jpg", DecodedByDjpeg(jpeg).pixels, jpeg},
        {"os2.bmp", DecodedByPillow(os2).pixels, os2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.picture.isNull()) << "the reference decoder refused it";
        std::string path = torvtest::SourcePath(c.name);
        if (!c.bytes.empty()) {
            path = home_ + "/" + c.name;
            torvtest::WriteFile(path, c.bytes);
        }
        const pid_t program = StartViewer(path);
        ASSERT_GT(program, 0);
        const std::vector<WindowGeometry> windows = torvtest::WaitForWindowsTitled(*display_, "TORVView Vantle", 30000);
        ASSERT_EQ(windows.size(), 1u) << "one viewer window";
        const WindowGeometry& window = windows.front();
        EXPECT_EQ(window.width, c.picture.width());
        EXPECT_EQ(window.height, c.picture.height());

        const QImage screen = torvtest::Screenshot(*display_, window, home_ + "/shot.png");
        ASSERT_FALSE(screen.isNull()) << "no screenshot";
        EXPECT_TRUE(PixelsMatch(screen, c.picture, 0)) << "the window does not show the picture";

        EXPECT_TRUE(IsRunning(program)) << "the viewer waits for its window to be closed";
        ASSERT_TRUE(PressUntilEnded(*display_, window.id, "alt+F4", program));
        EXPECT_EQ(torvtest::WaitForExit(program, 10), 0);
    }
}

TEST_F(PictureViewerEndToEnd, PictureThatCannotBeLoadedShowsTheMessageAndEndsAfterOk) {
    const std::string png = PngBytes(DetailPicture(300, 200, Alpha::None), {PNG_COLOR_TYPE_RGB, 8, false});
    const std::string path = home_ + "/cut.png";
    torvtest::WriteFile(path, png.substr(0, png.size() / 2));

    const pid_t program = StartViewer(path);
    ASSERT_GT(program, 0);
    // The only window is the message box, titled like the program; there is no viewer window.
    const std::vector<WindowGeometry> windows = torvtest::WaitForWindowsTitled(*display_, "TORVView Vantle", 30000);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_FALSE(windows.front().width == 300 && windows.front().height == 200) << "a viewer window opened";
    EXPECT_TRUE(IsRunning(program)) << "the message waits for OK";

    // Return presses OK.
    ASSERT_TRUE(PressUntilEnded(*display_, windows.front().id, "Return", program));
    EXPECT_EQ(torvtest::WaitForExit(program, 10), 0);
}

}  // namespace
