// The browser as a user meets it: the built program started without a file in a folder of text pages,
// a picture and modules, on a private X server with a window manager and a private sound server
// whose null sink is recorded. The folder tree is walked with the keyboard and the mouse; previews
// are compared pixel for pixel with the pages rendered here; the modules are heard on the sink.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <QImage>

#include "browser/browser_events.h"
#include "browser/open_file.h"
#include "browser_on_display.h"
#include "modplay/module_library.h"
#include "module_writer.h"
#include "picture_fixtures.h"
#include "player_test_support.h"
#include "rendered_pages.h"
#include "sound_recorder.h"
#include "sound_server.h"
#include "test_support.h"
#include "textart/colors.h"
#include "textart/text_cursor.h"

namespace torvtest {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int ScopeX = 121, ScopeY = 2, ScopeWidth = 122, ScopeHeight = 22;
constexpr int LargeScopeX = 201, LargeScopeY = 29;

// A text page of `rows` lines (each ended, so the cursor's row counts them), each coloured and numbered so that no two rows look alike.
std::string TextPage(int rows) {
    std::string page;
    for (int row = 1; row <= rows; ++row) {
        page += "\x1b[" + std::to_string(31 + row % 7) + "m" + std::string(static_cast<std::size_t>(row % 50), '#') +
                "\x1b[0m row " + std::to_string(row) + " \xb0\xb1\xb2\xdb\r\n";
    }
    return page;
}

using BrowserEndToEndTest = BrowserPagesTest;

TEST_F(BrowserEndToEndTest, PreviewsPagesAndPicturesPlaysModulesFollowsItsButtonsAndEndsWithExitCodeZero) {
    // Listed in this order: folders first, then files by name. readme.doc matches no pattern.
    std::filesystem::create_directory(folder_ + "/sub");
    WriteFile(folder_ + "/sub/inside.ans", TextPage(3));
    WriteFile(folder_ + "/a10.ans", TextPage(10));
    WriteFile(folder_ + "/b26.ans", TextPage(26));
    WriteFile(folder_ + "/c100.ans", TextPage(100));
    const QImage picture = picturetest::BlockPicture(300, 200).convertToFormat(QImage::Format_RGB32);
    ASSERT_TRUE(picture.save(QString::fromStdString(folder_ + "/d_picture.png"), "PNG"));
    std::filesystem::copy_file(WriteMelodyModule("e_untitled.mod", ""), folder_ + "/e_untitled.mod");
    WriteFile(folder_ + "/f_corrupt.mod", std::string(4000, '\x33'));
    WriteFile(folder_ + "/readme.doc", "not listed");
    WriteFile(folder_ + "/x.XM", WriteXm(DemoSong("Upper Case")));

    const RenderedPage page10 = Render(folder_ + "/a10.ans");
    const RenderedPage page26 = Render(folder_ + "/b26.ans");
    const RenderedPage page100 = Render(folder_ + "/c100.ans");
    ASSERT_EQ(page10.rows, 10);
    ASSERT_EQ(page26.rows, 26);
    ASSERT_EQ(page100.rows, 100);
    ASSERT_EQ(page10.pixels.width(), 720);

    // The status text the untitled module must bring: its file name stands for the title.
    ASSERT_TRUE(StartEngine(folder_ + "/e_untitled.mod"));
    ModuleLibrary::MusicFree(ModuleLibraryNumber);
    ASSERT_NE(ModuleLibrary::MusicLoad(ModuleLibraryNumber, 0, (folder_ + "/e_untitled.mod").c_str(), 0, 0,
                                       LoopModule | ComputePlayLength), 0);
    const std::string playing = PlayingText(ModuleLibrary::MusicGetName(ModuleLibraryNumber), folder_ + "/e_untitled.mod",
                                            ModuleLibrary::MusicGetLength(ModuleLibraryNumber, 1));
    EXPECT_EQ(playing, "Playing: e_untitled.mod - Length: 0:7");
    ModuleLibrary::Free(ModuleLibraryNumber);

    SoundRecorder recorder(PrivateSoundServer(), NullSinkMonitor);
    ASSERT_TRUE(recorder.Recording()) << recorder.failure;
    const pid_t program = StartBrowser();
    ASSERT_GT(program, 0);
    WindowGeometry window = WaitForBrowser(*display_, GenerousDeadline.count(), 842, 529);
    ASSERT_FALSE(window.id.empty()) << "no 842 x 529 browser window appeared";
    const auto [frameLeft, frameTop] = FrameOffset(*display_, window.id);
    EXPECT_EQ(window.x - frameLeft, 0);
    EXPECT_EQ(window.y - frameTop, 0);
    // Once the tree shows its selection, the window is drawn: its status bar is empty.
    TreeSelection selection = SelectionShown(window);
    const long emptyStatusInk = StatusInk(Screenshot(*display_, window, Shot("start")));

    // The start folder is selected: its first entry is the sub-folder, which opens nothing (seen
    // once the selection has gone on to the next entry: the browser handles its events in turn).
    selection = SelectionAfter(window, "Down Return", selection);
    selection = SelectionAfter(window, "Down", selection);
    EXPECT_FALSE(WaitForBrowser(*display_, 0, 842, 529).id.empty()) << "opening a folder changed the window";

    // A real double click on the 10-row page, the entry now selected below the sub-folder.
    ASSERT_GT(selection.row, 0) << "no selection band in the folder tree";
    ClickAt(*display_, window, 120, selection.row, 2);
    window = WaitForBrowser(*display_, GenerousDeadline.count(), 922, 529);
    ASSERT_FALSE(window.id.empty()) << "the 10-row page did not give the standard page's 922 x 529";
    const auto shows = [](const RenderedPage& page, int offset = 0) {
        return [&page, offset](const QImage& shot) { return PreviewDifferences(shot, page.pixels, offset, 480) == 0; };
    };
    EXPECT_EQ(PreviewDifferences(ShotWhen(window, "page10", shows(page10)), page10.pixels, 0, 480), 0);

    // Return opens the 26-row page as a double click does; it needs the scroll bar.
    PressKeys(*display_, window, "Down Return");
    window = WaitForBrowser(*display_, GenerousDeadline.count(), 938, 529);
    ASSERT_FALSE(window.id.empty()) << "the 26-row page did not add the scroll bar";
    EXPECT_EQ(PreviewDifferences(ShotWhen(window, "page26", shows(page26)), page26.pixels, 0, 480), 0);

    // The 100-row page, then the scroll bar's down arrow five times: the slice moves by
    // PreviewOffset(5).
    PressKeys(*display_, window, "Down Return");
    EXPECT_EQ(PreviewDifferences(ShotWhen(window, "page100", shows(page100)), page100.pixels, 0, 480), 0);
    for (int click = 0; click < 5; ++click) ClickAt(*display_, window, 930, 28 + 480 - 6);
    Cursor.row = 100;
    const int offset = PreviewOffset(5);
    EXPECT_EQ(offset, 56);
    EXPECT_EQ(PreviewDifferences(ShotWhen(window, "page100-scrolled", shows(page100, offset)), page100.pixels, offset, 480), 0)
        << "the preview did not move by PreviewOffset(5)";

    // The untitled module (past the picture) plays over the page and names itself in the status bar.
    const auto moduleOpened = Clock::now();
    PressKeys(*display_, window, "Down Down Return");
    ASSERT_TRUE(WaitForLoudSound(recorder, moduleOpened)) << "the module was not heard";
    const QImage withModule =
        ShotWhen(window, "module", [&](const QImage& shot) { return StatusInk(shot) > emptyStatusInk + 100; });
    EXPECT_GT(StatusInk(withModule), emptyStatusInk + 100) << "the status bar shows no text while the module plays";
    EXPECT_EQ(PreviewDifferences(withModule, page100.pixels, offset, 480), 0) << "the page gave way to the module";

    // The picture while the module plays: the picture stays, the small scope moves in the tool bar.
    PressKeys(*display_, window, "Up Return");
    window = WaitForBrowser(*display_, GenerousDeadline.count(), 300 + 202, 200 + 49);
    ASSERT_FALSE(window.id.empty()) << "the window did not take the picture's size";
    const QImage pictureShot = ShotWhen(window, "picture", [&](const QImage& shot) {
        return PreviewDifferences(shot, picture, 0, 200) == 0 && StatusInk(shot) > emptyStatusInk + 100;
    });
    const QImage pictureLater = ShotWhen(window, "picture-later", [&](const QImage& shot) {
        return DifferingPixels(pictureShot, shot, ScopeX, ScopeY, ScopeWidth, ScopeHeight) > 20;
    });
    EXPECT_EQ(PreviewDifferences(pictureShot, picture, 0, 200), 0);
    EXPECT_EQ(PreviewDifferences(pictureLater, picture, 0, 200), 0) << "the picture did not stay";
    EXPECT_GT(DifferingPixels(pictureShot, pictureLater, ScopeX, ScopeY, ScopeWidth, ScopeHeight), 20)
        << "the small scope does not draw in the tool bar";
    EXPECT_GT(StatusInk(pictureShot), emptyStatusInk + 100) << "the status text went with the picture's layout";
    const std::vector<int> buttons = ToolBarButtonCentres(pictureShot, ScopeX - 2);
    ASSERT_EQ(buttons.size(), 5u) << "Previous, Play, Pause, Stop and Next on the tool bar";
    const int play = buttons[1], pause = buttons[2], stop = buttons[3], next = buttons[4], buttonRow = 12;

    // A double click on the scope box: the standard size, the large scope over the preview.
    ClickAt(*display_, window, ScopeX + ScopeWidth / 2, ScopeY + 10, 2);
    window = WaitForBrowser(*display_, GenerousDeadline.count(), 842, 529);
    ASSERT_FALSE(window.id.empty()) << "the scope box's double click did not give the standard size";
    // Once the picture has gone from the preview area, the scope draws there.
    const QImage large =
        ShotWhen(window, "large", [&](const QImage& shot) { return PreviewDifferences(shot, picture, 0, 200) > 0; });
    const QImage largeLater = ShotWhen(window, "large-later", [&](const QImage& shot) {
        return DifferingPixels(large, shot, LargeScopeX, LargeScopeY, 640, 480) > 200;
    });
    EXPECT_GT(DifferingPixels(large, largeLater, LargeScopeX, LargeScopeY, 640, 480), 200)
        << "the large scope does not draw over the preview area";

    // Pause silences it, Play brings it back.
    auto pressed = Clock::now();
    ClickAt(*display_, window, pause, buttonRow);
    EXPECT_TRUE(SilentAfter(recorder, pressed)) << "after Pause";
    pressed = Clock::now();
    ClickAt(*display_, window, play, buttonRow);
    EXPECT_TRUE(WaitForLoudSound(recorder, pressed)) << "Play did not bring the paused module back";

    // Stop silences it and empties the status bar.
    pressed = Clock::now();
    ClickAt(*display_, window, stop, buttonRow);
    EXPECT_TRUE(SilentAfter(recorder, pressed)) << "after Stop";
    EXPECT_LE(StatusInk(ShotWhen(window, "stopped",
                                 [&](const QImage& shot) { return StatusInk(shot) <= emptyStatusInk + 20; })),
              emptyStatusInk + 20)
        << "the status bar kept its text after Stop";

    // With the module selected again, Play opens it.
    PressKeys(*display_, window, "Down");
    pressed = Clock::now();
    ClickAt(*display_, window, play, buttonRow);
    EXPECT_TRUE(WaitForLoudSound(recorder, pressed)) << "Play did not open the selected module";

    // Next: the corrupt module says so, and the browser goes on.
    ClickAt(*display_, window, next, buttonRow);
    EXPECT_EQ(AnswerBox(*display_, "BassMOD Error"), "Error loading: Unsupported Format");
    EXPECT_TRUE(VisibleWindowsTitled(*display_, "BassMOD Error").empty()) << "OK did not close the box";
    ASSERT_TRUE(IsRunning(program)) << "the browser ended on the corrupt module";

    // Next again: x.XM, listed whatever the case of its extension, plays.
    pressed = Clock::now();
    ClickAt(*display_, window, next, buttonRow);
    EXPECT_TRUE(WaitForLoudSound(recorder, pressed)) << "x.XM was not heard";

    // Closing while a module plays.
    EXPECT_TRUE(IsRunning(program));
    ASSERT_TRUE(PressKeysAndWaitForEnd(*display_, window.id, "alt+F4", program));
    EXPECT_EQ(WaitForExit(program, 10), 0);
}

TEST_F(BrowserEndToEndTest, PreviousOnTheToolBarOpensThePageBefore) {
    // Pages of 10 and 26 rows: the second needs the scroll bar, so the window's width tells them
    // apart, and the preview shows which one is open.
    WriteFile(folder_ + "/a10.ans", TextPage(10));
    WriteFile(folder_ + "/b26.ans", TextPage(26));
    const RenderedPage page10 = Render(folder_ + "/a10.ans");
    const RenderedPage page26 = Render(folder_ + "/b26.ans");
    ASSERT_EQ(page10.rows, 10);
    ASSERT_EQ(page26.rows, 26);

    const pid_t program = StartBrowser();
    ASSERT_GT(program, 0);
    WindowGeometry window = WaitForBrowser(*display_, GenerousDeadline.count(), 842, 529);
    ASSERT_FALSE(window.id.empty()) << "no 842 x 529 browser window appeared";
    const std::vector<int> buttons = ToolBarButtons(window);
    ASSERT_EQ(buttons.size(), 5u) << "Previous, Play, Pause, Stop and Next on the tool bar";

    // The start folder is selected; two entries down is the 26-row page.
    PressKeys(*display_, window, "Down Down Return");
    window = WaitForBrowser(*display_, GenerousDeadline.count(), 938, 529);
    ASSERT_FALSE(window.id.empty()) << "the 26-row page did not open with its scroll bar";
    const QImage before = ShotWhen(window, "page26", [&](const QImage& shot) {
        return PreviewDifferences(shot, page26.pixels, 0, 480) == 0 && SelectedTreeRow(shot) > 0;
    });
    EXPECT_EQ(PreviewDifferences(before, page26.pixels, 0, 480), 0);
    const int rowBefore = SelectedTreeRow(before);
    ASSERT_GT(rowBefore, 0) << "no selection band in the folder tree";

    ClickAt(*display_, window, buttons[0], 12);
    window = WaitForBrowser(*display_, GenerousDeadline.count(), 922, 529);
    ASSERT_FALSE(window.id.empty()) << "Previous did not open the 10-row page, which needs no scroll bar";
    const QImage after = ShotWhen(window, "page10", [&](const QImage& shot) {
        const int row = SelectedTreeRow(shot);
        return PreviewDifferences(shot, page10.pixels, 0, 480) == 0 && row > 0 && row < rowBefore;
    });
    EXPECT_EQ(PreviewDifferences(after, page10.pixels, 0, 480), 0) << "the preview is not the 10-row page";
    const int rowAfter = SelectedTreeRow(after);
    EXPECT_GT(rowAfter, 0);
    EXPECT_LT(rowAfter, rowBefore) << "the tree's selection did not move up";

    ASSERT_TRUE(PressKeysAndWaitForEnd(*display_, window.id, "alt+F4", program));
    EXPECT_EQ(WaitForExit(program, 10), 0);
}

}  // namespace
}  // namespace torvtest
