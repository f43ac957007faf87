// The folder tree's tool tips as a user meets them: the built browser on a private X server, the
// pointer resting on a page with a SAUCE record in its folder and on one inside a zip, and the tip
// read off the screen: the tip window's pixels are those of the record's words in a tip that the
// same toolkit draws on the same display. A page without a record brings up no tip.
#include <signal.h>

#include <string>
#include <vector>

#include <QImage>

#include "browser_on_display.h"
#include "pack_fixtures.h"
#include "polling.h"
#include "sauce_fixtures.h"
#include "test_support.h"

namespace torvtest {
namespace {

// Where the pointer rests on a row: right of any name's start, left of the scroll bar.
constexpr int RowX = 170;

class BrowserTipsTest : public BrowserOnDisplayTest {
protected:
    // The one tip the process shows, once it shows one within the deadline, as the screen has it;
    // null when none came.
    QImage TipShown(pid_t process, const std::string& name, std::chrono::milliseconds deadline) const {
        std::vector<WindowGeometry> tips;
        if (!PollUntil([&] { return (tips = VisibleToolTips(*display_, process)).size() == 1; }, deadline)) return {};
        return Screenshot(*display_, tips.front(), Shot(name.c_str()));
    }
    // The words in a tip as the toolkit draws them on this display, by the reference program.
    QImage ExpectedTip(const std::string& text, const std::string& name) const {
        const std::string file = home_ + "/" + name + ".txt";
        WriteFile(file, text);
        const pid_t reference = StartProcess({TORV_TIP_REFERENCE, file},
                                             {"DISPLAY=" + display_->name, "QT_QPA_PLATFORM=xcb", "HOME=" + home_,
                                              "XDG_DATA_HOME=" + home_ + "/data", "XDG_RUNTIME_DIR=" + home_});
        if (reference < 0) return {};
        const QImage shot = TipShown(reference, name, GenerousDeadline);
        ::kill(reference, SIGTERM);
        WaitForEnd(reference, 10);
        return shot;
    }
    // The pointer over the preview, away from the tree, and the program's tip gone.
    void PointerAway(const WindowGeometry& window, pid_t program) const {
        MovePointer(*display_, window, 600, 300);
        EXPECT_TRUE(PollUntil([&] { return VisibleToolTips(*display_, program).empty(); })) << "a tip stays up";
    }
    // The middle row of the tree's selection as the screen shows it now; -1 for none.
    int SelectedRow(const WindowGeometry& window) const {
        return SelectedTreeRow(Screenshot(*display_, window, Shot("tree")));
    }
    // Presses the keys on the tree and waits for its selection to leave row `from`; the row it is
    // on then, -1 when it never moved.
    int SelectionAfter(const WindowGeometry& window, const std::string& keys, int from) const {
        PressKeys(*display_, window, keys);
        int now = -1;
        return PollUntil([&] { return (now = SelectedRow(window)) > 0 && now != from; }) ? now : -1;
    }
    // Rests the pointer on the row `rows` below the selected one and gives the tip that comes up
    // there within the deadline; null when none comes. The rows of the tree keep still while the
    // test runs (see BrowserStartFolder): the selection is where it was once the pointer is away.
    QImage TipOfRowBelowSelection(const WindowGeometry& window, pid_t program, int rows, const std::string& name,
                                  std::chrono::milliseconds deadline) const {
        const int selected = SelectedRow(window);
        if (selected <= 0) {
            ADD_FAILURE() << "no selection in the tree";
            return {};
        }
        MovePointer(*display_, window, RowX, selected + rows * rowHeight_);
        const QImage tip = TipShown(program, name, deadline);
        PointerAway(window, program);
        EXPECT_EQ(SelectedRow(window), selected) << "the tree's rows moved while the pointer rested";
        return tip;
    }
    // The height of a row: the selection moved down and back up.
    void MeasureRows(const WindowGeometry& window) {
        const int before = SelectedRow(window);
        const int below = SelectionAfter(window, "Down", before);
        const int back = SelectionAfter(window, "Up", below);
        ASSERT_GT(before, 0);
        ASSERT_GT(below, before) << "Down did not move the selection down";
        ASSERT_EQ(back, before) << "the tree's rows moved";
        rowHeight_ = below - before;
    }
    void ExpectSamePixels(const QImage& shown, const QImage& expected) const {
        ASSERT_FALSE(shown.isNull()) << "no tip came up";
        ASSERT_FALSE(expected.isNull()) << "the reference tip did not come up";
        EXPECT_EQ(shown.size(), expected.size());
        EXPECT_EQ(DifferingPixels(shown, expected, 0, 0, expected.width(), expected.height()), 0)
            << "the tip does not show the record's words";
    }

    int rowHeight_ = 0;
};

TEST_F(BrowserTipsTest, TheTipOfAPageInTheFolderAndInAZipShowsItsRecord) {
    // In the tree, under the start folder: art.zip (a folder), credits.ans, plain.ans.
    WriteFile(folder_ + "/credits.ans",
              PageWithSauce("\x1B[1mhello\r\n", ShadedCredits("Dark Sun"), {"Greets to all"}));
    WriteFile(folder_ + "/plain.ans", "\x1B[1mno record here\r\n");
    WriteFile(folder_ + "/art.zip",
              ZipBytes({{"page.ans", PageWithSauce("page", ShadedCredits("Caf\x82 \xDB\xDB"), {"from the pack"}),
                         false, false, false, true}}));
    const pid_t program = StartBrowser();
    ASSERT_GT(program, 0);
    const WindowGeometry window = WaitForBrowser(*display_, GenerousDeadline.count(), 842, 529);
    ASSERT_FALSE(window.id.empty()) << "no 842 x 529 browser window appeared";
    ASSERT_TRUE(PollUntil([&] { return SelectedRow(window) > 0; })) << "the start folder is not selected";
    ASSERT_NO_FATAL_FAILURE(MeasureRows(window));

    // Below the selected start folder: the pack, the page with a record, the page without.
    const QImage creditsTip = TipOfRowBelowSelection(window, program, 2, "credits-tip", GenerousDeadline);
    ExpectSamePixels(creditsTip, ExpectedTip(ShadedCreditsWords("Dark Sun", "Greets to all"), "credits-expected"));
    // No tip comes while the pointer rests on the page without a record for two seconds, longer
    // than the tip above took to come: the pause is the point.
    EXPECT_TRUE(TipOfRowBelowSelection(window, program, 3, "plain-tip", 2s).isNull())
        << "a page without a record has a tip";

    // The pack selected and expanded: its page is the row below it (were the pack not expanded,
    // the row below would be the page with the other record).
    const int start = SelectedRow(window);
    const int pack = SelectionAfter(window, "Down Right", start);
    ASSERT_GT(pack, 0);
    const QImage packTip = TipOfRowBelowSelection(window, program, 1, "pack-tip", GenerousDeadline);
    ExpectSamePixels(packTip,
                     ExpectedTip(ShadedCreditsWords("Caf\u00E9 \u2588\u2588", "from the pack"), "pack-expected"));

    PointerAway(window, program);
    ASSERT_TRUE(PressKeysAndWaitForEnd(*display_, window.id, "alt+F4", program));
    EXPECT_EQ(WaitForExit(program, 10), 0);
}

}  // namespace
}  // namespace torvtest
