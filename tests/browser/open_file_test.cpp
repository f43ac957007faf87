// Opening pictures and text pages from the tree: the layout they get, the scroll offset, the slice
// painted onto the window, and the status text of a module.
#include <filesystem>

#include <QImage>

#include "browser/browser_events.h"
#include "browser/browser_state.h"
#include "browser/open_file.h"
#include "browser_test_support.h"
#include "platform/core/messages.h"
#include "platform/draw/images.h"
#include "platform/ui/application.h"
#include "platform/ui/controls.h"
#include "platform/ui/windows.h"
#include "platform/ui/windows_testing.h"
#include "shell/shared_state.h"
#include "test_support.h"
#include "textart/page_renderer.h"
#include "textart/text_cursor.h"

namespace {

using namespace torvtest;

// Follows a file from its selection in the tree to pixels on the window. The first two tests call
// the status text and scroll offset functions directly; the rest write files into the test folder,
// start the browser, open a file, and read back the layout, the message boxes and the painted
// surface. The page or picture lives in PageImage, its height in rows in Cursor.row, and
// BrowserState says whether and how it is shown. The offset is computed from Cursor.row and
// Cell.height, so whatever was opened or set last decides what a scroll position means.
TEST(PlayingText, NamesTheModuleAndItsLengthInMinutesAndSeconds) {
    struct Case {
        const char* title;
        std::int64_t seconds;  // -1: the length query failed
        const char* expected;
    };
    const Case cases[] = {
        {"Tune", 185, "Playing: Tune - Length: 3:5"},
        {"Tune", 59, "Playing: Tune - Length: 0:59"},
        {"Tune", 60, "Playing: Tune - Length: 1:0"},
        {"Tune", 0, "Playing: Tune - Length: 0:0"},
        {"Tune", -1, "Playing: Tune - Length: 0:0"},
        {"", 161, "Playing: song.mod - Length: 2:41"},
    };
    for (const Case& c : cases) {
        // The lengths are one byte short of the next second, to show that the division truncates:
        // 185 seconds become 32,810,399 bytes and must still read 3:5. A failed query is passed on
        // as -1 itself and must read 0:0.
        const std::int64_t bytes = c.seconds < 0 ? -1 : c.seconds * 176400 + 176399;  // part seconds drop
        // Seconds carry no leading zero, so 185 gives 3:5 and not 3:05. Only the last case shows
        // the path in use: its file name, without the folders, stands where the others have a
        // title.
        EXPECT_EQ(PlayingText(c.title, "/music/mods/song.mod", bytes), c.expected);
    }
}

TEST(PreviewOffset, ScrollsThePageBeyondTheStandardAreaBySinglePrecisionFractions) {
    struct Case {
        int rows, cellHeight, position;
        std::int32_t expected;
    };
    // Expected values are (rows x cell height - 480) x position / 100, rounded to the nearest
    // whole pixel and not cut off: 237.6 becomes 238 while 77.12 becomes 77.
    const Case cases[] = {
        {100, 16, 50, 560},   // (1600 - 480) x 0.5
        {26, 16, 100, -64},   // a page shorter than the area: painted lower, black above
        {62, 16, 100, 512},   // a 1,000-pixel picture: row = 1000 / 16
        {100, 16, 0, 0},
        {100, 12, 33, 238},   // 720 x 0.33f = 237.6
        {512, 16, 1, 77},     // 7712 x 0.01f = 77.12
        {512, 16, 99, 7635},  // 7712 x 0.99f = 7634.88
    };
    // Cell is shared with the tests that render pages, so its height is put back at the end. The
    // loop uses EXPECT and not ASSERT, because an ASSERT would return before the height is
    // restored.
    const std::int16_t height = Cell.height;
    for (const Case& c : cases) {
        Cursor.row = static_cast<std::int16_t>(c.rows);
        Cell.height = static_cast<std::int16_t>(c.cellHeight);
        EXPECT_EQ(PreviewOffset(c.position), c.expected) << c.rows << " rows of " << c.cellHeight << " at " << c.position;
    }
    Cell.height = height;
}

// The row count decides, not the pixel height. The preview starts at x = 202 and a page is 720
// pixels wide, which gives 922; the scroll bar adds its 16 for 938.
TEST_F(BrowserTest, TextPagesOfMoreThan25RowsGetTheScrollBar) {
    WriteInFolder("r25.asc", TextPageRows(25));
    WriteInFolder("r26.asc", TextPageRows(26));
    StartBrowser();
    Open(FolderPath("r25.asc"));
    EXPECT_EQ(BrowserState.PreviewShown, 1);
    EXPECT_EQ(BrowserState.PreviewImage, platform::ImageId(PageImage));
    EXPECT_EQ(BrowserState.ScrollAllowance, 0);
    EXPECT_EQ(platform::WindowClientWidth(Browser::Window), 922);
    Open(FolderPath("r26.asc"));
    EXPECT_EQ(BrowserState.ScrollAllowance, 16) << "even though 26 rows of 16 pixels fit into 480";
    EXPECT_TRUE(platform::IsControl(Browser::PreviewScrollBar));
    EXPECT_EQ(platform::WindowClientWidth(Browser::Window), 938);
    EXPECT_TRUE(RecordedBoxes().empty());
}

// The two pictures differ by a single row, on either side of the limit. A picture that fits gets a
// window 49 pixels taller than itself, so screen - 49 rows fill the screen exactly; one row more
// brings the bar, and widens 202 + 40 = 242 to 258.
TEST_F(BrowserTest, PicturesTallerThanTheScreenAllowsScrollLikeAPage) {
    const int screen = platform::ScreenHeight();
    // The picture heights below are derived from the screen's, so a tiny screen would leave
    // nothing sensible to build.
    ASSERT_GT(screen, 200);
    WriteInFolder("fits.bmp", RowColouredPicture(40, screen - 49));
    WriteInFolder("taller.bmp", RowColouredPicture(40, screen - 48));
    StartBrowser();
    Open(FolderPath("fits.bmp"));
    EXPECT_EQ(BrowserState.ScrollAllowance, 0);
    EXPECT_EQ(platform::WindowClientWidth(Browser::Window), 242);
    EXPECT_EQ(platform::WindowClientHeight(Browser::Window), screen);
    Open(FolderPath("taller.bmp"));
    EXPECT_EQ(BrowserState.ScrollAllowance, 16);
    EXPECT_EQ(platform::WindowClientWidth(Browser::Window), 258);
    EXPECT_EQ(platform::WindowClientHeight(Browser::Window), screen - 46);
    // A picture leaves its height in Cursor.row as whole rows of 16 pixels, the remainder dropped,
    // so that the offset is computed as for a page.
    EXPECT_EQ(Cursor.row, (screen - 48) / 16);
}

// The picture row a pixel of the window's surface shows (pictures from RowColouredPicture), or -1
// for black.
int SurfaceRow(int x, int y) {
    const QRgb pixel = platform::WindowSurfacePixels(Browser::Window)->pixel(x, y);
    // The mask ignores alpha. Picture row 0 has no red or green, so only a blue part in the
    // picture's colours can tell it from black.
    if ((pixel & 0xffffff) == 0) return -1;
    // Red holds the low byte of the row and green the high one: row 999 is red 231 and green 3.
    // Two bytes reach 65,535, enough for the 40,000-row picture below.
    return qRed(pixel) | (qGreen(pixel) << 8);
}

TEST_F(BrowserTest, ScrollingATallPictureShowsItsLastRowsOverBlack) {
    WriteInFolder("tall.bmp", RowColouredPicture(50, 1000));
    StartBrowser();
    Open(FolderPath("tall.bmp"));
    ASSERT_EQ(BrowserState.ScrollAllowance, 16);
    ASSERT_EQ(Cursor.row, 62);
    EXPECT_EQ(SurfaceRow(202, 29), 0);
    EXPECT_EQ(SurfaceRow(251, 29 + 100), 100);

    // The bar's change reaches the callback, which paints the slice again: (62 x 16 - 480) = 512 rows on.
    platform::SetScrollBarPosition(Browser::PreviewScrollBar, 100);
    // The slice must be taller than 488 rows for the last check: from offset 512 the picture has
    // only rows 512 to 999 left to show.
    const int slice = platform::WindowClientHeight(Browser::Window) - 48;
    EXPECT_EQ(SurfaceRow(202, 29), 512);
    EXPECT_EQ(SurfaceRow(202, 29 + 487), 999) << "the picture's last row";
    EXPECT_EQ(SurfaceRow(202, 29 + 488), -1) << "black below the picture";
    EXPECT_EQ(SurfaceRow(202, 29 + slice - 1), -1);

    platform::SetScrollBarPosition(Browser::PreviewScrollBar, 50);
    // Halfway along is 512 x 0.5 = 256 rows.
    EXPECT_EQ(SurfaceRow(230, 29), 256);
}

TEST_F(BrowserTest, APictureTallerThan32767RowsScrollsToItsEndWithoutWrapping) {
    // 2,500 rows of 16 pixels: (40,000 - 480) rows to scroll through, beyond a 16-bit offset from
    // position 83 on.
    WriteInFolder("very tall.bmp", RowColouredPicture(640, 40000));
    StartBrowser();
    Open(FolderPath("very tall.bmp"));
    ASSERT_EQ(BrowserState.ScrollAllowance, 16);
    ASSERT_EQ(Cursor.row, 2500);
    const int slice = platform::WindowClientHeight(Browser::Window) - 48;
    ASSERT_EQ(slice, platform::ScreenHeight() - 94) << "the layout caps the preview to the screen";
    // Each first row is 39,520 x position / 100, rounded. Position 82 gives 32,406, still within a
    // signed 16-bit number; 83 gives 32,802, just beyond 32,767, where a narrower offset would
    // turn negative.
    const struct {
        int position;
        int firstRow;  // the picture row at the top of the preview
    } cases[] = {{0, 0}, {50, 19760}, {82, 32406}, {83, 32802}, {100, 39520}};
    for (const auto& c : cases) {
        SCOPED_TRACE("scroll bar at " + std::to_string(c.position));
        platform::SetScrollBarPosition(Browser::PreviewScrollBar, c.position);
        // Both edges of the slice, its middle and its last row: the picture's rows, black past its end.
        for (const int x : {202, 202 + 320, 202 + 639}) {
            for (const int y : {0, slice / 2, slice - 1}) {
                // At position 100 the slice starts at row 39,520, so the picture ends after 480
                // rows and a point further down must be black.
                const int row = c.firstRow + y;
                EXPECT_EQ(SurfaceRow(x, 29 + y), row < 40000 ? row : -1) << "at (" << x << ", " << 29 + y << ")";
            }
        }
        // Moving the window paints the same slice again.
        platform::ClearWindowSurface(Browser::Window);
        // The surface has just been cleared, so the row read next can come only from this
        // message's repaint, at the offset the scroll bar still stands for.
        platform::DispatchMessage(Browser::Window, platform::WM_MOVE);
        EXPECT_EQ(SurfaceRow(202, 29), c.firstRow) << "after a move";
    }
    // Relies on the last case having left the bar at 100: 39,520 + 479 = 39,999.
    EXPECT_EQ(SurfaceRow(202, 29 + 479), 39999) << "the picture's last row";
}

TEST_F(BrowserTest, ThePreviewOfAPageIsTheRenderedPagePixelForPixel) {
    std::string page = "\x1b[1;33mTORV \x1b[0;36mview\r\n";
    // With the heading this makes 41 rows, more than 25, so the page is shown with a scroll bar at
    // its top position and the comparison starts at row 0 of the rendered page.
    for (int i = 0; i < 40; ++i) page += "\x1b[3" + std::to_string(i % 8) + "mline " + std::to_string(i) + "\r\n";
    WriteInFolder("colours.ans", page);
    StartBrowser();
    Open(FolderPath("colours.ans"));
    const QImage rendered = platform::ImagePixels(PageImage)->copy();
    const QImage* surface = platform::WindowSurfacePixels(Browser::Window);
    const int height = platform::WindowClientHeight(Browser::Window) - 48;
    // Alpha is forced to opaque on both sides, so only colours count. ASSERT stops at the first
    // wrong pixel instead of reporting hundreds of thousands.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < 720; ++x)
            ASSERT_EQ(surface->pixel(202 + x, 29 + y) | 0xff000000u, rendered.pixel(x, y) | 0xff000000u) << x << ", " << y;
}

TEST_F(BrowserTest, AFolderOpensNothingAndAFileThatIsNoPictureSaysSo) {
    std::filesystem::create_directory(FolderPath("sub"));
    WriteInFolder("broken.png", "this is no picture");
    WriteInFolder("good.bmp", RowColouredPicture(30, 30));
    StartBrowser();
    ASSERT_TRUE(Select(FolderPath("sub")));
    // Opening a folder leaves the standard layout, 202 + 640 = 842 pixels wide, and shows no
    // message.
    OpenSelectedFile();
    EXPECT_EQ(BrowserState.PreviewShown, 0);
    EXPECT_EQ(platform::WindowClientWidth(Browser::Window), 842);
    EXPECT_TRUE(RecordedBoxes().empty());

    // A good picture goes first so that the failed load has something to replace: the old image
    // must be freed and PreviewImage set to 0 with it, or the next repaint would use a freed
    // image.
    Open(FolderPath("good.bmp"));
    ASSERT_EQ(BrowserState.PreviewShown, 1);
    Open(FolderPath("broken.png"));
    EXPECT_EQ(RecordedBoxes(), (std::vector<RecordedBox>{{"Error", "Could not load image"}}));
    EXPECT_EQ(BrowserState.PreviewImage, 0u);
    EXPECT_FALSE(platform::IsImage(PageImage)) << "the previous picture was freed";
    // Painting with nothing to paint leaves the window alone.
    platform::DispatchMessage(Browser::Window, platform::WM_MOVE);
}

TEST_F(BrowserTest, DoubleClickOnTheScopeBoxLeavesThePictureForTheStandardArea) {
    WriteInFolder("small.bmp", RowColouredPicture(100, 60));
    StartBrowser();
    Open(FolderPath("small.bmp"));
    ASSERT_EQ(platform::WindowClientWidth(Browser::Window), 302);
    // Puts a text there so that its clearing can be seen.
    platform::SetStatusBarText(Browser::StatusBar, 0, "text");
    // In a WM_COMMAND the low word, 0xE, names the control and the high word, 1, the notification.
    // Returning to the standard area only clears PreviewShown and the layout; the image stays
    // allocated.
    EXPECT_EQ(platform::DispatchMessage(Browser::Window, platform::WM_COMMAND, 0x1000E, 0), 0);
    EXPECT_EQ(BrowserState.PreviewShown, 0);
    EXPECT_TRUE(platform::IsImage(PageImage)) << "kept, no longer drawn";
    EXPECT_EQ(platform::WindowClientWidth(Browser::Window), 842);
    // The standard 480 rows plus the 49 pixels around them.
    EXPECT_EQ(platform::WindowClientHeight(Browser::Window), 529);
    EXPECT_EQ(platform::StatusBarText(Browser::StatusBar, 0), "");
    // A second double click changes nothing, and is still handled.
    EXPECT_EQ(platform::DispatchMessage(Browser::Window, platform::WM_COMMAND, 0x1000E, 0), 0);
    EXPECT_EQ(platform::WindowClientWidth(Browser::Window), 842);
}

}  // namespace
