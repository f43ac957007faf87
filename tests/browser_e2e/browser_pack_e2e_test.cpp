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
#include <thread>
#include <vector>

#include <QImage>

#include "app/install_font.h"
#include "browser_on_display.h"
#include "pack_fixtures.h"
#include "sound_recorder.h"
#include "sound_server.h"
#include "platform/draw/images.h"
#include "shell/shared_state.h"
#include "test_support.h"
#include "textart/page_renderer.h"
#include "textart/page_renderer_testing.h"
#include "textart/text_cursor.h"

namespace torvtest {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

QImage RenderedPage(const std::string& path) {
    ResetPageState();
    if (RenderPage(path) == 0) return {};
    return platform::ImagePixels(PageImage)->convertToFormat(QImage::Format_RGB32);
}

// The ink of the selected tree item's name: the band's rows around its middle, the `width` columns
// that end at the name's last column (names are left-aligned, so this is their end whatever their
// indentation). Null when the tree shows no selection.
QImage SelectedNameInk(const QImage& shot, int width) {
    constexpr int BandColumn = 178, HalfBand = 6;
    const int row = SelectedTreeRow(shot);
    if (row < 0) return {};
    // The band's colour may change from row to row (a gradient, its edges), never along a row.
    int last = -1;
    for (int y = row - HalfBand; y <= row + HalfBand; ++y) {
        const QRgb band = shot.pixel(BandColumn, y) & 0xFFFFFF;
        for (int x = 0; x < BandColumn; ++x)
            if ((shot.pixel(x, y) & 0xFFFFFF) != band) last = std::max(last, x);
    }
    if (last < width) return {};
    return shot.copy(last - width + 1, row - HalfBand, width, 2 * HalfBand + 1);
}

// The status bar as drawn, without its right end (the size grip).
QImage StatusBar(const QImage& shot) { return shot.copy(0, shot.height() - 16, shot.width() - 40, 16); }

class BrowserPackTest : public BrowserOnDisplayTest {
protected:
    void SetUp() override {
        BrowserOnDisplayTest::SetUp();
        if (HasFatalFailure()) return;
        InstallTextFont();
        ASSERT_EQ(Cell.height, 16);
    }
    // The browser's window as it starts, and its tool bar's buttons.
    void WaitForWindowAndButtons(WindowGeometry& window, std::vector<int>& buttons) const {
        window = WaitForBrowser(*display_, 30000, 842, 529);
        ASSERT_FALSE(window.id.empty()) << "no 842 x 529 browser window appeared";
        std::this_thread::sleep_for(1s);
        buttons = ToolBarButtons(window);
        ASSERT_EQ(buttons.size(), 5u) << "Previous, Play, Pause, Stop and Next on the tool bar";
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

    const QImage pagePixels = RenderedPage(SourcePath("samples/torv.ans"));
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

    // The pack is the folder's first entry; Right expands it, Return on it opens nothing.
    PressKeys(*display_, window, "Down Return Right");
    std::this_thread::sleep_for(700ms);
    EXPECT_FALSE(WaitForBrowser(*display_, 0, 842, 529).id.empty()) << "Return on the pack opened something";
    // Its first entry is the folder inside; a double click expands it.
    PressKeys(*display_, window, "Down");
    std::this_thread::sleep_for(300ms);
    const int folderRow = SelectedTreeRow(Screenshot(*display_, window, Shot("inner-folder")));
    ASSERT_GT(folderRow, 0) << "no selection band in the folder tree";
    ClickAt(*display_, window, 120, folderRow, 2);
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(WaitForBrowser(*display_, 0, 842, 529).id.empty()) << "a double click on a folder opened something";

    // The page in the folder inside the pack.
    PressKeys(*display_, window, "Down Return");
    window = WaitForBrowser(*display_, 5000, 922, 529);
    ASSERT_FALSE(window.id.empty()) << "the page inside the pack's folder did not open as a standard page";
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(PreviewDifferences(Screenshot(*display_, window, Shot("inside")), pagePixels, 0, 480), 0);

    // Past the page beside it to the picture.
    PressKeys(*display_, window, "Down Down Return");
    window = WaitForBrowser(*display_, 5000, 240 + 202, 96 + 49);
    ASSERT_FALSE(window.id.empty()) << "the picture in the pack did not open at its size";
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(PreviewDifferences(Screenshot(*display_, window, Shot("picture")), picturePixels, 0, 96), 0);

    // Next: the page with the code page 437 name, the last entry of the pack.
    ClickAt(*display_, window, next, 12);
    window = WaitForBrowser(*display_, 5000, 922, 529);
    ASSERT_FALSE(window.id.empty()) << "Next did not open the pack's next page";
    std::this_thread::sleep_for(500ms);
    const QImage named = Screenshot(*display_, window, Shot("cp437"));
    EXPECT_EQ(PreviewDifferences(named, pagePixels, 0, 480), 0);

    // Its name as the tree draws it, against the same name of the file on disk, one row below.
    PressKeys(*display_, window, "Down");
    std::this_thread::sleep_for(400ms);
    const QImage onDisk = Screenshot(*display_, window, Shot("on-disk"));
    const int width = 40;
    const QImage packName = SelectedNameInk(named, width), diskName = SelectedNameInk(onDisk, width);
    ASSERT_FALSE(packName.isNull()) << "no selected name in the tree";
    ASSERT_FALSE(diskName.isNull());
    EXPECT_GT(SelectedTreeRow(onDisk), SelectedTreeRow(named)) << "the file on disk is not below the pack's entry";
    EXPECT_EQ(DifferingPixels(packName, diskName, 0, 0, width, packName.height()), 0)
        << "the name from the pack is not drawn as the same name on disk";

    // Back in the pack: Previous from its last page opens the picture before it.
    PressKeys(*display_, window, "Up");
    std::this_thread::sleep_for(300ms);
    ClickAt(*display_, window, previous, 12);
    window = WaitForBrowser(*display_, 5000, 240 + 202, 96 + 49);
    ASSERT_FALSE(window.id.empty()) << "Previous did not open the picture";
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(PreviewDifferences(Screenshot(*display_, window, Shot("previous")), picturePixels, 0, 96), 0);

    ASSERT_TRUE(PressUntilEnded(*display_, window.id, "alt+F4", program));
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
    PressKeys(*display_, window, "Down Right");  // the pack, expanded
    std::this_thread::sleep_for(700ms);

    // Opens the entry below the selection, listens, looks, and stops it.
    struct Opened {
        bool heard = false;
        WindowGeometry window;
        QImage status;
    };
    auto openNext = [&](const char* name) {
        Opened opened;
        const auto pressed = Clock::now();
        PressKeys(*display_, window, "Down Return");
        opened.heard = WaitForLoudSound(recorder, pressed, 5);
        std::this_thread::sleep_for(300ms);
        opened.window = window = WindowGeometryOf(*display_, window.id);
        opened.status = StatusBar(Screenshot(*display_, window, Shot(name)));
        ClickAt(*display_, window, stop, 12);
        EXPECT_TRUE(SilentAfter(recorder, Clock::now())) << name << ": Stop did not silence it";
        return opened;
    };
    const Opened packClip = openNext("pack-clip"), packTune = openNext("pack-tune");
    const Opened diskClip = openNext("disk-clip"), diskTune = openNext("disk-tune");

    for (const auto& [name, opened] : {std::pair{"clip from the pack", &packClip}, {"module from the pack", &packTune},
                                       {"clip on disk", &diskClip}, {"module on disk", &diskTune}})
        EXPECT_TRUE(opened->heard) << name << " was not heard";
    EXPECT_EQ(packClip.window.width, diskClip.window.width);
    EXPECT_EQ(packClip.window.height, diskClip.window.height);
    EXPECT_EQ(packTune.window.width, diskTune.window.width);
    EXPECT_EQ(packTune.window.height, diskTune.window.height);
    // The module's status text ("Playing: ..." with its title and length) is drawn alike.
    ASSERT_EQ(packTune.status.size(), diskTune.status.size());
    EXPECT_GT(StatusInk(packTune.status), 100) << "no status text for the module from the pack";
    EXPECT_EQ(DifferingPixels(packTune.status, diskTune.status, 0, 0, packTune.status.width(), 16), 0);
    ASSERT_EQ(packClip.status.size(), diskClip.status.size());
    EXPECT_EQ(DifferingPixels(packClip.status, diskClip.status, 0, 0, packClip.status.width(), 16), 0);

    ASSERT_TRUE(PressUntilEnded(*display_, window.id, "alt+F4", program));
    EXPECT_EQ(WaitForExit(program, 10), 0);
}

}  // namespace
}  // namespace torvtest
