// The built program started as a user would, on a private X server with a window manager: the
// viewer window shows the rendered page, and closing it ends the process with exit code 0.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <QImage>

#include <gtest/gtest.h>

#include "platform/draw/images.h"
#include "shell/shared_state.h"
#include "test_support.h"
#include "text_art_fixture.h"
#include "textart/page_renderer.h"
#include "textart/text_cursor.h"
#include "x_display.h"

namespace torvtest {
namespace {

// The first visible window with the program's title and the given client size.
WindowGeometry FindWindow(const XDisplay& display, int width, int height, int timeoutSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
        for (const WindowGeometry& found : VisibleWindowsTitled(display, "TORVView Vantle"))
            if (found.width == width && found.height == height) return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {};
}

class ViewerEndToEndTest : public TextArtTest {
protected:
    // One display for the suite, ended in the suite's tear-down (the test runner ends the process
    // without running static destructors).
    static void SetUpTestSuite() { display_ = new XDisplay; }
    static void TearDownTestSuite() {
        delete display_;
        display_ = nullptr;
    }

    void SetUp() override {
        TextArtTest::SetUp();
        ASSERT_FALSE(BuiltProgram().empty());
        ASSERT_TRUE(display_->ready) << display_->failure;
        home_ = PrivateHome();
    }

    pid_t StartViewer(const std::string& file) { return StartProgramOnDisplay(*display_, file, home_); }

    static XDisplay* display_;
    std::string home_;
};

XDisplay* ViewerEndToEndTest::display_ = nullptr;

TEST_F(ViewerEndToEndTest, WindowShowsThePageAndClosingItEndsTheProgram) {
    const std::string file = SourcePath("tests/fixtures/textart/fixture.ans");
    // The page as this build renders it; the window must show its first rows.
    ASSERT_NE(RenderPage(file), 0u);
    const int rows = Cursor.row > 25 ? Cursor.row : 25;
    const QImage page = platform::ImagePixels(PageImage)->copy(0, 0, 720, rows * 16).convertToFormat(QImage::Format_RGB32);

    const pid_t program = StartViewer(file);
    ASSERT_GT(program, 0);
    const WindowGeometry window = FindWindow(*display_, 720, rows * 16, 30);
    ASSERT_FALSE(window.id.empty()) << "no 720x" << rows * 16 << " viewer window appeared";

    // The frame's top left corner is the screen's.
    const auto [left, top] = FrameOffset(*display_, window.id);
    EXPECT_EQ(window.x - left, 0);
    EXPECT_EQ(window.y - top, 0);

    const std::string shot = home_ + "/shot.png";
    RunOnDisplay(*display_, "import -window " + window.id + " png:" + shot);
    QImage screen(QString::fromStdString(shot), "PNG");
    ASSERT_FALSE(screen.isNull());
    screen = screen.convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(screen.size(), page.size());
    long differing = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            differing += (screen.pixel(x, y) & 0xFFFFFF) != (page.pixel(x, y) & 0xFFFFFF);
    EXPECT_EQ(differing, 0) << "pixels of the window that differ from the page";

    EXPECT_TRUE(IsRunning(program)) << "the viewer waits for its window to be closed";
    ASSERT_TRUE(PressUntilEnded(*display_, window.id, "alt+F4", program));
    EXPECT_EQ(WaitForExit(program, 10), 0);
}

TEST_F(ViewerEndToEndTest, FileWithoutAPageShowsTheMessageAndEndsAfterOk) {
    const pid_t program = StartViewer(home_ + "/missing.ans");
    ASSERT_GT(program, 0);
    // The message box carries the program's title; Return presses its OK button.
    std::vector<WindowGeometry> boxes;
    for (int attempt = 0; attempt < 300 && boxes.empty(); ++attempt) {
        boxes = VisibleWindowsTitled(*display_, "TORVView Vantle");
        if (boxes.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(boxes.empty()) << "no message box appeared";
    PressUntilEnded(*display_, boxes.front().id, "Return", program);
    EXPECT_EQ(WaitForExit(program, 10), 0);
}

}  // namespace
}  // namespace torvtest
