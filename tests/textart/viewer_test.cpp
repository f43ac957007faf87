// The stand-alone viewer in the offscreen toolkit: the window it opens for a page, the way out
// through the close request, and the message for a file that gives no page.
#include <string>

#include <gtest/gtest.h>

#include "platform/core/messages.h"
#include "platform/draw/images.h"
#include "platform/ui/controls.h"
#include "platform/ui/windows.h"
#include "shell/shared_state.h"
#include "test_support.h"
#include "text_art_fixture.h"
#include "textart/viewer.h"

namespace torvtest {
namespace {

// What window 0 looked like when its close request arrived.
struct SeenWindow {
    bool seen = false;
    // No window is expected at -1, so a position that was never recorded cannot pass for the
    // expected 0, 0.
    int x = -1, y = -1, width = 0, height = 0;
    std::string title;
    bool imageView = false;
    int imageWidth = 0;
};
SeenWindow g_seen;

// Looks at the window while it still exists: once ShowViewer has ended, window 0 is gone and could
// not be measured. Returning NotHandled for every message leaves the close request to the normal
// handling, which the viewer needs to end.
std::intptr_t RecordWindowOnClose(int window, unsigned message, std::uintptr_t, std::intptr_t) {
    if (window == 0 && message == platform::WM_CLOSE) {
        g_seen = {true,
                  platform::WindowX(0),
                  platform::WindowY(0),
                  platform::WindowClientWidth(0),
                  platform::WindowClientHeight(0),
                  platform::WindowTitle(0),
                  platform::IsControl(0),
                  platform::ImageWidth(0)};
    }
    return platform::NotHandled;
}

class ViewerTest : public TextArtTest {
protected:
    void SetUp() override {
        TextArtTest::SetUp();
        // The record is global, so a window seen by an earlier run would otherwise still count as
        // seen.
        g_seen = {};
        platform::ClearPendingEvents();
        previous_ = platform::CurrentWindowCallback();
        platform::SetWindowCallback(&RecordWindowOnClose);
    }
    void TearDown() override { platform::SetWindowCallback(previous_); }

    // Runs the viewer on a file as the user would close it: the close request is waiting when
    // the viewer's loop starts.
    void ViewAndClose(const std::string& path) {
        // Posted first because ShowViewer does not return: it leaves by the ProcessEnded
        // exception, and nothing after the call could close the window.
        platform::PostMessage(0, platform::WM_CLOSE);
        EXPECT_THROW(ShowViewer(path), ProcessEnded);
    }

    platform::WindowCallback previous_ = nullptr;
};

// Each CR moves the cursor down one row and takes the LF with it, so a file of 40 lines leaves the
// cursor at row 40.
std::string PageFile(int rows, const std::string& name) {
    std::string bytes;
    for (int row = 0; row < rows; ++row) bytes += "line\r\n";
    const std::string path = TemporaryDirectory() + "/" + name;
    WriteFile(path, bytes);
    return path;
}

TEST_F(ViewerTest, WindowIsSizedToTheRowsOfThePage) {
    struct Case {
        int rows;
        const char* name;
        int width;
        int height;
    };
    // The height is the row count times 16, with at least 25 rows: 10 rows still give 400 pixels,
    // 40 rows give 640.
    const Case cases[] = {
        {10, "short.ans", 720, 25 * 16},
        {25, "exact.ans", 720, 25 * 16},
        {40, "long.ans", 720, 40 * 16},
        {40, "long.nfo", 720, 40 * 16},
        {40, "long.DIZ", 720, 40 * 16},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Repeated for each case, since the framework runs it only once per test and the cursor,
        // pen and record carry over.
        SetUp();
        ViewAndClose(PageFile(test.rows, test.name));
        ASSERT_TRUE(g_seen.seen) << "the close request reached window 0";
        EXPECT_EQ(g_seen.width, test.width);
        EXPECT_EQ(g_seen.height, test.height);
        EXPECT_EQ(g_seen.x, 0);
        EXPECT_EQ(g_seen.y, 0);
        EXPECT_EQ(g_seen.title, AppTitle);
        EXPECT_TRUE(g_seen.imageView);
        EXPECT_EQ(g_seen.imageWidth, 720);
        EXPECT_TRUE(RecordedBoxes().empty());
        EXPECT_FALSE(platform::IsWindow(0)) << "the process ended through ExitProgram";
    }
}

TEST_F(ViewerTest, FallbackFontPageIsNarrowerAndShorter) {
    // Must follow SetUp, which installs the embedded font. Cells are then 12 high, so 40 rows give
    // 480 pixels.
    UseFallbackFont();
    ViewAndClose(PageFile(40, "long.ans"));
    ASSERT_TRUE(g_seen.seen);
    EXPECT_EQ(g_seen.width, 640);
    EXPECT_EQ(g_seen.height, 40 * 12);
}

TEST_F(ViewerTest, FileWithoutAPageEndsWithAMessageAndNoWindow) {
    for (const std::string name : {"missing.ans", "missing.png", "noextension"}) {
        SCOPED_TRACE(name);
        SetUp();
        EXPECT_THROW(ShowViewer(TemporaryDirectory() + "/" + name), ProcessEnded);
        // Comparing the whole list also proves that no second box was shown.
        EXPECT_EQ(RecordedBoxes(), (std::vector<RecordedBox>{{AppTitle, "Could not load image!"}}));
        EXPECT_FALSE(g_seen.seen);
        EXPECT_FALSE(platform::IsWindow(0));
    }
}

}  // namespace
}  // namespace torvtest
