// The browser started in hostile folders: ten thousand matching files, a folder it may not read, a
// loop of symbolic links, a pipe named like a page, a file that goes away before it is opened, names
// that are not UTF-8, packs that are damaged or refuse their entries. Each time the window comes,
// works, and closing it ends the program with exit code 0.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include <QImage>

#include "browser_on_display.h"
#include "module_writer.h"
#include "pack_fixtures.h"
#include "sound_recorder.h"
#include "sound_server.h"
#include "test_support.h"

namespace torvtest {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int PreviewX = 202, PreviewY = 29;

// A one-line page whose colour says which file it is: background colour `colour` (0 to 7) on
// the whole first row.
std::string ColouredPage(int colour) {
    return "\x1b[4" + std::to_string(colour) + "m" + std::string(80, ' ') + "\x1b[0m";
}

// The colour of the preview's first row, well inside it.
QRgb PreviewColour(const QImage& shot) { return shot.valid(PreviewX + 40, PreviewY + 8) ? shot.pixel(PreviewX + 40, PreviewY + 8) & 0xFFFFFF : 0; }

class BrowserHostileFolderTest : public BrowserOnDisplayTest {
protected:
    void TearDown() override {
        if (program_ > 0 && IsRunning(program_)) {
            kill(program_, SIGKILL);
            WaitForExit(program_, 5);
        }
    }

    // Starts the browser in the folder and waits for its window.
    WindowGeometry Start(int timeoutMilliseconds = 30000) {
        program_ = StartBrowser();
        if (program_ <= 0) return {};
        const WindowGeometry window = WaitForBrowser(*display_, timeoutMilliseconds, 842, 529);
        windowShown_ = Clock::now();
        // Ready for the keyboard once the start folder shows as selected in the tree.
        for (int wait = 0; wait < 100 && !window.id.empty(); ++wait) {
            if (SelectedTreeRow(Screenshot(*display_, window, home_ + "/start.png")) > 0) break;
            std::this_thread::sleep_for(100ms);
        }
        treeReady_ = Clock::now();
        return window;
    }

    // Closes the window as a user would and expects exit code 0.
    void CloseAndExpectExitCodeZero(const WindowGeometry& window) {
        EXPECT_TRUE(IsRunning(program_)) << "the browser ended before its window was closed";
        ASSERT_TRUE(PressUntilEnded(*display_, window.id, "alt+F4", program_));
        EXPECT_EQ(WaitForExit(program_, 10), 0);
        program_ = -1;
    }

    // The window after keys, once it has the page's size; then the preview's colour.
    QRgb ColourAfter(WindowGeometry& window, const std::string& keys, const char* shot) {
        PressKeys(*display_, window, keys);
        const WindowGeometry shown = WaitForBrowser(*display_, 5000, 922, 529);
        if (shown.id.empty()) return 0xFFFFFFFF;
        window = shown;
        std::this_thread::sleep_for(400ms);
        return PreviewColour(Screenshot(*display_, window, home_ + "/" + shot + ".png"));
    }

    pid_t program_ = -1;
    Clock::time_point windowShown_, treeReady_;
};

// The page colours as the renderer shows them: blue (4) and red (1) backgrounds.
bool IsBluish(QRgb c) { return qBlue(c) > 120 && qRed(c) < 60 && qGreen(c) < 60; }
bool IsReddish(QRgb c) { return qRed(c) > 120 && qBlue(c) < 60 && qGreen(c) < 60; }

TEST_F(BrowserHostileFolderTest, TenThousandFilesComeUpAtOnceAndNextWalksThem) {
    // Pages alternate blue and red so that every step of Next shows in the preview.
    for (int i = 0; i < 10000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/p%05d.ans", i);
        WriteFile(folder_ + name, ColouredPage(i % 2 == 0 ? 4 : 1));
    }
    WindowGeometry window = Start();
    ASSERT_FALSE(window.id.empty()) << "no browser window";
    // Usable: the first page opens from the keyboard at once. The times are recorded, not judged
    // (they include the screenshots that watch for them).
    const auto keysPressed = Clock::now();
    EXPECT_TRUE(IsBluish(ColourAfter(window, "Down Return", "first"))) << "the first page did not open";
    const auto seconds = [](Clock::duration d) { return std::to_string(std::chrono::duration<double>(d).count()); };
    RecordProperty("SecondsFromWindowToSelectedStartFolder", seconds(treeReady_ - windowShown_));
    RecordProperty("SecondsFromKeysToFirstPreview", seconds(Clock::now() - keysPressed));

    // Next, ten times: red, blue, red, ...
    // Next is the fifth button: 23 pixels each from the tool bar's left edge.
    const int next = 4 * 23 + 11;
    for (int step = 1; step <= 10; ++step) {
        ClickAt(*display_, window, next, 12);
        std::this_thread::sleep_for(400ms);
        const QRgb colour = PreviewColour(Screenshot(*display_, window, home_ + "/next.png"));
        if (step % 2 == 1)
            EXPECT_TRUE(IsReddish(colour)) << "step " << step << ": " << std::hex << colour;
        else
            EXPECT_TRUE(IsBluish(colour)) << "step " << step << ": " << std::hex << colour;
    }
    CloseAndExpectExitCodeZero(window);
}

TEST_F(BrowserHostileFolderTest, UnreadableFolderLoopingLinksAndAPipeNamedLikeAPageLeaveTheBrowserWorking) {
    // Listed first, the folders; the pipe and the page after them.
    std::filesystem::create_directory(folder_ + "/a_locked");
    WriteFile(folder_ + "/a_locked/hidden.ans", ColouredPage(1));
    chmod((folder_ + "/a_locked").c_str(), 0);
    std::filesystem::create_directory_symlink("b_loop", folder_ + "/b_loop");  // points at itself
    std::filesystem::create_directory(folder_ + "/c_ring");
    std::filesystem::create_directory_symlink("..", folder_ + "/c_ring/up");   // a loop through the parent
    ASSERT_EQ(mkfifo((folder_ + "/x.ans").c_str(), 0644), 0);
    WriteFile(folder_ + "/y.ans", ColouredPage(4));

    WindowGeometry window = Start();
    ASSERT_FALSE(window.id.empty()) << "no browser window";
    // Each folder expanded and opened; nothing may hang or end the program, and a folder opens
    // nothing. The locked folder and the link to itself show no entries, so Down goes on to the
    // next; in the ring, "up" is expanded and its first entry (the locked folder again) opened.
    for (const char* keys : {"Down Right Return", "Down Right Return", "Down Right Return", "Down Right Right Return"}) {
        PressKeys(*display_, window, keys);
        std::this_thread::sleep_for(700ms);
        ASSERT_TRUE(IsRunning(program_)) << "after " << keys;
        EXPECT_FALSE(WaitForBrowser(*display_, 0, 842, 529).id.empty()) << "a folder opened something: " << keys;
    }

    CloseAndExpectExitCodeZero(window);

    // Again, straight to the pipe past the three folders: opening it must neither hang nor end the
    // browser. A box may say that it could not be loaded; it is answered.
    window = Start();
    ASSERT_FALSE(window.id.empty());
    PressKeys(*display_, window, "Down Down Down Down Return");
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(IsRunning(program_)) << "opening a pipe ended the browser";
    const std::string said = AnswerBoxIfShown(*display_, "Error", 3000);
    RecordProperty("PipeMessage", said.empty() ? "(none)" : said);
    if (!said.empty()) {
        EXPECT_EQ(said, "Could not load image");
    }
    // The page after the pipe still opens: the browser is not stuck on the pipe.
    EXPECT_TRUE(IsBluish(ColourAfter(window, "Down Return", "after-pipe"))) << "the browser hangs after the pipe";
    CloseAndExpectExitCodeZero(window);
}

TEST_F(BrowserHostileFolderTest, AFileRemovedWhileSelectedLeavesTheBrowserWorking) {
    WriteFile(folder_ + "/a_first.ans", ColouredPage(4));
    WriteFile(folder_ + "/b_gone.ans", ColouredPage(1));
    WriteFile(folder_ + "/c_stays.ans", ColouredPage(1));

    WindowGeometry window = Start();
    ASSERT_FALSE(window.id.empty()) << "no browser window";
    EXPECT_TRUE(IsBluish(ColourAfter(window, "Down Return", "first")));

    // b_gone.ans selected, then removed, then Return. The tree follows the removal within moments,
    // so Return usually finds another item current; when it wins the race, the page cannot be
    // loaded and a box says so.
    PressKeys(*display_, window, "Down");
    std::this_thread::sleep_for(300ms);
    std::filesystem::remove(folder_ + "/b_gone.ans");
    PressKeys(*display_, window, "Return");
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(IsRunning(program_)) << "a removed file ended the browser";
    const std::string said = AnswerBoxIfShown(*display_, "Error", 2000);
    RecordProperty("RemovedFileMessage", said.empty() ? "(none)" : said);
    if (!said.empty()) {
        EXPECT_EQ(said, "Could not load image");
    }
    // The tree follows the removal; the browser goes on with the next page.
    const QRgb colour = ColourAfter(window, "Down Return", "after-removal");
    EXPECT_TRUE(IsReddish(colour)) << std::hex << colour;
    CloseAndExpectExitCodeZero(window);
}

TEST_F(BrowserHostileFolderTest, NamesThatAreNotUtf8AreListedAndOpen) {
    // Latin-1 bytes, no valid UTF-8, listed between two plain pages.
    WriteFile(folder_ + "/a_first.ans", ColouredPage(1));
    WriteFile(folder_ + "/b_\xe9t\xe9.ans", ColouredPage(4));
    WriteFile(folder_ + "/c_last.ans", ColouredPage(1));

    WindowGeometry window = Start();
    ASSERT_FALSE(window.id.empty()) << "no browser window";
    EXPECT_TRUE(IsReddish(ColourAfter(window, "Down Return", "first")));
    EXPECT_TRUE(IsBluish(ColourAfter(window, "Down Return", "latin1"))) << "the name that is no UTF-8 did not open";
    EXPECT_TRUE(IsReddish(ColourAfter(window, "Down Return", "last")));
    CloseAndExpectExitCodeZero(window);
}

TEST_F(BrowserHostileFolderTest, DamagedPacksAreEmptyFoldersRefusedEntriesSaySoAndTheBrowserGoesOn) {
    // Listed first, the packs among the folders: text named like a zip, a 7z signature and junk, a
    // zip whose page is encrypted, one whose page claims 4 GB; then a page.
    WriteFile(folder_ + "/a_text.zip", "this is text, not a pack");
    WriteFile(folder_ + "/b_junk.7z", std::string("7z\xbc\xaf\x27\x1c\x00\x04", 8) + std::string(300, '\x55'));
    WriteFile(folder_ + "/c_locked.zip", ZipBytes({{"locked.ans", ColouredPage(1), false, true}}));
    WriteFile(folder_ + "/d_claims.zip",
              ZipBytes({{"huge.ans", ColouredPage(1), false, false, false, true, 0xF0000000LL}}));
    WriteFile(folder_ + "/e_last.ans", ColouredPage(4));

    WindowGeometry window = Start();
    ASSERT_FALSE(window.id.empty()) << "no browser window";
    // The damaged packs expand to nothing, so Down goes on to the next pack; Return on a pack opens
    // nothing.
    for (const char* keys : {"Down Right Return", "Down Right Return"}) {
        PressKeys(*display_, window, keys);
        std::this_thread::sleep_for(700ms);
        ASSERT_TRUE(IsRunning(program_)) << "after " << keys;
        EXPECT_FALSE(WaitForBrowser(*display_, 0, 842, 529).id.empty()) << "a pack opened something: " << keys;
    }
    // The entries the reader refuses: the browser's message for a file it cannot open.
    for (const char* keys : {"Down Right Down Return", "Down Right Down Return"}) {
        PressKeys(*display_, window, keys);
        EXPECT_EQ(AnswerBoxIfShown(*display_, "Error", 8000), "Could not load image") << keys;
        ASSERT_TRUE(IsRunning(program_)) << "after " << keys;
    }
    EXPECT_TRUE(IsBluish(ColourAfter(window, "Down Return", "after-packs"))) << "the browser did not go on past the packs";
    CloseAndExpectExitCodeZero(window);
}

TEST_F(BrowserHostileFolderTest, DamagedAndEmptyMoviesAreRefusedAndTheBrowserGoesOn) {
    // Sorted: a page, then every movie extension empty and damaged, then a page.
    WriteFile(folder_ + "/a_first.ans", ColouredPage(1));
    const char* extensions[] = {"avi", "mpg", "mpeg", "mp3", "wav"};
    for (const char* extension : extensions) {
        WriteFile(folder_ + "/b_empty." + extension, "");
        std::string damaged = std::string(extension) == "avi"    ? "RIFF\x40\0\0\0AVI LIST"
                              : std::string(extension) == "wav"  ? "RIFF\x40\0\0\0WAVEfmt "
                              : std::string(extension) == "mp3"  ? "ID3\x03\0\0\0\0\0\x10"
                                                                 : "\0\0\x01\xba\x44";
        for (int i = 0; i < 400; ++i) damaged += static_cast<char>((i * 37 + 11) & 0xff);
        WriteFile(folder_ + "/c_damaged." + extension, damaged);
    }
    WriteFile(folder_ + "/d_last.ans", ColouredPage(4));

    WindowGeometry window = Start();
    ASSERT_FALSE(window.id.empty()) << "no browser window";
    EXPECT_TRUE(IsReddish(ColourAfter(window, "Down Return", "first")));
    // Each movie file: a message that is answered, or silence; never a crash or a hang. The empty
    // ones at least are refused.
    int refused = 0;
    for (int i = 0; i < 10; ++i) {
        PressKeys(*display_, window, "Down Return");
        const std::string said = AnswerBoxIfShown(*display_, "Error", 8000);
        if (!said.empty()) {
            EXPECT_EQ(said, "Could not load movie") << "file " << i;
            ++refused;
        }
        ASSERT_TRUE(IsRunning(program_)) << "the browser ended at file " << i;
        const WindowGeometry shown = WaitForBrowser(*display_, 5000);
        ASSERT_FALSE(shown.id.empty()) << "no browser window after file " << i;
        window = shown;
    }
    EXPECT_GE(refused, 5);
    EXPECT_TRUE(IsBluish(ColourAfter(window, "Down Return", "last"))) << "the browser went on to the next page";
    CloseAndExpectExitCodeZero(window);
}

}  // namespace
}  // namespace torvtest
