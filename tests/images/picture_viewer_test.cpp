// Pictures in the stand-alone viewer, in the offscreen toolkit: the page is the picture itself,
// the window takes the picture's size at the top left corner, and a picture that cannot be
// loaded ends the run with "Could not load image!" before any window exists.
#include <string>

#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include "picture_fixtures.h"
#include "platform/codecs/image_loader.h"
#include "platform/core/messages.h"
#include "platform/draw/images.h"
#include "platform/ui/windows.h"
#include "shell/shared_state.h"
#include "test_support.h"
#include "textart/page_renderer.h"
#include "textart/text_cursor.h"
#include "textart/viewer.h"
#include "window_at_close.h"

namespace {

using namespace picturetest;

// ShowViewer runs until the program would exit, which here arrives as a ProcessEnded exception, so
// the window's state is captured by a callback while it closes and checked afterwards.
class PictureViewer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        platform::UseSystemPictureDecoder();
        platform::UseTiffDecoder();
        platform::UsePngDecoder();
    }
    void SetUp() override {
        torvtest::ClearRecordedBoxes();
        // A close message left by an earlier test would otherwise still be waiting for this one's
        // window.
        platform::ClearPendingEvents();
        previous_ = torvtest::RecordWindowAtClose();
    }
    void TearDown() override { platform::SetWindowCallback(previous_); }

    platform::WindowCallback previous_ = nullptr;
    // A reference, so the tests see what is recorded after the fixture was built.
    const torvtest::WindowAtClose& seen_ = torvtest::SeenAtClose();
};

TEST_F(PictureViewer, WindowHasThePicturesSizeAndShowsIt) {
    const QImage detail = DetailPicture(300, 200, Alpha::None);
    // 15 x 11 is 165 pixels, so at most 165 colours, which fit a GIF palette of 256.
    const QImage small = DetailPicture(15, 11, Alpha::None);  // few enough colours for GIF
    struct Case {
        const char* name;
        QImage picture;
        std::string bytes;
    };
    const Case cases[] = {
        {"photo.PNG", detail, PngBytes(detail, {PNG_COLOR_TYPE_RGB, 8, false})},
        {"scan.tif", detail, TiffBytes(detail, COMPRESSION_LZW)},
        {"logo.gif", small, GifBytes(small, false)},
        {"screen.bmp", detail, ToolkitBytes(detail, "bmp")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework calls this once per test; each further file needs it again, to drop the
        // boxes and events of the file before.
        SetUp();
        const std::string path = torvtest::TemporaryDirectory() + "/" + c.name;
        torvtest::WriteFile(path, c.bytes);
        // Any value but 0 would do: the 0 expected below then has to come from ShowViewer.
        Cursor.row = 7;  // what an earlier text page left

        // Posted before the call because ShowViewer does not return: the message waits in the
        // queue until the viewer handles its messages, and ends the run.
        platform::PostMessage(0, platform::WM_CLOSE);
        EXPECT_THROW(ShowViewer(path), torvtest::ProcessEnded);

        ASSERT_TRUE(seen_.seen) << "no window reached its close request";
        EXPECT_EQ(Cursor.row, 0) << "a picture page has no rows";
        EXPECT_EQ(seen_.x, 0);
        EXPECT_EQ(seen_.y, 0);
        EXPECT_EQ(seen_.width, c.picture.width());
        EXPECT_EQ(seen_.height, c.picture.height());
        EXPECT_EQ(seen_.title, AppTitle);
        EXPECT_TRUE(seen_.imageView);
        // All four formats keep these pixels without loss, so the page is compared with the source
        // picture itself.
        EXPECT_TRUE(PixelsMatch(seen_.page, c.picture, 0));
        EXPECT_TRUE(torvtest::RecordedBoxes().empty());
        EXPECT_FALSE(platform::IsImage(0)) << "the page is freed on the way out";
    }
}

TEST_F(PictureViewer, PictureThatCannotBeLoadedEndsWithAMessageAndNoWindow) {
    const std::string png = PngBytes(DetailPicture(30, 20, Alpha::None), {PNG_COLOR_TYPE_RGB, 8, false});
    const std::string folder = torvtest::TemporaryDirectory();
    torvtest::WriteFile(folder + "/cut.png", png.substr(0, png.size() / 2));
    torvtest::WriteFile(folder + "/text.jpg", "this is no picture");
    // 100000 x 100000 is 10 billion pixels, about 40 GB at four bytes each, while the data is
    // still that of a 30 x 20 picture.
    torvtest::WriteFile(folder + "/huge.png", WithPngSize(png, 100000, 100000));
    for (const std::string name : {"cut.png", "text.jpg", "huge.png", "missing.gif"}) {
        SCOPED_TRACE(name);
        SetUp();
        // No close message is posted here, so the run must end by itself.
        EXPECT_THROW(ShowViewer(folder + "/" + name), torvtest::ProcessEnded);
        // Comparing the whole list also rules out a second box.
        EXPECT_EQ(torvtest::RecordedBoxes(), (std::vector<torvtest::RecordedBox>{{AppTitle, "Could not load image!"}}));
        EXPECT_FALSE(seen_.seen);
        EXPECT_FALSE(platform::IsWindow(0));
    }
}

}  // namespace
