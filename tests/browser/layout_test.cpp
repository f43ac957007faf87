// The browser window's controls at start, and LayoutBrowser's arithmetic for every kind of content.
#include <string>

#include "browser/browser_state.h"
#include "browser/browser_window.h"
#include "browser_test_support.h"
#include "platform/ui/controls.h"
#include "platform/ui/windows.h"
#include "shell/shared_state.h"

namespace {

using namespace torvtest;

// Position and size in pixels. As an aggregate it takes brace lists in the checks below, and an
// empty list gives all zeros.
struct Rect {
    int x, y, width, height;
};

::testing::AssertionResult ControlAt(int n, Rect expected) {
    // All four numbers must match. The result carries both rectangles, so a failing EXPECT_TRUE
    // tells where the control is and not merely that it is wrong.
    const platform::ControlRect r = platform::ControlGeometry(n);
    if (r.x == expected.x && r.y == expected.y && r.width == expected.width && r.height == expected.height)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "control " << n << " at (" << r.x << ", " << r.y << ") " << r.width
                                         << " x " << r.height << ", expected (" << expected.x << ", " << expected.y
                                         << ") " << expected.width << " x " << expected.height;
}

TEST_F(BrowserTest, OpensWithEveryControlWhereItBelongs) {
    StartBrowser();
    EXPECT_EQ(platform::WindowTitle(Browser::Window), "TORVView Vantle");
    EXPECT_EQ(platform::WindowClientWidth(Browser::Window), 842);
    EXPECT_EQ(platform::WindowClientHeight(Browser::Window), 529);
    EXPECT_EQ(platform::WindowX(Browser::Window), 0);
    EXPECT_EQ(platform::WindowY(Browser::Window), 0);
    // These three follow the layout arithmetic for 640 x 480 content: the tree is 480 + 4 high,
    // the preview frame 640 + 3 by 480 + 10, the top frame 842 + 8 wide.
    EXPECT_TRUE(ControlAt(Browser::FolderTree, {0, 27, 200, 484}));
    EXPECT_TRUE(ControlAt(Browser::PreviewFrame, {200, 21, 643, 490}));
    EXPECT_TRUE(ControlAt(Browser::TopFrame, {-5, -10, 850, 37}));
    // Inside the tool bar, at the same numbers.
    EXPECT_TRUE(ControlAt(Browser::VolumeBar, {242, 2, 100, 20}));
    // Starts where the volume bar ends: 242 + 100 = 342.
    EXPECT_TRUE(ControlAt(Browser::PositionBar, {342, 2, 100, 20}));
    EXPECT_TRUE(ControlAt(Browser::ScopeBox, {121, 2, 122, 20}));
    EXPECT_FALSE(platform::IsControl(Browser::PreviewScrollBar));
    EXPECT_EQ(platform::StatusBarFieldWidth(Browser::StatusBar, 0), 842);
    EXPECT_EQ(platform::TrackBarPosition(Browser::PositionBar), 50);
    // The device starts at full volume: 65,535 >> 3.
    EXPECT_EQ(platform::TrackBarPosition(Browser::VolumeBar), 8191);
    for (int button : {Browser::PreviousButton, Browser::PlayButton, Browser::PauseButton, Browser::StopButton,
                       Browser::NextButton})
        EXPECT_FALSE(platform::ToolBarButtonDisabled(Browser::ToolBar, button)) << button;
}

// One call of LayoutBrowser and the window it must give. A width of 0 asks for the standard page,
// and the height then plays no part in the expected numbers.
struct LayoutCase {
    const char* name;
    int cellHeight;
    int width, height, withScrollBar;
    int clientWidth, clientHeight;
    Rect scrollBar;  // width 0: none
};

// The client area is the content plus 202 across and 49 down, plus 16 across for a scroll bar: 300
// x 200 with the bar gives 300 + 202 + 16 = 518 by 200 + 49 = 249. The bar stands at x = 202 +
// content width, here 502.
TEST_F(BrowserTest, LayoutFitsTheWindowToTheContent) {
    StartBrowser();
    const LayoutCase cases[] = {
        {"standard page, fallback font", 12, 0, 0, 0, 842, 529, {}},
        {"640 x 480, fallback font: the start geometry", 12, 640, 480, 0, 842, 529, {}},
        {"standard page, embedded font: 80 wider", 16, 0, 0, 0, 922, 529, {}},
        {"standard page with scroll bar", 16, 0, 0, 1, 938, 529, {922, 28, 16, 480}},
        {"picture with scroll bar: right of the picture", 16, 300, 200, 1, 518, 249, {502, 28, 16, 200}},
        {"picture without", 16, 300, 200, 0, 502, 249, {}},
        {"any value but 1 removes the bar", 16, 300, 200, 2, 502, 249, {}},
    };
    // The cases share one window, so their order counts: the picture without a bar comes right
    // after one with it, which checks that the old bar is taken away.
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Must be set before the layout, as the standard page's width depends on it: 640 at height
        // 12, 720 at 16.
        Cell.height = static_cast<std::int16_t>(c.cellHeight);
        // Text is put in first, or the check for an empty status bar below could pass without the
        // layout clearing anything.
        platform::SetStatusBarText(Browser::StatusBar, 0, "something playing");
        LayoutBrowser(c.width, c.height, static_cast<std::uint8_t>(c.withScrollBar));
        const int contentWidth = c.width ? c.width : PageWidth();
        const int contentHeight = c.width ? c.height : 480;
        // Taken from the expected bar and not from withScrollBar, so the case that passes 2
        // expects no allowance.
        const int allowance = c.scrollBar.width ? 16 : 0;
        EXPECT_EQ(BrowserState.ScrollAllowance, allowance);
        EXPECT_EQ(platform::WindowClientWidth(Browser::Window), c.clientWidth);
        EXPECT_EQ(platform::WindowClientHeight(Browser::Window), c.clientHeight);
        EXPECT_TRUE(ControlAt(Browser::FolderTree, {0, 27, 200, contentHeight + 4}));
        EXPECT_TRUE(ControlAt(Browser::PreviewFrame, {200, 21, contentWidth + 3, contentHeight + 10}));
        EXPECT_TRUE(ControlAt(Browser::TopFrame, {-5, -10, c.clientWidth + 8, 37}));
        if (c.scrollBar.width) {
            EXPECT_TRUE(ControlAt(Browser::PreviewScrollBar, c.scrollBar));
        } else {
            EXPECT_FALSE(platform::IsControl(Browser::PreviewScrollBar));
        }
        EXPECT_EQ(platform::StatusBarFieldWidth(Browser::StatusBar, 0), c.clientWidth);
        EXPECT_EQ(platform::StatusBarText(Browser::StatusBar, 0), "") << "every layout empties the status bar";
        // The window stays where it is.
        EXPECT_EQ(platform::WindowX(Browser::Window), 0);
        EXPECT_EQ(platform::WindowY(Browser::Window), 0);
    }
    // Cell is global and outlives this test, so the height is put back whatever the last case
    // used.
    Cell.height = 16;
}

}  // namespace
