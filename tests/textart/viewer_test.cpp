// The stand-alone viewer in the offscreen toolkit: the window it opens for a page, the way out
// through the close request, and the message for a file that gives no page.
#include <string>

#include <gtest/gtest.h>

#include "platform/core/messages.h"
#include "platform/ui/windows.h"
#include "shell/shared_state.h"
#include "test_support.h"
#include "text_art_fixture.h"
#include "textart/viewer.h"
#include "window_at_close.h"

namespace torvtest {
namespace {

class ViewerTest : public TextArtTest {
protected:
    void SetUp() override {
        TextArtTest::SetUp();
        platform::ClearPendingEvents();
        previous_ = RecordWindowAtClose();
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
    const WindowAtClose& seen_ = SeenAtClose();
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
    const Case cases[] = {
        {10, "short.ans", 720, 25 * 16},
        {25, "exact.ans", 720, 25 * 16},
        {40, "long.ans", 720, 40 * 16},
        {40, "long.nfo", 720, 40 * 16},
        {40, "long.DIZ", 720, 40 * 16},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        SetUp();
        ViewAndClose(PageFile(test.rows, test.name));
        ASSERT_TRUE(seen_.seen) << "the close request reached window 0";
        EXPECT_EQ(seen_.width, test.width);
        EXPECT_EQ(seen_.height, test.height);
        EXPECT_EQ(seen_.x, 0);
        EXPECT_EQ(seen_.y, 0);
        EXPECT_EQ(seen_.title, AppTitle);
        EXPECT_TRUE(seen_.imageView);
        EXPECT_EQ(seen_.imageWidth, 720);
        EXPECT_TRUE(RecordedBoxes().empty());
        EXPECT_FALSE(platform::IsWindow(0)) << "the process ended through ExitProgram";
    }
}

TEST_F(ViewerTest, FallbackFontPageIsNarrowerAndShorter) {
    UseFallbackFont();
    ViewAndClose(PageFile(40, "long.ans"));
    ASSERT_TRUE(seen_.seen);
    EXPECT_EQ(seen_.width, 640);
    EXPECT_EQ(seen_.height, 40 * 12);
}

TEST_F(ViewerTest, FileWithoutAPageEndsWithAMessageAndNoWindow) {
    for (const std::string name : {"missing.ans", "missing.png", "noextension"}) {
        SCOPED_TRACE(name);
        SetUp();
        EXPECT_THROW(ShowViewer(TemporaryDirectory() + "/" + name), ProcessEnded);
        EXPECT_EQ(RecordedBoxes(), (std::vector<RecordedBox>{{AppTitle, "Could not load image!"}}));
        EXPECT_FALSE(seen_.seen);
        EXPECT_FALSE(platform::IsWindow(0));
    }
}

}  // namespace
}  // namespace torvtest
