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
#include <utility>
#include <vector>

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

// A one-line page whose colour says which file it is: background colour `colour` (0 to 7) on
// the whole first row.
std::string ColouredPage(int colour) {
    return "\x1b[4" + std::to_string(colour) + "m" + std::string(80, ' ') + "\x1b[0m";
}

// The bytes of a literal, zero bytes included.
template <std::size_t N>
std::string Bytes(const char (&text)[N]) {
    return std::string(text, N - 1);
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

    // Starts the browser in the folder and waits for its window, and for the start folder to show
    // selected in the tree: from then on it takes keys.
    WindowGeometry Start() {
        program_ = StartBrowser();
        if (program_ <= 0) return {};
        const WindowGeometry window = WaitForBrowser(*display_, GenerousDeadline.count(), 842, 529);
        windowShown_ = Clock::now();
        if (!window.id.empty()) selection_ = SelectionShown(window);
        treeReady_ = Clock::now();
        return window;
    }

    // Closes the window as a user would and expects exit code 0.
    void CloseAndExpectExitCodeZero(const WindowGeometry& window) {
        EXPECT_TRUE(IsRunning(program_)) << "the browser ended before its window was closed";
        ASSERT_TRUE(PressKeysAndWaitForEnd(*display_, window.id, "alt+F4", program_));
        EXPECT_EQ(WaitForExit(program_, 10), 0);
        program_ = -1;
    }

    // Keys that move the tree's selection. Once it shows elsewhere, the browser has handled every
    // key before them, as it handles its events in turn: it still runs, and nothing before opened
    // a file (its window has the size it started with).
    void SelectOnly(const WindowGeometry& window, const std::string& keys) {
        const TreeSelection before = selection_;
        selection_ = SelectionAfter(window, keys, before);
        ASSERT_TRUE(IsRunning(program_)) << "before " << keys;
        EXPECT_FALSE(SameSelection(selection_, before)) << "the selection did not move: " << keys;
        EXPECT_FALSE(WaitForBrowser(*display_, 0, 842, 529).id.empty()) << "a folder opened something before " << keys;
    }

    // Presses keys that open a page, waits for the window to take the page's size and for the
    // preview to show the colour `wanted` accepts: whether it came (the colour it showed last, when
    // not).
    ::testing::AssertionResult Opens(WindowGeometry& window, const std::string& keys, const char* shot,
                                     bool (*wanted)(QRgb)) {
        PressKeys(*display_, window, keys);
        const WindowGeometry shown = WaitForBrowser(*display_, GenerousDeadline.count(), 922, 529);
        if (shown.id.empty()) return ::testing::AssertionFailure() << "the window did not take the page's size";
        window = shown;
        const QImage page = ShotWhen(window, shot, [&](const QImage& s) { return wanted(PreviewColour(s)); });
        selection_ = SelectionOf(page);
        const QRgb colour = PreviewColour(page);
        if (wanted(colour)) return ::testing::AssertionSuccess();
        char shownColour[16];
        std::snprintf(shownColour, sizeof shownColour, "%06x", static_cast<unsigned>(colour));
        return ::testing::AssertionFailure() << "the preview shows " << shownColour;
    }

    // Pages in the start folder, each a ColouredPage of its colour.
    void WritePages(const std::vector<std::pair<std::string, int>>& pages) const {
        for (const auto& [name, colour] : pages) WriteFile(folder_ + "/" + name, ColouredPage(colour));
    }

    pid_t program_ = -1;
    TreeSelection selection_;
    Clock::time_point windowShown_, treeReady_;
};

// The page colours as the renderer shows them: blue (4), red (1) and green (2) backgrounds.
bool IsBluish(QRgb c) { return qBlue(c) > 120 && qRed(c) < 60 && qGreen(c) < 60; }
bool IsReddish(QRgb c) { return qRed(c) > 120 && qBlue(c) < 60 && qGreen(c) < 60; }
bool IsGreenish(QRgb c) { return qGreen(c) > 120 && qRed(c) < 60 && qBlue(c) < 60; }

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
    EXPECT_TRUE(Opens(window, "Down Return", "first", IsBluish)) << "the first page did not open";
    const auto seconds = [](Clock::duration d) { return std::to_string(std::chrono::duration<double>(d).count()); };
    RecordProperty("SecondsFromWindowToSelectedStartFolder", seconds(treeReady_ - windowShown_));
    RecordProperty("SecondsFromKeysToFirstPreview", seconds(Clock::now() - keysPressed));

    // Next, ten times: red, blue, red, ...
    // Next is the fifth button: 23 pixels each from the tool bar's left edge.
    const int next = 4 * 23 + 11;
    for (int step = 1; step <= 10; ++step) {
        ClickAt(*display_, window, next, 12);
        bool (*const wanted)(QRgb) = step % 2 == 1 ? IsReddish : IsBluish;
        const QRgb colour =
            PreviewColour(ShotWhen(window, "next", [&](const QImage& shot) { return wanted(PreviewColour(shot)); }));
        EXPECT_TRUE(wanted(colour)) << "step " << step << ": " << std::hex << colour;
    }
    CloseAndExpectExitCodeZero(window);
}

TEST_F(BrowserHostileFolderTest, UnreadableFolderLoopingLinksAndAPipeNamedLikeAPageLeaveTheBrowserWorking) {
    std::filesystem::create_directory(folder_ + "/a_locked");
    WriteFile(folder_ + "/a_locked/hidden.ans", ColouredPage(1));
    chmod((folder_ + "/a_locked").c_str(), 0);
    std::filesystem::create_directory_symlink("b_loop", folder_ + "/b_loop");  // points at itself
    std::filesystem::create_directory(folder_ + "/c_ring");
    std::filesystem::create_directory_symlink("..", folder_ + "/c_ring/up");   // a loop through the parent
    ASSERT_EQ(mkfifo((folder_ + "/x.ans").c_str(), 0644), 0);
    WriteFile(folder_ + "/y.ans", ColouredPage(4));

    // Listed: a_locked, c_ring, x.ans and y.ans; the link to itself leads to no folder and names
    // no page. Each folder is expanded and opened: nothing may hang or end the program, and a
    // folder opens nothing. The locked folder shows no entries, so Down goes on to the ring, where
    // "up" is expanded (the start folder again) and its first entry, the locked folder, opened.
    WindowGeometry window = Start();
    ASSERT_FALSE(window.id.empty()) << "no browser window";
    for (const char* keys : {"Down Right Return", "Down Right Return", "Down Right Right Return", "Down"})
        ASSERT_NO_FATAL_FAILURE(SelectOnly(window, keys));
    // On in "up", past its ring and its pipe, to its page: the walk went where it was meant to.
    EXPECT_TRUE(Opens(window, "Down Down Return", "ring-page", IsBluish))
        << "the page inside the ring did not open";
    CloseAndExpectExitCodeZero(window);

    // Again, straight to the pipe past the two folders: opening it must neither hang nor end the
    // browser, and says that it could not be loaded.
    window = Start();
    ASSERT_FALSE(window.id.empty());
    PressKeys(*display_, window, "Down Down Down Return");
    EXPECT_EQ(AnswerBox(*display_, "Error"), "Could not load image");
    ASSERT_TRUE(IsRunning(program_)) << "opening a pipe ended the browser";
    // The page after the pipe still opens: the browser is not stuck on the pipe.
    EXPECT_TRUE(Opens(window, "Down Return", "after-pipe", IsBluish)) << "the browser hangs after the pipe";
    CloseAndExpectExitCodeZero(window);
}

TEST_F(BrowserHostileFolderTest, AFileRemovedWhileSelectedLeavesTheBrowserWorking) {
    WritePages({{"a_first.ans", 4}, {"b_gone.ans", 1}, {"c_stays.ans", 1}, {"d_last.ans", 2}});

    WindowGeometry window = Start();
    ASSERT_FALSE(window.id.empty()) << "no browser window";
    EXPECT_TRUE(Opens(window, "Down Return", "first", IsBluish));

    // b_gone.ans selected, then removed, and Return at once. Either the tree has followed the
    // removal and Return opens c_stays.ans, which takes its place, or Return finds the file gone
    // and a box says that it could not be loaded.
    const TreeSelection gone = SelectionAfter(window, "Down", selection_);
    ASSERT_FALSE(SameSelection(gone, selection_)) << "Down did not select the next page";
    std::filesystem::remove(folder_ + "/b_gone.ans");
    PressKeys(*display_, window, "Return");
    bool boxShown = false;
    EXPECT_TRUE(PollUntil([&] {
        boxShown = !VisibleWindowsTitled(*display_, "Error").empty();
        return boxShown || IsReddish(PreviewColour(Screenshot(*display_, window, Shot("after-removal"))));
    })) << "Return on the removed file neither opened the next page nor said that it could not";
    RecordProperty("RemovedFileMessage", boxShown ? "shown" : "(none)");
    if (boxShown) {
        EXPECT_EQ(AnswerBox(*display_, "Error"), "Could not load image");
    }
    ASSERT_TRUE(IsRunning(program_)) << "a removed file ended the browser";

    // The tree follows the removal: c_stays.ans under the band; the browser goes on past it.
    selection_ = SelectionOf(ShotWhen(window, "followed", [&](const QImage& shot) {
        const TreeSelection now = SelectionOf(shot);
        return now.row > 0 && !SameSelection(now, gone);
    }));
    EXPECT_FALSE(SameSelection(selection_, gone)) << "the tree still shows the removed file";
    EXPECT_TRUE(Opens(window, "Down Return", "last", IsGreenish));
    CloseAndExpectExitCodeZero(window);
}

TEST_F(BrowserHostileFolderTest, NamesThatAreNotUtf8AreListedAndOpen) {
    // Latin-1 bytes, no valid UTF-8, listed between two plain pages.
    WritePages({{"a_first.ans", 1}, {"b_\xe9t\xe9.ans", 4}, {"c_last.ans", 1}});

    WindowGeometry window = Start();
    ASSERT_FALSE(window.id.empty()) << "no browser window";
    EXPECT_TRUE(Opens(window, "Down Return", "first", IsReddish));
    EXPECT_TRUE(Opens(window, "Down Return", "latin1", IsBluish)) << "the name that is no UTF-8 did not open";
    EXPECT_TRUE(Opens(window, "Down Return", "last", IsReddish));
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
    for (const char* keys : {"Down Right Return", "Down Right Return"}) ASSERT_NO_FATAL_FAILURE(SelectOnly(window, keys));
    // The entries the reader refuses: the browser's message for a file it cannot open.
    for (int pack = 0; pack < 2; ++pack) {
        ASSERT_NO_FATAL_FAILURE(SelectOnly(window, "Down Right Down"));
        PressKeys(*display_, window, "Return");
        EXPECT_EQ(AnswerBox(*display_, "Error"), "Could not load image") << "pack " << pack;
        ASSERT_TRUE(IsRunning(program_)) << "after pack " << pack;
    }
    EXPECT_TRUE(Opens(window, "Down Return", "after-packs", IsBluish))
        << "the browser did not go on past the packs";
    CloseAndExpectExitCodeZero(window);
}

TEST_F(BrowserHostileFolderTest, DamagedAndEmptyMoviesAreRefusedAndTheBrowserGoesOn) {
    // For every movie extension in turn: a page, the empty file, a damaged one. The pages take
    // turns in red and blue, and each brings the window back to the page's size, so what each
    // movie file did shows: a box, or a window of the movie's size.
    const char* extensions[] = {"avi", "mpg", "mpeg", "mp3", "wav"};
    for (int group = 1; group <= 5; ++group) {
        const std::string extension = extensions[group - 1];
        const std::string prefix = folder_ + "/" + std::to_string(group);
        WriteFile(prefix + "a_page.ans", ColouredPage(group % 2 == 1 ? 1 : 4));
        WriteFile(prefix + "b_empty." + extension, "");
        std::string damaged = extension == "avi"   ? Bytes("RIFF\x40\0\0\0AVI LIST")
                              : extension == "wav" ? Bytes("RIFF\x40\0\0\0WAVEfmt ")
                              : extension == "mp3" ? Bytes("ID3\x03\0\0\0\0\0\x10")
                                                   : Bytes("\0\0\x01\xba\x44");
        for (int i = 0; i < 400; ++i) damaged += static_cast<char>((i * 37 + 11) & 0xff);
        WriteFile(prefix + "c_damaged." + extension, damaged);
    }
    WriteFile(folder_ + "/6a_last.ans", ColouredPage(2));

    WindowGeometry window = Start();
    ASSERT_FALSE(window.id.empty()) << "no browser window";
    for (int group = 1; group <= 5; ++group) {
        const std::string extension = extensions[group - 1];
        SCOPED_TRACE(extension);
        ASSERT_TRUE(Opens(window, "Down Return", "page", group % 2 == 1 ? IsReddish : IsBluish));
        // The empty file is refused.
        PressKeys(*display_, window, "Down Return");
        EXPECT_EQ(AnswerBox(*display_, "Error"), "Could not load movie") << "empty ." << extension;
        ASSERT_TRUE(IsRunning(program_)) << "the browser ended on the empty ." << extension;
        // The damaged one: refused, or opened as far as it goes; never a crash or a hang.
        PressKeys(*display_, window, "Down Return");
        bool refused = false;
        EXPECT_TRUE(PollUntil([&] {
            refused = !VisibleWindowsTitled(*display_, "Error").empty();
            for (const WindowGeometry& found : VisibleWindowsTitled(*display_, BrowserTitle))
                if (found.width >= 300 && (found.width != 922 || found.height != 529)) return true;
            return refused;
        })) << "the damaged ." << extension << " was neither refused nor opened";
        RecordProperty("Damaged" + extension, refused ? "refused" : "opened");
        if (refused) {
            EXPECT_EQ(AnswerBox(*display_, "Error"), "Could not load movie") << "damaged ." << extension;
        }
        ASSERT_TRUE(IsRunning(program_)) << "the browser ended on the damaged ." << extension;
        const WindowGeometry shown = WaitForBrowser(*display_, GenerousDeadline.count());
        ASSERT_FALSE(shown.id.empty()) << "no browser window after the damaged ." << extension;
        window = shown;
    }
    EXPECT_TRUE(Opens(window, "Down Return", "last", IsGreenish)) << "the browser did not go on to the last page";
    CloseAndExpectExitCodeZero(window);
}

}  // namespace
}  // namespace torvtest
