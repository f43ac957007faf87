// Packs in the browser as a user meets them: the built program on a private X server with a window
// manager, started in a folder that holds a zip made here from the samples. The pack is a folder in
// the tree, expanded with the keyboard, a folder inside it with a double click; a page and a picture
// from inside it are compared pixel for pixel with the same files on disk; Previous and Next walk
// the pack; a name stored in code page 437 is drawn as the same name on disk is. A module and a clip
// from inside it are heard on the null sink and take the window and status bar the same files on
// disk take.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <QImage>

#include "browser_on_display.h"
#include "pack_fixtures.h"
#include "rendered_pages.h"
#include "sound_recorder.h"
#include "sound_server.h"
#include "test_support.h"
#include "textart/text_cursor.h"

namespace torvtest {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The status bar as drawn, without its right end (the size grip).
QImage StatusBar(const QImage& shot) { return shot.copy(0, shot.height() - 16, shot.width() - 40, 16); }

class BrowserPackTest : public BrowserPagesTest {
protected:
    // The browser's window as it starts, and its tool bar's buttons.
    void WaitForWindowAndButtons(WindowGeometry& window, std::vector<int>& buttons) const {
        window = WaitForBrowser(*display_, GenerousDeadline.count(), 842, 529);
        ASSERT_FALSE(window.id.empty()) << "no 842 x 529 browser window appeared";
        buttons = ToolBarButtons(window);
        ASSERT_EQ(buttons.size(), 5u) << "Previous, Play, Pause, Stop and Next on the tool bar";
    }
    // The window once it has the size, and then the preview once it shows `picture`: a screenshot
    // named `name` that the test judges.
    QImage PreviewOnceShown(WindowGeometry& window, int width, int height, const QImage& picture, int rows,
                            const char* name) const {
        const WindowGeometry shown = WaitForBrowser(*display_, GenerousDeadline.count(), width, height);
        if (shown.id.empty()) return {};
        window = shown;
        return ShotWhen(window, name, [&](const QImage& shot) { return PreviewDifferences(shot, picture, 0, rows) == 0; });
    }
};

TEST_F(BrowserPackTest, APackMadeFromTheSamplesIsAFolderWhosePagesAndPicturesOpenAndAreWalked) {
    const std::string page = Bytes(SourcePath("samples/torv.ans"));
    const std::string picture = Bytes(SourcePath("samples/torv.png"));
    ASSERT_FALSE(page.empty());
    ASSERT_FALSE(picture.empty());
    // In the tree: sub/inside.ans, a_page.ans, b_picture.png, and "été.ans" in code page 437.
    WriteFile(folder_ + "/art.zip", ZipBytes({{"b_picture.png", picture},
                                              {"a_page.ans", page, false, false, false, true},
                                              {"sub/inside.ans", page},
                                              {"\x82t\x82.ans", page, false, false, false, true}}));
    // The same name on disk, listed after the pack.
    WriteFile(folder_ + "/\xc3\xa9t\xc3\xa9.ans", page);

    const QImage pagePixels = Render(SourcePath("samples/torv.ans")).pixels;
    ASSERT_EQ(pagePixels.width(), 720);
    ASSERT_LE(Cursor.row, 30) << "the sample page must fit the standard page";
    const QImage picturePixels = QImage(QString::fromStdString(SourcePath("samples/torv.png"))).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(picturePixels.size(), QSize(240, 96));

    const pid_t program = StartBrowser();
    ASSERT_GT(program, 0);
    WindowGeometry window;
    std::vector<int> buttons;
    ASSERT_NO_FATAL_FAILURE(WaitForWindowAndButtons(window, buttons));
    const int previous = buttons[0], next = buttons[4];

    // The pack is the folder's first entry; Right expands it, Return on it opens nothing. Its first
    // entry is the folder inside: once the selection shows there, the browser has handled the keys
    // before (it handles its events in turn).
    TreeSelection selection = SelectionAfter(window, "Down Return Right", SelectionShown(window));
    selection = SelectionAfter(window, "Down", selection);
    EXPECT_FALSE(WaitForBrowser(*display_, 0, 842, 529).id.empty()) << "Return on the pack opened something";
    // A double click expands the folder; the selection shows on its page after it once it has.
    ASSERT_GT(selection.row, 0) << "no selection band in the folder tree";
    ClickAt(*display_, window, 120, selection.row, 2);
    selection = SelectionAfter(window, "Down", selection);
    EXPECT_FALSE(WaitForBrowser(*display_, 0, 842, 529).id.empty()) << "a double click on a folder opened something";

    // The page in the folder inside the pack.
    PressKeys(*display_, window, "Return");
    EXPECT_EQ(PreviewDifferences(PreviewOnceShown(window, 922, 529, pagePixels, 480, "inside"), pagePixels, 0, 480), 0)
        << "the page inside the pack's folder did not open as a standard page";

    // Past the page beside it to the picture.
    PressKeys(*display_, window, "Down Down Return");
    EXPECT_EQ(PreviewDifferences(PreviewOnceShown(window, 240 + 202, 96 + 49, picturePixels, 96, "picture"),
                                 picturePixels, 0, 96), 0)
        << "the picture in the pack did not open at its size";

    // Next: the page with the code page 437 name, the last entry of the pack.
    ClickAt(*display_, window, next, 12);
    const QImage named = PreviewOnceShown(window, 922, 529, pagePixels, 480, "cp437");
    EXPECT_EQ(PreviewDifferences(named, pagePixels, 0, 480), 0) << "Next did not open the pack's next page";

    // Its name as the tree draws it, against the same name of the file on disk, one row below.
    PressKeys(*display_, window, "Down");
    const QImage onDisk =
        ShotWhen(window, "on-disk", [&](const QImage& shot) { return SelectedTreeRow(shot) > SelectedTreeRow(named); });
    const int width = 44;  // the whole of "été.ans"
    const QImage packName = SelectedNameInk(named, width), diskName = SelectedNameInk(onDisk, width);
    ASSERT_FALSE(packName.isNull()) << "no selected name in the tree";
    ASSERT_FALSE(diskName.isNull());
    EXPECT_GT(SelectedTreeRow(onDisk), SelectedTreeRow(named)) << "the file on disk is not below the pack's entry";
    EXPECT_EQ(DifferingPixels(packName, diskName, 0, 0, width, packName.height()), 0)
        << "the name from the pack is not drawn as the same name on disk";

    // Back in the pack: Previous from its last page opens the picture before it.
    SelectionAfter(window, "Up", SelectionOf(onDisk));
    ClickAt(*display_, window, previous, 12);
    EXPECT_EQ(PreviewDifferences(PreviewOnceShown(window, 240 + 202, 96 + 49, picturePixels, 96, "previous"),
                                 picturePixels, 0, 96), 0)
        << "Previous did not open the picture";

    ASSERT_TRUE(PressKeysAndWaitForEnd(*display_, window.id, "alt+F4", program));
    EXPECT_EQ(WaitForExit(program, 10), 0);
}


TEST_F(BrowserPackTest, AModuleAndAClipFromThePackSoundAndShowAsTheSameFilesOnDisk) {
    const std::string tune = Bytes(SourcePath("samples/torv_tune.mod"));
    const std::string clip = Bytes(SourcePath("samples/torv_clip.mp3"));
    ASSERT_FALSE(tune.empty());
    ASSERT_FALSE(clip.empty());
    // In the tree: media.zip holding clip.mp3 and tune.mod, then the same two files on disk.
    WriteFile(folder_ + "/media.zip", ZipBytes({{"clip.mp3", clip}, {"tune.mod", tune}}));
    WriteFile(folder_ + "/clip.mp3", clip);
    WriteFile(folder_ + "/tune.mod", tune);

    SoundRecorder recorder(PrivateSoundServer(), NullSinkMonitor);
    ASSERT_TRUE(recorder.Recording()) << recorder.failure;
    const pid_t program = StartBrowser();
    ASSERT_GT(program, 0);
    WindowGeometry window;
    std::vector<int> buttons;
    ASSERT_NO_FATAL_FAILURE(WaitForWindowAndButtons(window, buttons));
    const int stop = buttons[3];
    TreeSelection selection = SelectionAfter(window, "Down Right", SelectionShown(window));  // the pack, expanded

    // Opens the entry below the selection, listens, waits for the window to take the size of what
    // opened (a clip the standard page's, a module the scope's) and for its status text, if it has
    // one; then stops it.
    struct Opened {
        bool heard = false;
        WindowGeometry window;
        QImage status;
    };
    auto openNext = [&](const char* name, int width, bool statusText) {
        Opened opened;
        const auto pressed = Clock::now();
        selection = SelectionAfter(window, "Down Return", selection);
        opened.heard = WaitForLoudSound(recorder, pressed);
        opened.window = window = WaitForBrowser(*display_, GenerousDeadline.count(), width, 529);
        EXPECT_FALSE(window.id.empty()) << name << " did not give the window " << width << " x 529";
        if (window.id.empty()) window = WaitForBrowser(*display_, 0);
        opened.status = StatusBar(ShotWhen(window, name, [&](const QImage& shot) {
            return !statusText || StatusInk(StatusBar(shot)) > 100;
        }));
        ClickAt(*display_, window, stop, 12);
        EXPECT_TRUE(SilentAfter(recorder, Clock::now())) << name << ": Stop did not silence it";
        return opened;
    };
    const Opened packClip = openNext("pack-clip", 922, false), packTune = openNext("pack-tune", 842, true);
    const Opened diskClip = openNext("disk-clip", 922, false), diskTune = openNext("disk-tune", 842, true);

    for (const auto& [name, opened] : {std::pair{"clip from the pack", &packClip}, {"module from the pack", &packTune},
                                       {"clip on disk", &diskClip}, {"module on disk", &diskTune}})
        EXPECT_TRUE(opened->heard) << name << " was not heard";
    // The module's status text ("Playing: ..." with its title and length) is drawn alike.
    ASSERT_EQ(packTune.status.size(), diskTune.status.size());
    EXPECT_GT(StatusInk(packTune.status), 100) << "no status text for the module from the pack";
    EXPECT_EQ(DifferingPixels(packTune.status, diskTune.status, 0, 0, packTune.status.width(), 16), 0);
    ASSERT_EQ(packClip.status.size(), diskClip.status.size());
    EXPECT_EQ(DifferingPixels(packClip.status, diskClip.status, 0, 0, packClip.status.width(), 16), 0);

    ASSERT_TRUE(PressKeysAndWaitForEnd(*display_, window.id, "alt+F4", program));
    EXPECT_EQ(WaitForExit(program, 10), 0);
}

}  // namespace
}  // namespace torvtest
