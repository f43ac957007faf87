// The tree's tool tips as the browser sets them, in this process: the pointer resting on a page
// with a SAUCE record, in the folder and inside a zip, shows the record's words as they are
// (markup in a title shows as written); a page without one, a folder and a pack show none; and the
// record is read when the tip is asked for, so a page changed on disk shows its new record.
#include <filesystem>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QHelpEvent>
#include <QTextDocument>
#include <QToolTip>
#include <QTreeView>

#include "browser/browser_state.h"
#include "browser_test_support.h"
#include "pack_fixtures.h"
#include "platform/ui/window_internals.h"
#include "sauce_fixtures.h"
#include "test_support.h"

namespace {

using namespace torvtest;

QTreeView* View() { return dynamic_cast<QTreeView*>(platform::ControlWidget(Browser::FolderTree)); }

// The text the tip shows, lines joined by "\n": its label takes it for rich text or plain text as
// a label does, by the look of its first line.
std::string ShownTip() {
    QTextDocument document;
    const QString text = QToolTip::text();
    if (Qt::mightBeRichText(text)) document.setHtml(text);
    else document.setPlainText(text);
    return document.toPlainText().toStdString();
}

class TreeTipsTest : public BrowserTest {
protected:
    // Selects the item, as the user's pointer would find it in view, and lets the pointer rest on
    // it: the tip it brings up, "" when none comes within the time-out.
    std::string TipOf(const std::string& path, int timeoutMilliseconds = 5000) {
        QToolTip::hideText();
        PumpUntil([] { return !QToolTip::isVisible(); }, 5000);
        if (!Select(path)) return "(not listed)";
        QTreeView* view = View();
        view->scrollTo(view->currentIndex());
        const QPoint at = view->visualRect(view->currentIndex()).center();
        QHelpEvent rest(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(view->viewport(), &rest);
        if (!PumpUntil([] { return QToolTip::isVisible() && !QToolTip::text().isEmpty(); }, timeoutMilliseconds))
            return "";
        return ShownTip();
    }
};

TEST_F(TreeTipsTest, APagesTipShowsItsRecordInTheFolderAndInsideAZip) {
    const std::string markup = "<b>Dark</b> &amp; <i>Sun</i>";
    WriteInFolder("credits.ans", PageWithSauce("\x1B[1mhello\r\n", ShadedCredits(markup), {"Greets to all"}));
    WriteInFolder("plain.ans", "\x1B[1mno record here\r\n");
    WriteInFolder("art.zip", ZipBytes({{"inside/page.ans",
                                        PageWithSauce("page", ShadedCredits("Caf\x82 \xDB\xDB"), {"from the pack"}),
                                        false, false, false, true},
                                       {"inside/plain.ans", "no record"}}));
    std::filesystem::create_directory(FolderPath("sub"));
    StartBrowser();

    EXPECT_EQ(TipOf(FolderPath("credits.ans")), ShadedCreditsWords(markup, "Greets to all"));
    EXPECT_EQ(TipOf(FolderPath("art.zip/inside/page.ans")),
              ShadedCreditsWords("Caf\u00E9 \u2588\u2588", "from the pack"));
    // No record, no tip: the pointer rests on each for a second, as long as a tip takes to come.
    for (const char* name : {"plain.ans", "art.zip/inside/plain.ans", "sub", "art.zip"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(TipOf(FolderPath(name), 1000), "");
    }
}

TEST_F(TreeTipsTest, TheRecordIsReadWhenTheTipIsAskedFor) {
    WriteInFolder("credits.ans", PageWithSauce("page", ShadedCredits("First"), {"one"}));
    WriteInFolder("later.ans", "no record yet");
    StartBrowser();
    EXPECT_EQ(TipOf(FolderPath("credits.ans")), ShadedCreditsWords("First", "one"));
    EXPECT_EQ(TipOf(FolderPath("later.ans"), 1000), "");

    // Rewritten in place, as an editor saves: the tree lists the same items, their tips change.
    WriteFile(FolderPath("credits.ans"), PageWithSauce("page", ShadedCredits("Second"), {"two"}));
    WriteFile(FolderPath("later.ans"), PageWithSauce("page", ShadedCredits("Now"), {"at last"}));
    EXPECT_EQ(TipOf(FolderPath("credits.ans")), ShadedCreditsWords("Second", "two"));
    EXPECT_EQ(TipOf(FolderPath("later.ans")), ShadedCreditsWords("Now", "at last"));
}

}  // namespace
