// The built program started as a user would, on a private X server with a window manager: the
// viewer window shows the rendered page, and closing it ends the process with exit code 0.
#include <string>

#include <QImage>

#include <gtest/gtest.h>

#include "on_display_test.h"
#include "polling.h"
#include "platform/draw/images.h"
#include "screenshots.h"
#include "shell/shared_state.h"
#include "test_support.h"
#include "text_art_fixture.h"
#include "textart/page_renderer.h"
#include "textart/text_cursor.h"

namespace torvtest {
namespace {

class ViewerEndToEndTest : public OnDisplay<TextArtTest> {
protected:
    pid_t StartViewer(const std::string& file) const { return StartProgram({.arguments = {file}}); }
};

TEST_F(ViewerEndToEndTest, WindowShowsThePageAndClosingItEndsTheProgram) {
    const std::string file = SourcePath("tests/fixtures/textart/fixture.ans");
    // The page as this build renders it; the window must show its first rows.
    ASSERT_NE(RenderPage(file), 0u);
    const int rows = Cursor.row > 25 ? Cursor.row : 25;
    const QImage page = platform::ImagePixels(PageImage)->copy(0, 0, 720, rows * 16).convertToFormat(QImage::Format_RGB32);

    const pid_t program = StartViewer(file);
    ASSERT_GT(program, 0);
    const auto pageSized = [&](const WindowGeometry& found) { return found.width == 720 && found.height == rows * 16; };
    const WindowGeometry window = WaitForWindowTitled(*display_, "TORVView Vantle", GenerousDeadline.count(), pageSized);
    ASSERT_FALSE(window.id.empty()) << "no 720x" << rows * 16 << " viewer window appeared";

    // The frame's top left corner is the screen's.
    const auto [left, top] = FrameOffset(*display_, window.id);
    EXPECT_EQ(window.x - left, 0);
    EXPECT_EQ(window.y - top, 0);

    // Once drawn: a window is mapped before its first paint.
    const QImage screen = ScreenshotWhen(*display_, window, home_ + "/shot.png", [&](const QImage& shot) {
        return shot.size() == page.size() && DifferingPixels(shot, page, 0, 0, page.width(), page.height()) == 0;
    });
    ASSERT_FALSE(screen.isNull());
    ASSERT_EQ(screen.size(), page.size());
    EXPECT_EQ(DifferingPixels(screen, page, 0, 0, page.width(), page.height()), 0)
        << "pixels of the window that differ from the page";

    EXPECT_TRUE(IsRunning(program)) << "the viewer waits for its window to be closed";
    ASSERT_TRUE(PressKeysAndWaitForEnd(*display_, window.id, "alt+F4", program));
    EXPECT_EQ(WaitForExit(program, 10), 0);
}

TEST_F(ViewerEndToEndTest, FileWithoutAPageShowsTheMessageAndEndsAfterOk) {
    const pid_t program = StartViewer(home_ + "/missing.ans");
    ASSERT_GT(program, 0);
    // The message box carries the program's title; Return presses its OK button.
    const WindowGeometry box = WaitForWindowTitled(*display_, "TORVView Vantle", GenerousDeadline.count());
    ASSERT_FALSE(box.id.empty()) << "no message box appeared";
    EXPECT_TRUE(PressKeysAndWaitForEnd(*display_, box.id, "Return", program));
    EXPECT_EQ(WaitForExit(program, 10), 0);
}

}  // namespace
}  // namespace torvtest
