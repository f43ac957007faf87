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

SauceFields Credits(const std::string& title) {
    SauceFields fields;
    fields.title = title;
    fields.author = "Ren\x82";
    fields.group = "\xB0\xB1\xB2 ACiD \xB2\xB1\xB0";
    fields.date = "19960812";
    fields.flags = 1;
    fields.fontName = "IBM VGA";
    return fields;
}

std::string Words(const std::string& title, const std::string& comment) {
    return "Title: " + title +
           "\nAuthor: Ren\u00E9\nGroup: \u2591\u2592\u2593 ACiD \u2593\u2592\u2591\nDate: 1996-08-12\n"
           "Type: ANSi (Character)\nSize: 80 \u00D7 25 characters\niCE colour: yes\nFont: IBM VGA\n\n" + comment;
}

// Where the pointer rests on a row: right of any name's start, left of the scroll bar.
constexpr int RowX = 170;

class BrowserTipsTest : public BrowserOnDisplayTest {
protected:
    // The one tip the process shows, once it shows one, as the screen has it; null when none came
    // (the failure then says which windows the process shows and which is active).
    QImage TipShown(pid_t process, const std::string& name) const {
        std::vector<WindowGeometry> tips;
        if (!PollUntil([&] { return (tips = VisibleToolTips(*display_, process)).size() == 1; })) {
            std::string windows;
            for (const std::string& id : VisibleWindowIds(*display_, process)) windows += id + " ";
            ADD_FAILURE() << name << ": " << tips.size() << " tips; the process shows " << windows << "and "
                          << RunOnDisplay(*display_, "xdotool getactivewindow") << " is active";
            return {};
        }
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
        const QImage shot = TipShown(reference, name);
        ::kill(reference, SIGTERM);
        WaitForEnd(reference, 10);
        return shot;
    }
    // The pointer over the preview, away from the tree, and the program's tip gone.
    void PointerAway(const WindowGeometry& window, pid_t program) const {
        MovePointer(*display_, window, 600, 300);
        ASSERT_TRUE(PollUntil([&] { return VisibleToolTips(*display_, program).empty(); })) << "a tip stays up";
    }
    // Presses the keys on the tree and waits for its selection to leave row `from`; the row it is
    // on then, -1 when it never moved. Rows are read afresh each time: the folders above the start
    // folder may change meanwhile and move them.
    int SelectionAfter(const WindowGeometry& window, const std::string& keys, int from) const {
        PressKeys(*display_, window, keys);
        int now = -1;
        const bool moved = PollUntil([&] {
            now = SelectedTreeRow(Screenshot(*display_, window, Shot("tree")));
            return now > 0 && now != from;
        });
        return moved ? now : -1;
    }
    void ExpectSamePixels(const QImage& shown, const QImage& expected) const {
        ASSERT_FALSE(shown.isNull()) << "no tip came up";
        ASSERT_FALSE(expected.isNull()) << "the reference tip did not come up";
        EXPECT_EQ(shown.size(), expected.size());
        EXPECT_EQ(DifferingPixels(shown, expected, 0, 0, expected.width(), expected.height()), 0)
            << "the tip does not show the record's words";
    }
};

TEST_F(BrowserTipsTest, TheTipOfAPageInTheFolderAndInAZipShowsItsRecord) {
    // In the tree, under the start folder: art.zip (a folder), credits.ans, plain.ans.
    WriteFile(folder_ + "/credits.ans", PageWithSauce("\x1B[1mhello\r\n", Credits("Dark Sun"), {"Greets to all"}));
    WriteFile(folder_ + "/plain.ans", "\x1B[1mno record here\r\n");
    WriteFile(folder_ + "/art.zip",
              ZipBytes({{"page.ans", PageWithSauce("page", Credits("Caf\x82 \xDB\xDB"), {"from the pack"}),
                         false, false, false, true}}));
    const pid_t program = StartBrowser();
    ASSERT_GT(program, 0);
    const WindowGeometry window = WaitForBrowser(*display_, 30000, 842, 529);
    ASSERT_FALSE(window.id.empty()) << "no 842 x 529 browser window appeared";
    int start = -1;
    ASSERT_TRUE(PollUntil([&] { return (start = SelectedTreeRow(Screenshot(*display_, window, Shot("start")))) > 0; }))
        << "the start folder is not selected";

    // Each row is selected with the keys first, so that the pointer goes where the tree shows it.
    const int pack = SelectionAfter(window, "Down", start);
    ASSERT_GT(pack, 0);
    const int credits = SelectionAfter(window, "Down", pack);
    ASSERT_GT(credits, 0);
    MovePointer(*display_, window, RowX, credits);
    const QImage creditsTip = TipShown(program, "credits-tip");
    ExpectSamePixels(creditsTip, ExpectedTip(Words("Dark Sun", "Greets to all"), "credits-expected"));

    // The page without a record, the next row: no tip comes while the pointer rests on it for two
    // seconds, longer than the tip above took to come.
    PointerAway(window, program);
    const int plain = SelectionAfter(window, "Down", credits);
    ASSERT_GT(plain, 0);
    MovePointer(*display_, window, RowX, plain);
    EXPECT_FALSE(PollUntil([&] { return !VisibleToolTips(*display_, program).empty(); }, 2s))
        << "a page without a record has a tip";

    // The pack, expanded: its page is the row after it (were it not expanded, the row after it
    // would be the page above, whose tip differs).
    PointerAway(window, program);
    const int packAgain = SelectionAfter(window, "Up Up", plain);
    ASSERT_GT(packAgain, 0);
    const int inPack = SelectionAfter(window, "Right Down", packAgain);
    ASSERT_GT(inPack, 0);
    MovePointer(*display_, window, RowX, inPack);
    const QImage packTip = TipShown(program, "pack-tip");
    ExpectSamePixels(packTip, ExpectedTip(Words("Caf\u00E9 \u2588\u2588", "from the pack"), "pack-expected"));

    PointerAway(window, program);
    ASSERT_TRUE(PressUntilEnded(*display_, window.id, "alt+F4", program));
    EXPECT_EQ(WaitForExit(program, 10), 0);
}

}  // namespace
}  // namespace torvtest
