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
#include "platform/ui/controls.h"
#include "platform/ui/windows.h"
#include "shell/shared_state.h"
#include "test_support.h"
#include "textart/page_renderer.h"
#include "textart/text_cursor.h"
#include "textart/viewer.h"

namespace {

using namespace picturetest;

// Window 0 as it was when its close request arrived.
struct SeenWindow {
    // Stays false when no close request reached window 0, which tells a missing window from one
    // with odd values.
    bool seen = false;
    // The position starts at -1 because 0, 0 is the expected corner and must not pass by default.
    int x = -1, y = -1, width = 0, height = 0;
    std::string title;
    bool imageView = false;
    QImage page;
};
// Global because the window callback is a plain function with no place for a fixture pointer.
SeenWindow g_seen;

// Takes its record while the window and its page still exist, since ShowViewer has freed the page
// by the time the test can look.
std::intptr_t RecordWindowOnClose(int window, unsigned message, std::uintptr_t, std::intptr_t) {
    if (window == 0 && message == platform::WM_CLOSE) {
        const QImage* page = platform::ImagePixels(0);
        g_seen = {true,
                  platform::WindowX(0),
                  platform::WindowY(0),
                  platform::WindowClientWidth(0),
                  platform::WindowClientHeight(0),
                  platform::WindowTitle(0),
                  platform::IsControl(0),
                  page ? page->copy() : QImage()};
    }
    // Recording must not take the message over, so the close request is reported as not handled.
    return platform::NotHandled;
}

class PictureViewer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        platform::UseSystemPictureDecoder();
        platform::UseTiffDecoder();
        platform::UsePngDecoder();
    }
    // Runs before each test through the framework, and again from inside the loops before each
    // case, so that boxes, pending events and the recorded window of one case don't count for the
    // next.
    void SetUp() override {
        g_seen = {};
        torvtest::ClearRecordedBoxes();
        platform::ClearPendingEvents();
        previous_ = platform::CurrentWindowCallback();
        platform::SetWindowCallback(&RecordWindowOnClose);
    }
    void TearDown() override { platform::SetWindowCallback(previous_); }

    platform::WindowCallback previous_ = nullptr;
};

TEST_F(PictureViewer, WindowHasThePicturesSizeAndShowsIt) {
    const QImage detail = DetailPicture(300, 200, Alpha::None);
    // 15 x 11 is 165 pixels, so there can be no more than 165 colours, within the 256 a GIF
    // palette holds.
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
        SetUp();
        const std::string path = torvtest::TemporaryDirectory() + "/" + c.name;
        torvtest::WriteFile(path, c.bytes);
        // A value other than 0 is needed here, or the row check below would pass even if
        // ShowViewer left the cursor alone.
        Cursor.row = 7;  // what an earlier text page left

        // Queued before the call because ShowViewer does not return to the test: the request has
        // to be waiting when the viewer starts to handle messages.
        platform::PostMessage(0, platform::WM_CLOSE);
        // The end of the process arrives here as an exception, which lets the loop go on to the
        // next picture.
        EXPECT_THROW(ShowViewer(path), torvtest::ProcessEnded);

        // Stops the test at once, as the checks below would only compare the defaults of an empty
        // record.
        ASSERT_TRUE(g_seen.seen) << "no window reached its close request";
        EXPECT_EQ(Cursor.row, 0) << "a picture page has no rows";
        EXPECT_EQ(g_seen.x, 0);
        EXPECT_EQ(g_seen.y, 0);
        EXPECT_EQ(g_seen.width, c.picture.width());
        EXPECT_EQ(g_seen.height, c.picture.height());
        EXPECT_EQ(g_seen.title, AppTitle);
        EXPECT_TRUE(g_seen.imageView);
        EXPECT_TRUE(PixelsMatch(g_seen.page, c.picture, 0));
        EXPECT_TRUE(torvtest::RecordedBoxes().empty());
        EXPECT_FALSE(platform::IsImage(0)) << "the page is freed on the way out";
    }
}

// Covers four failures: a PNG cut in half, text under a picture's name, a PNG whose header claims
// 100000 x 100000 pixels over the data of a 30 x 20 picture, and a file that is not written at
// all.
TEST_F(PictureViewer, PictureThatCannotBeLoadedEndsWithAMessageAndNoWindow) {
    const std::string png = PngBytes(DetailPicture(30, 20, Alpha::None), {PNG_COLOR_TYPE_RGB, 8, false});
    const std::string folder = torvtest::TemporaryDirectory();
    torvtest::WriteFile(folder + "/cut.png", png.substr(0, png.size() / 2));
    torvtest::WriteFile(folder + "/text.jpg", "this is no picture");
    torvtest::WriteFile(folder + "/huge.png", WithPngSize(png, 100000, 100000));
    for (const std::string name : {"cut.png", "text.jpg", "huge.png", "missing.gif"}) {
        SCOPED_TRACE(name);
        SetUp();
        // No close request is queued here, so the run has to end by itself after the message.
        EXPECT_THROW(ShowViewer(folder + "/" + name), torvtest::ProcessEnded);
        // Comparing the whole list also fails on a second box, not just on a wrong text.
        EXPECT_EQ(torvtest::RecordedBoxes(), (std::vector<torvtest::RecordedBox>{{AppTitle, "Could not load image!"}}));
        EXPECT_FALSE(g_seen.seen);
        EXPECT_FALSE(platform::IsWindow(0));
    }
}

}  // namespace
