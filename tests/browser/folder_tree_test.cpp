// The folder tree as the browser uses it: which files it lists, its state and text, moving the
// selection among siblings, and names that are not UTF-8.
#include <filesystem>
#include <string>
#include <vector>

#include "browser/browser_state.h"
#include "browser_test_support.h"
#include "platform/ui/folder_tree.h"
#include "player_test_support.h"
#include "test_support.h"

namespace {

using namespace torvtest;

bool Listed(const std::string& path) { return platform::FolderTreeItem(Browser::FolderTree, path) != 0; }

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

TEST_F(BrowserTest, NamesThatAreNotUtf8AreListedAndTheirTextIsTheExactBytes) {
    // Latin-1 "café" and a stray continuation byte: neither is UTF-8.
    const std::string latin1 = std::string("caf") + '\xe9' + ".ans";
    const std::string stray = std::string("x") + '\x80' + "y.nfo";
    WriteInFolder(latin1, "hello");
    WriteInFolder(stray, "world");
    std::filesystem::create_directory(FolderPath(std::string("d") + '\xfc'));
    WriteInFolder(std::string("d") + '\xfc' + "/in.txt", "inside");
    StartBrowser();
    for (const std::string& name : {latin1, stray, std::string("d") + '\xfc' + "/in.txt"}) {
        SCOPED_TRACE(name);
        if (name.find('/') != std::string::npos) {
            ASSERT_TRUE(Select(FolderPath(std::string("d") + '\xfc')));
        }
        ASSERT_TRUE(Select(FolderPath(name)));
        EXPECT_EQ(platform::FolderTreeState(Browser::FolderTree), 1);
        EXPECT_EQ(platform::FolderTreeText(Browser::FolderTree), FolderPath(name));
    }
}

}  // namespace
