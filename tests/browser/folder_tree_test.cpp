// The folder tree as the browser uses it: which files it lists, its state and text, moving the
// selection among siblings, names that are not UTF-8, and the records it keeps of items it handed
// out.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTreeView>

#include "browser/browser_state.h"
#include "browser_test_support.h"
#include "platform/ui/folder_tree.h"
#include "platform/ui/folder_tree_testing.h"
#include "platform/ui/window_internals.h"
#include "player_test_support.h"
#include "test_support.h"

namespace {

using namespace torvtest;

bool Listed(const std::string& path) { return platform::FolderTreeItem(Browser::FolderTree, path) != 0; }

QTreeView* View() { return dynamic_cast<QTreeView*>(platform::ControlWidget(Browser::FolderTree)); }

// The browser's window as the screen shows it; null before its first paint.
QImage WindowOnScreen() {
    const QWidget* window = platform::WindowClientArea(Browser::Window)->window();
    return QGuiApplication::primaryScreen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// Whether the part of the shot that shows the tree's rows is all of one colour: no row drawn.
bool TreeBlank(const QImage& shot) {
    const QWidget* rows = View()->viewport();
    const QRect area(rows->mapTo(rows->window(), QPoint(0, 0)), rows->size());
    const QRgb first = shot.pixel(area.topLeft());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (shot.pixel(x, y) != first) return false;
    return true;
}

// Whether the window shows anything: a window not yet painted is one colour, or null.
bool Painted(const QImage& shot) {
    if (shot.isNull()) return false;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixel(x, y) != shot.pixel(0, 0)) return true;
    return false;
}

// Holds the tree's reading of its start folder while it lives.
struct HeldReading {
    HeldReading() { platform::HoldFolderTreeReading(true); }
    ~HeldReading() { Release(); }
    void Release() { platform::HoldFolderTreeReading(false); }
};

TEST_F(BrowserTest, TreeListsMatchingFilesWhateverTheirCaseAndFoldersButNoHiddenEntries) {
    WriteInFolder("x.XM", "not really a module");
    WriteInFolder("page.ans", "text");
    WriteInFolder("notes.doc", "not ours");
    WriteInFolder("Makefile", "no extension");
    WriteInFolder(".hidden.ans", "a dot file");
    std::filesystem::create_directory(FolderPath("sub"));
    std::filesystem::create_directory(FolderPath(".config"));
    StartBrowser();

    // The start folder is selected and is a folder.
    EXPECT_EQ(platform::FolderTreeState(Browser::FolderTree), 2);
    EXPECT_EQ(platform::FolderTreeText(Browser::FolderTree), folder_);

    ASSERT_TRUE(PumpUntil([&] { return Listed(FolderPath("page.ans")); }, 5000));
    PumpFor(200);  // the rest of the folder's entries
    EXPECT_TRUE(Listed(FolderPath("x.XM")));
    EXPECT_TRUE(Listed(FolderPath("sub")));
    EXPECT_FALSE(Listed(FolderPath("notes.doc")));
    EXPECT_FALSE(Listed(FolderPath("Makefile")));
    EXPECT_FALSE(Listed(FolderPath(".hidden.ans")));
    EXPECT_FALSE(Listed(FolderPath(".config")));

    ASSERT_TRUE(Select(FolderPath("x.XM")));
    EXPECT_EQ(platform::FolderTreeState(Browser::FolderTree), 1);
    EXPECT_EQ(platform::FolderTreeText(Browser::FolderTree), FolderPath("x.XM"));
    ASSERT_TRUE(Select(FolderPath("sub")));
    EXPECT_EQ(platform::FolderTreeState(Browser::FolderTree), 2);
}

TEST_F(BrowserTest, TreeFollowsFilesAddedAndRemovedOnDisk) {
    WriteInFolder("first.ans", "1");
    StartBrowser();
    ASSERT_TRUE(PumpUntil([&] { return Listed(FolderPath("first.ans")); }, 5000));
    WriteInFolder("later.nfo", "2");
    EXPECT_TRUE(PumpUntil([&] { return Listed(FolderPath("later.nfo")); }, 5000)) << "a new file appears";
    std::filesystem::remove(FolderPath("first.ans"));
    EXPECT_TRUE(PumpUntil([&] { return !Listed(FolderPath("first.ans")); }, 5000)) << "a removed file goes";
}

// The names the view shows under `folder`, top to bottom, as the rows are laid out on screen.
std::vector<std::string> RowsShownUnder(const std::string& folder) {
    QTreeView* view = View();
    std::vector<std::string> shown;
    if (!Listed(folder)) return shown;
    platform::FolderTreeSelect(Browser::FolderTree, platform::FolderTreeItem(Browser::FolderTree, folder));
    const QModelIndex start = view->currentIndex();
    view->expand(start);
    for (QModelIndex row = view->indexBelow(start); row.isValid() && row.parent() == start; row = view->indexBelow(row))
        shown.push_back(row.data().toString().toStdString());
    return shown;
}

// Files and folders added on disk to a listed folder take their places among the rows as a fresh
// listing would give them: first, between and last, numbers by value, folders first, and a name
// that differs from another only in case beside it, in the order a new tree shows the two.
TEST_F(BrowserTest, EntriesAddedOnDiskLandInTheirPlaceAmongTheRows) {
    std::filesystem::create_directory(FolderPath("k"));
    for (const char* name : {"b.ans", "d.ans", "p9.ans"}) WriteInFolder(name, name);
    StartBrowser();
    ASSERT_TRUE(PumpUntil([&] { return Listed(FolderPath("p9.ans")); }, 5000));
    ASSERT_EQ(RowsShownUnder(folder_), (std::vector<std::string>{"k", "b.ans", "d.ans", "p9.ans"}));

    struct Round {
        const char* what;
        std::vector<std::string> files, folders;
        std::vector<std::string> shown;
    } const rounds[] = {
        {"first, between and last at once", {"a.ans", "c.ans", "z.ans"}, {"m"},
         {"k", "m", "a.ans", "b.ans", "c.ans", "d.ans", "p9.ans", "z.ans"}},
        {"a number by value, a folder first of all", {"p10.ans"}, {"a"},
         {"a", "k", "m", "a.ans", "b.ans", "c.ans", "d.ans", "p9.ans", "p10.ans", "z.ans"}},
        {"the same name in capitals", {"B.ans"}, {},
         {"a", "k", "m", "a.ans", "B.ans", "b.ans", "c.ans", "d.ans", "p9.ans", "p10.ans", "z.ans"}},
    };
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.what);
        for (const std::string& name : round.folders) std::filesystem::create_directory(FolderPath(name));
        for (const std::string& name : round.files) WriteInFolder(name, name);
        const auto allListed = [&] {
            for (const auto* names : {&round.files, &round.folders})
                for (const std::string& name : *names)
                    if (!Listed(FolderPath(name))) return false;
            return true;
        };
        ASSERT_TRUE(PumpUntil(allListed, 5000));
        EXPECT_EQ(RowsShownUnder(folder_), round.shown);
    }
}

TEST_F(BrowserTest, SiblingsAreTheItemsBeforeAndAfterUnderTheSameParentWithoutWrapping) {
    for (const char* name : {"a.ans", "b.ans", "c.ans"}) WriteInFolder(name, name);
    std::filesystem::create_directory(FolderPath("sub"));
    WriteInFolder("sub/inner.ans", "deeper");
    StartBrowser();
    ASSERT_TRUE(Select(FolderPath("b.ans")));
    PumpFor(200);
    const platform::TreeItem b = platform::FolderTreeSelection(Browser::FolderTree);
    const platform::TreeItem a = platform::FolderTreeSibling(Browser::FolderTree, b, false);
    const platform::TreeItem c = platform::FolderTreeSibling(Browser::FolderTree, b, true);
    EXPECT_EQ(a, platform::FolderTreeItem(Browser::FolderTree, FolderPath("a.ans")));
    EXPECT_EQ(c, platform::FolderTreeItem(Browser::FolderTree, FolderPath("c.ans")));
    EXPECT_EQ(platform::FolderTreeSibling(Browser::FolderTree, c, true), 0u) << "no wrap after the last";
    // Folders come first, as in the desktop's file managers.
    const platform::TreeItem sub = platform::FolderTreeSibling(Browser::FolderTree, a, false);
    EXPECT_EQ(sub, platform::FolderTreeItem(Browser::FolderTree, FolderPath("sub")));
    EXPECT_EQ(platform::FolderTreeSibling(Browser::FolderTree, sub, false), 0u) << "no wrap before the first";
    EXPECT_EQ(platform::FolderTreeSibling(Browser::FolderTree, 0, true), 0u);
}

TEST_F(BrowserTest, TreeOrderIsFoldersFirstThenNamesWithoutRegardToCaseAndNumbersByValue) {
    // Byte order would give P3, p10, p2, sub; a case-blind text order p10, p2, P3 after sub.
    for (const char* name : {"p10.ans", "P3.ans", "p2.ans"}) WriteInFolder(name, name);
    std::filesystem::create_directory(FolderPath("sub"));
    StartBrowser();
    ASSERT_TRUE(Select(FolderPath("p2.ans")));
    PumpFor(200);  // the rest of the folder's entries

    std::vector<std::string> order;
    platform::TreeItem item = platform::FolderTreeSelection(Browser::FolderTree);
    while (platform::TreeItem before = platform::FolderTreeSibling(Browser::FolderTree, item, false)) item = before;
    for (; item != 0; item = platform::FolderTreeSibling(Browser::FolderTree, item, true)) {
        platform::FolderTreeSelect(Browser::FolderTree, item);
        order.push_back(platform::FolderTreeText(Browser::FolderTree));
    }
    EXPECT_EQ(order, (std::vector<std::string>{FolderPath("sub"), FolderPath("p2.ans"), FolderPath("P3.ans"),
                                               FolderPath("p10.ans")}));
}

// Names the order takes as the same, side by side among many: each is found as itself.
TEST_F(BrowserTest, NamesThatDifferOnlyInCaseAreEachFoundAsThemselves) {
    for (int number = 0; number < 50; ++number) WriteInFolder("page " + std::to_string(number) + ".ans", "page");
    const std::vector<std::string> files = {"Same.ans", "same.ans", "SAME.ans"}, folders = {"sub", "Sub"};
    for (const std::string& name : files) WriteInFolder(name, name);
    for (const std::string& name : folders) std::filesystem::create_directory(FolderPath(name));
    StartBrowser();
    for (const std::string& name : {files[0], files[1], files[2], folders[0], folders[1]}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(Select(FolderPath(name)));
        EXPECT_EQ(platform::FolderTreeText(Browser::FolderTree), FolderPath(name));
    }
}

TEST_F(BrowserTest, LinksCountAsWhatTheyPointAtAndABrokenOneAsAFile) {
    std::filesystem::create_directory(FolderPath("real"));
    WriteInFolder("real/inner.ans", "inside");
    WriteInFolder("page.ans", "text");
    std::filesystem::create_directory_symlink("real", FolderPath("linked"));
    std::filesystem::create_symlink("page.ans", FolderPath("linked page.ans"));
    std::filesystem::create_symlink("gone.ans", FolderPath("broken.ans"));
    std::filesystem::create_symlink("real", FolderPath("folder link.ans"));  // a folder, whatever its name
    StartBrowser();
    ASSERT_TRUE(PumpUntil([&] { return Listed(FolderPath("page.ans")); }, 5000));

    const struct {
        const char* name;
        int state;
    } cases[] = {{"linked", 2}, {"linked page.ans", 1}, {"broken.ans", 1}, {"folder link.ans", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Select(FolderPath(c.name)));
        EXPECT_EQ(platform::FolderTreeState(Browser::FolderTree), c.state);
    }
    EXPECT_TRUE(Listed(FolderPath("linked/inner.ans"))) << "a linked folder opens like a folder";
}

TEST_F(BrowserTest, NamesThatAreNotUtf8AreListedAndTheirTextIsTheExactBytes) {
    // Latin-1 "café" and a stray continuation byte: neither is UTF-8.
    const std::string latin1 = std::string("caf") + '\xe9' + ".ans";
    const std::string stray = std::string("x") + '\x80' + "y.nfo";
    // UTF-8, but its text drops the leading byte order mark.
    const std::string marked = "\xEF\xBB\xBFmarked.asc";
    // Shaped like UTF-8 but not: overlong in three and in four bytes, past U+10FFFF, a surrogate.
    const std::vector<std::string> almost = {"\xe0\x80\xaf.ans", "\xf0\x80\x80\xaf.diz", "\xf4\x90\x80\x80.nfo",
                                             "\xed\xa0\x80.txt"};
    WriteInFolder(latin1, "hello");
    WriteInFolder(stray, "world");
    WriteInFolder(marked, "marked");
    for (const std::string& name : almost) WriteInFolder(name, "almost");
    std::filesystem::create_directory(FolderPath(std::string("d") + '\xfc'));
    WriteInFolder(std::string("d") + '\xfc' + "/in.txt", "inside");
    StartBrowser();
    std::vector<std::string> names = {latin1, stray, marked, std::string("d") + '\xfc' + "/in.txt"};
    names.insert(names.end(), almost.begin(), almost.end());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        if (name.find('/') != std::string::npos) {
            ASSERT_TRUE(Select(FolderPath(std::string("d") + '\xfc')));
        }
        ASSERT_TRUE(Select(FolderPath(name)));
        EXPECT_EQ(platform::FolderTreeState(Browser::FolderTree), 1);
        EXPECT_EQ(platform::FolderTreeText(Browser::FolderTree), FolderPath(name));
    }
}

TEST_F(BrowserTest, ItemsRemovedOnDiskLeaveNoRecordBehind) {
    std::filesystem::create_directory(FolderPath("sub"));
    for (const char* name : {"sub/a.ans", "sub/b.ans", "here.ans"}) WriteInFolder(name, name);
    StartBrowser();
    ASSERT_TRUE(Select(FolderPath("here.ans")));
    ASSERT_TRUE(PumpUntil([&] { return Listed(FolderPath("sub/a.ans")) && Listed(FolderPath("sub/b.ans")); }, 5000));
    ASSERT_EQ(platform::FolderTreeKeptItems(Browser::FolderTree, FolderPath("sub")), 2u) << "asked for, kept";
    std::filesystem::remove_all(FolderPath("sub"));
    ASSERT_TRUE(PumpUntil([&] { return !Listed(FolderPath("sub")); }, 5000));
    EXPECT_EQ(platform::FolderTreeSelection(Browser::FolderTree), platform::FolderTreeItem(Browser::FolderTree, FolderPath("here.ans")))
        << "the selection stayed";
    EXPECT_EQ(platform::FolderTreeKeptItems(Browser::FolderTree, FolderPath("sub")), 0u);
}

// The start folder's rows are held back, as on a slow disk, until the window has painted: the
// first paint shows the window with the tree empty, and the rows come after, by themselves, with the
// start folder selected. No call is made on the tree before that, as any would wait for the rows.
TEST_F(BrowserTest, TheWindowPaintsBeforeItsStartFolderIsReadAndTheRowsComeAfter) {
    constexpr int Pages = 2000;
    for (int number = 0; number < Pages; ++number) WriteInFolder("page " + std::to_string(number) + ".ans", "page");
    HeldReading held;
    StartBrowser();
    QImage first;
    const bool painted = PumpUntil([&] { return Painted(first = WindowOnScreen()); }, 10000);
    const int rowsAtFirstPaint = View()->model()->rowCount();
    const bool blankAtFirstPaint = painted && TreeBlank(first);
    held.Release();
    ASSERT_TRUE(painted) << "the window never painted";
    EXPECT_EQ(rowsAtFirstPaint, 0) << "the window waited for its start folder";
    EXPECT_TRUE(blankAtFirstPaint) << "rows on the screen at the first paint";

    QImage later;
    EXPECT_TRUE(PumpUntil([&] { return !TreeBlank(later = WindowOnScreen()); }, 10000))
        << "the start folder's rows never came on the screen";
    EXPECT_GT(View()->model()->rowCount(), 0);
    EXPECT_EQ(platform::FolderTreeState(Browser::FolderTree), 2);
    EXPECT_EQ(platform::FolderTreeText(Browser::FolderTree), folder_) << "the start folder is not selected";
    EXPECT_TRUE(Listed(FolderPath("page " + std::to_string(Pages - 1) + ".ans")));
}

// A file added to the start folder once it has been read, before its rows are in and its watch is
// set, is listed all the same.
TEST_F(BrowserTest, AFileAddedWhileTheStartFolderIsBeingTakenInIsListed) {
    WriteInFolder("first.ans", "1");
    HeldReading held;
    StartBrowser();
    ASSERT_TRUE(PumpUntil([] { return platform::FolderTreeReadingHeld(); }, 10000));
    WriteInFolder("later.ans", "2");
    held.Release();
    ASSERT_TRUE(PumpUntil([&] { return Listed(FolderPath("first.ans")); }, 5000));
    EXPECT_TRUE(PumpUntil([&] { return Listed(FolderPath("later.ans")); }, 5000)) << "the change was missed";
}

// A folder of 10,000 pages walked with Next to its end, then left as a user leaves it.
enum class Leave { CollapseIt, SelectElsewhere, RemoveIt };

struct Leaving {
    const char* name;
    Leave how;
};

const Leaving Leavings[] = {
    {"collapsed", Leave::CollapseIt},
    {"selection_elsewhere", Leave::SelectElsewhere},
    {"removed_from_disk", Leave::RemoveIt},
};

class WalkedFolder : public BrowserTest, public ::testing::WithParamInterface<Leaving> {};

TEST_P(WalkedFolder, TheTreeKeepsNoRecordOfItsItemsOnceLeft) {
    constexpr int Pages = 10000;
    std::filesystem::create_directory(FolderPath("pages"));
    const auto page = [this](int number) {
        char name[32];
        std::snprintf(name, sizeof name, "pages/p%05d.asc", number);
        return FolderPath(name);
    };
    for (int number = 0; number < Pages; ++number) WriteFile(page(number), "page\r\n");
    WriteInFolder("elsewhere.asc", "elsewhere");
    const std::string folder = FolderPath("pages");
    StartBrowser();
    ASSERT_TRUE(Select(page(0)));
    ASSERT_TRUE(PumpUntil([&] { return Listed(page(Pages - 1)); }, 10000));
    ASSERT_TRUE(Select(page(0)));

    // Next's steps in the tree, as Next takes them. Next also opens each page, which asks the tree
    // for no item and makes a walk of 10,000 pages slow (the Next benchmark walks with the button).
    for (int step = 1; step < Pages; ++step) {
        const platform::TreeItem item = platform::FolderTreeSelection(Browser::FolderTree);
        platform::FolderTreeSelect(Browser::FolderTree, platform::FolderTreeSibling(Browser::FolderTree, item, true));
    }
    ASSERT_EQ(platform::FolderTreeText(Browser::FolderTree), page(Pages - 1)) << "walked to the end";
    EXPECT_EQ(platform::FolderTreeKeptItems(Browser::FolderTree, folder), 1u) << "the selection, none of the pages walked past";

    // Items asked for while the selection stays are kept for the program to use.
    const platform::TreeItem last = platform::FolderTreeSelection(Browser::FolderTree);
    ASSERT_NE(platform::FolderTreeSibling(Browser::FolderTree, last, false), 0u);
    ASSERT_EQ(platform::FolderTreeKeptItems(Browser::FolderTree, folder), 2u);

    switch (GetParam().how) {
    case Leave::CollapseIt: {
        // As a click on the folder's arrow does.
        auto* view = dynamic_cast<QTreeView*>(platform::ControlWidget(Browser::FolderTree));
        ASSERT_NE(view, nullptr);
        view->collapse(view->currentIndex().parent());
        ASSERT_FALSE(view->isExpanded(view->currentIndex().parent()));
        break;
    }
    case Leave::SelectElsewhere: ASSERT_TRUE(Select(FolderPath("elsewhere.asc"))); break;
    case Leave::RemoveIt:
        std::filesystem::remove_all(folder);
        ASSERT_TRUE(PumpUntil([&] { return !Listed(folder); }, 10000));
        break;
    }
    EXPECT_EQ(platform::FolderTreeKeptItems(Browser::FolderTree, folder), 0u);
}

INSTANTIATE_TEST_SUITE_P(Leavings, WalkedFolder, ::testing::ValuesIn(Leavings),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
