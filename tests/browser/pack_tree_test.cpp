// Packs in the folder tree: listed among the folders with an icon of their own, read when expanded
// into their folders and the entries that match the patterns, packs inside packs to the reader's
// depth, names from code page 437 shown as their characters, and hostile packs as empty folders in
// a tree that goes on working.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <QIcon>
#include <QImage>
#include <QTreeView>

#include "browser/browser_state.h"
#include "browser_test_support.h"
#include "pack_fixtures.h"
#include "platform/sys/packs.h"
#include "platform/ui/folder_tree.h"
#include "platform/ui/window_internals.h"
#include "test_support.h"

namespace {

using namespace torvtest;

// Writes packs built in memory into the browser's folder, starts the browser and compares what the
// tree lists with what went in. Items are looked up by path through the platform's tree functions,
// while shown names, icons and expansion come from the Qt view behind the control. A pack's
// entries have paths that continue the pack's own, as if it were a folder. The tree's state is 2
// for a folder or pack and 1 for a file. State and text describe the current selection, which the
// fixture's helpers move, so a check after a helper concerns the item it selected last.
bool Listed(const std::string& path) { return platform::FolderTreeItem(Browser::FolderTree, path) != 0; }

// Names, icons and expansion are read from the widget itself, so the tests see what a user would
// see.
QTreeView* View() { return dynamic_cast<QTreeView*>(platform::ControlWidget(Browser::FolderTree)); }

// Each helper selects its path first and so changes the selection. Expanded, Shown and Icon leave
// it on the path asked for, Siblings on the last sibling.
class PackTreeTest : public BrowserTest {
protected:
    // Selects the item and expands it as a click on its arrow does; the names the tree then shows
    // under it, in order.
    std::vector<std::string> Expanded(const std::string& path) {
        std::vector<std::string> shown;
        // A marker and not an empty list, because several tests expect an empty list: a pack
        // missing from the tree must not pass for an empty folder.
        if (!Select(path)) return {"(not listed)"};
        QTreeView* view = View();
        const QModelIndex item = view->currentIndex();
        view->expand(item);
        // Runs the event loop for a while so that the children can arrive before they are counted.
        PumpFor(300);
        for (int row = 0; row < view->model()->rowCount(item); ++row)
            shown.push_back(view->model()->index(row, 0, item).data().toString().toStdString());
        return shown;
    }
    // The name the tree shows for the item and its icon.
    std::string Shown(const std::string& path) {
        return Select(path) ? View()->currentIndex().data().toString().toStdString() : "(not listed)";
    }
    // Rendered at a fixed 16 x 16 so that two icons can be compared pixel by pixel. An item that
    // is not listed gives a null image.
    QImage Icon(const std::string& path) {
        if (!Select(path)) return {};
        return View()->currentIndex().data(Qt::DecorationRole).value<QIcon>().pixmap(16, 16).toImage();
    }
    // The texts of the items under the same parent, first to last, walked as Next walks them.
    std::vector<std::string> Siblings(const std::string& path) {
        std::vector<std::string> texts;
        if (!Select(path)) return texts;
        // Steps back until there is no earlier sibling, so the walk starts at the first item
        // whichever one was asked for.
        platform::TreeItem item = platform::FolderTreeSelection(Browser::FolderTree);
        while (platform::TreeItem before = platform::FolderTreeSibling(Browser::FolderTree, item, false)) item = before;
        // The text function reports only the selected item, so each sibling has to be selected to
        // be read.
        for (; item != 0; item = platform::FolderTreeSibling(Browser::FolderTree, item, true)) {
            platform::FolderTreeSelect(Browser::FolderTree, item);
            texts.push_back(platform::FolderTreeText(Browser::FolderTree));
        }
        return texts;
    }
};

// Each entry tests a rule: patterns ignore case (inner.NFO), dot files and anything in dot folders
// are hidden, numbers sort by value (B2 before b10), and a folder counts even if its files match
// nothing (other). The contents are distinct, so a read shows which entry it reached.
const std::vector<PackItem> ArtEntries = {
    {"page.ans", "page"},         {"Notes.DOC", "matches no pattern"}, {"sub/inner.NFO", "inner"},
    {"sub/deeper/x.txt", "deep"}, {".hidden.ans", "a dot entry"},      {".git/config.txt", "in a dot folder"},
    {"b10.ans", "ten"},           {"B2.ans", "two"},                   {"other/readme.doc", "matches no pattern"},
};

// The name becomes part of the test's name, where GoogleTest takes only letters, digits and
// underscores; format and filter go to LibarchivePack.
struct PackFormat {
    const char* name;
    const char* file;
    const char* format;
    const char* filter;
};

// Covers tar both bare and under four compressions, and one file name in capitals to show that the
// ending is recognised in either case.
const PackFormat Formats[] = {
    {"zip", "art.zip", "zip", ""},          {"seven_zip", "art.7z", "7zip", ""},
    {"tar", "art.tar", "ustar", ""},        {"tar_gz", "art.tar.gz", "pax", "gzip"},
    {"tbz2_upper_case", "ART.TBZ2", "ustar", "bzip2"}, {"txz", "art.txz", "pax", "xz"},
    {"tar_zst", "art.tar.zst", "pax", "zstd"},
};

class PackFormats : public PackTreeTest, public ::testing::WithParamInterface<PackFormat> {};

TEST_P(PackFormats, APackIsAFolderAmongTheFoldersThatExpandsToItsFoldersAndMatchingEntries) {
    const std::string pack = FolderPath(GetParam().file);
    WriteInFolder(GetParam().file, LibarchivePack(GetParam().format, GetParam().filter, ArtEntries));
    std::filesystem::create_directory(FolderPath("plain"));
    WriteInFolder("z.ans", "after the folders");
    StartBrowser();

    ASSERT_TRUE(Select(pack));
    EXPECT_EQ(platform::FolderTreeState(Browser::FolderTree), 2) << "a pack is selected as a folder";
    EXPECT_EQ(platform::FolderTreeText(Browser::FolderTree), pack);
    // Sorted with the files, the pack would come after "plain"; standing before it shows that it
    // is sorted by name among the folders.
    EXPECT_EQ(Siblings(pack), (std::vector<std::string>{pack, FolderPath("plain"), FolderPath("z.ans")}))
        << "packs sort among the folders";
    const QImage packIcon = Icon(pack), folderIcon = Icon(FolderPath("plain")), fileIcon = Icon(FolderPath("z.ans"));
    // Checked first, because a null icon would also differ from the other two and let the next
    // checks pass.
    EXPECT_FALSE(packIcon.isNull());
    EXPECT_NE(packIcon, folderIcon) << "a pack looks like a plain folder";
    EXPECT_NE(packIcon, fileIcon);

    // Folders come first, then files by name with case ignored and numbers compared by value.
    // Notes.DOC and the dot entries are gone.
    EXPECT_EQ(Expanded(pack), (std::vector<std::string>{"other", "sub", "B2.ans", "b10.ans", "page.ans"}));
    EXPECT_EQ(Expanded(pack + "/sub"), (std::vector<std::string>{"deeper", "inner.NFO"}));
    EXPECT_EQ(Expanded(pack + "/other"), std::vector<std::string>{}) << "a folder is listed even when nothing in it matches";
    // The selection is still on "other": a folder without visible children remains a folder.
    EXPECT_EQ(platform::FolderTreeState(Browser::FolderTree), 2);
    EXPECT_FALSE(Listed(pack + "/Notes.DOC"));
    EXPECT_FALSE(Listed(pack + "/.hidden.ans"));
    EXPECT_FALSE(Listed(pack + "/.git"));

    // The folder "deeper" has not been expanded, so selecting by path must reach entries below
    // unopened folders.
    ASSERT_TRUE(Select(pack + "/sub/deeper/x.txt"));
    EXPECT_EQ(platform::FolderTreeState(Browser::FolderTree), 1);
    EXPECT_EQ(platform::FolderTreeText(Browser::FolderTree), pack + "/sub/deeper/x.txt");
    EXPECT_EQ(Siblings(pack + "/page.ans"), (std::vector<std::string>{pack + "/other", pack + "/sub", pack + "/B2.ans",
                                                                      pack + "/b10.ans", pack + "/page.ans"}))
        << "Previous and Next walk a pack as they walk a folder";
    // The text names the entry for the pack reader.
    const auto bytes = platform::ReadPackFile(pack + "/b10.ans");
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "ten");
}

// The generator names each test after its format instead of its index, so the names must be
// unique.
INSTANTIATE_TEST_SUITE_P(Packs, PackFormats, ::testing::ValuesIn(Formats),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PackTreeTest, CodePage437NamesShowAsTheirCharactersAndTheTextIsTheirUtf8) {
    // 0x82 is é and 0x94 is ö in code page 437; the third name says it is UTF-8 already.
    WriteInFolder("names.zip", ZipBytes({{"\x82t\x82.ans", "summer"},
                                         {"gr\x94\xe1" "e/in.nfo", "greetings"},
                                         {"caf\xc3\xa9.txt", "coffee", true}}));
    StartBrowser();
    const std::string pack = FolderPath("names.zip");
    // The folder comes first, and é sorts after c. The literal is split before its last "e"
    // because a hex escape takes in every hex digit that follows.
    EXPECT_EQ(Expanded(pack), (std::vector<std::string>{"gr\xc3\xb6\xc3\x9f" "e", "caf\xc3\xa9.txt", "\xc3\xa9t\xc3\xa9.ans"}));
    EXPECT_EQ(Shown(pack + "/\xc3\xa9t\xc3\xa9.ans"), "\xc3\xa9t\xc3\xa9.ans");
    EXPECT_EQ(platform::FolderTreeText(Browser::FolderTree), pack + "/\xc3\xa9t\xc3\xa9.ans");
    ASSERT_TRUE(Select(pack + "/gr\xc3\xb6\xc3\x9f" "e/in.nfo"));
    // Reads by the text the tree gives, not by a path built here: the UTF-8 text must lead back to
    // an entry stored under its code page 437 bytes.
    const auto bytes = platform::ReadPackFile(platform::FolderTreeText(Browser::FolderTree));
    ASSERT_TRUE(bytes.has_value()) << "the text does not name the entry";
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "greetings");
}

TEST_F(PackTreeTest, PacksInsidePacksOpenToTheReadersDepthAndDeeperOnesAreEmpty) {
    // Its entry matches the patterns, so an empty listing further down can be due only to the
    // depth.
    const std::string third = ZipBytes({{"x.ans", "too deep"}});
    const std::string inner = LibarchivePack("7zip", "", {{"deep.ans", "deep"}, {"third.zip", third}});
    WriteInFolder("outer.zip", ZipBytes({{"top.ans", "top"}, {"in/inner.7z", inner}, {"in/other.doc", "no"}}));
    StartBrowser();
    const std::string outer = FolderPath("outer.zip");
    // The outer pack is not expanded first, and other.doc is left out by the patterns.
    EXPECT_EQ(Expanded(outer + "/in"), (std::vector<std::string>{"inner.7z"})) << "a pack inside is listed";
    EXPECT_EQ(platform::FolderTreeState(Browser::FolderTree), 2);
    // third.zip precedes deep.ans because a pack inside a pack also sorts among the folders.
    EXPECT_EQ(Expanded(outer + "/in/inner.7z"), (std::vector<std::string>{"third.zip", "deep.ans"}));
    EXPECT_EQ(platform::FolderTreeState(Browser::FolderTree), 2);
    ASSERT_TRUE(Select(outer + "/in/inner.7z/deep.ans"));
    EXPECT_EQ(platform::FolderTreeText(Browser::FolderTree), outer + "/in/inner.7z/deep.ans");
    // The outer pack is the first level and inner.7z the second; the third is listed but stays an
    // empty folder.
    EXPECT_EQ(Expanded(outer + "/in/inner.7z/third.zip"), std::vector<std::string>{}) << "past the reader's depth";
    EXPECT_EQ(platform::FolderTreeState(Browser::FolderTree), 2);
}

TEST_F(PackTreeTest, EntriesInUpTo63FoldersAreListedDeeperOnesLeftOut) {
    std::string folders63, folders64;
    // Both names share the first 63 folders, so the limit is tested from both sides within one
    // pack.
    for (int level = 0; level < 63; ++level) folders63 += "f/";
    folders64 = folders63 + "f/";
    WriteInFolder("deep.zip", ZipBytes({{folders63 + "listed.ans", "63"}, {folders64 + "left_out.ans", "64"}}));
    StartBrowser();
    const std::string pack = FolderPath("deep.zip");
    std::string inside = pack + "/" + folders63;
    // Drops the trailing slash, since the paths below add their own.
    inside.pop_back();
    EXPECT_TRUE(Listed(inside + "/listed.ans"));
    EXPECT_FALSE(Listed(inside + "/f/left_out.ans"));
    // Unlike a folder whose files merely match no pattern, which is listed, a folder beyond the
    // depth limit is not made at all.
    EXPECT_FALSE(Listed(inside + "/f")) << "a folder only the left-out entry needs";
}

TEST_F(PackTreeTest, PacksAddedOrChangedOnDiskShowTheirEntriesAndAFolderNamedLikeAPackStaysAFolder) {
    // What is on disk decides, not the name: this is a real directory, and its file must be listed
    // as one.
    std::filesystem::create_directory(FolderPath("looks.zip"));
    WriteInFolder("looks.zip/in.ans", "on disk");
    WriteInFolder("first.ans", "1");
    // A link counts as what it points at.
    WriteInFolder("real.zip", ZipBytes({{"via_link.ans", "x"}}));
    // The target is relative, so it resolves beside the link, inside the test folder.
    std::filesystem::create_symlink("real.zip", FolderPath("link.zip"));
    StartBrowser();
    ASSERT_TRUE(Select(FolderPath("looks.zip/in.ans")));
    EXPECT_EQ(platform::FolderTreeState(Browser::FolderTree), 1);
    EXPECT_EQ(Expanded(FolderPath("link.zip")), std::vector<std::string>{"via_link.ans"});
    WriteInFolder("later.zip", ZipBytes({{"new.ans", "new"}}));
    // Changes on disk reach the tree through the event loop, so the test pumps events until the
    // item appears, for up to five seconds.
    ASSERT_TRUE(PumpUntil([&] { return Listed(FolderPath("later.zip")); }, 5000)) << "a new pack appears";
    EXPECT_EQ(Expanded(FolderPath("later.zip")), std::vector<std::string>{"new.ans"});
    EXPECT_EQ(platform::FolderTreeState(Browser::FolderTree), 2);
    // Reading a pack must not end the watch on the folder that holds it.
    WriteInFolder("second.ans", "the folder is still watched");
    EXPECT_TRUE(PumpUntil([&] { return Listed(FolderPath("second.ans")); }, 5000));

    // Rewritten in place, and replaced as archivers do, by a new file renamed over it.
    WriteInFolder("later.zip", ZipBytes({{"rewritten.ans", "in place"}}));
    EXPECT_TRUE(PumpUntil([&] { return Listed(FolderPath("later.zip/rewritten.ans")); }, 5000))
        << "a pack rewritten in place still shows its old entries";
    // Not waited for: once the new entries show, the old ones must already be gone, so a listing
    // never mixes the two.
    EXPECT_FALSE(Listed(FolderPath("later.zip/new.ans")));
    WriteInFolder("replacement.tmp", ZipBytes({{"renamed.ans", "renamed over"}}));
    // The rename puts a different file under the same name, so the tree has to notice the
    // replacement and not only writes to the file it read before.
    std::filesystem::rename(FolderPath("replacement.tmp"), FolderPath("later.zip"));
    EXPECT_TRUE(PumpUntil([&] { return Listed(FolderPath("later.zip/renamed.ans")); }, 5000))
        << "a pack replaced by another still shows the old one's entries";
    EXPECT_FALSE(Listed(FolderPath("later.zip/rewritten.ans")));
    ASSERT_TRUE(Select(FolderPath("later.zip/renamed.ans")));
    EXPECT_EQ(platform::FolderTreeState(Browser::FolderTree), 1);
}

TEST_F(PackTreeTest, ThePackOfTheMostEntriesTheReaderListsIsListedWhole) {
    std::vector<ZipItem> items;
    // The entries are dealt out over 50 folders, 400 in each; p19999 lands in folder49 because
    // 19999 % 50 is 49. Together they make 20,050 items.
    for (int n = 0; n < 20000; ++n) items.push_back({"folder" + std::to_string(n % 50) + "/p" + std::to_string(n) + ".ans", "x"});
    WriteInFolder("big.zip", ZipBytes(items));
    // As many entries, each in a folder of its own: 40,000 items, the most a pack may make.
    std::vector<ZipItem> ownFolders;
    for (int n = 0; n < 20000; ++n) ownFolders.push_back({"f" + std::to_string(n) + "/p.ans", "x"});
    WriteInFolder("own.zip", ZipBytes(ownFolders));
    StartBrowser();
    EXPECT_EQ(Expanded(FolderPath("big.zip")).size(), 50u);
    EXPECT_TRUE(Listed(FolderPath("big.zip/folder49/p19999.ans")));
    EXPECT_TRUE(Listed(FolderPath("big.zip/folder0/p0.ans")));
    // Counts direct children only, here the folders; with one entry in each they make up the
    // 40,000 items.
    EXPECT_EQ(Expanded(FolderPath("own.zip")).size(), 20000u);
    EXPECT_TRUE(Listed(FolderPath("own.zip/f19999/p.ans")));
}

struct HostilePack {
    const char* name;
    const char* file;
    std::string bytes;
};

std::string TooManyEntries() {
    std::vector<ZipItem> items;
    // The <= is deliberate: it makes 20,001 entries, one more than the reader lists.
    for (int n = 0; n <= 20000; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "e%05d.ans", n);
        items.push_back({name, "x"});
    }
    return ZipBytes(items);
}

// Defined above HostilePacks because that array cuts its truncated zip from this string while it
// is being initialised, and globals in one file are initialised in order. The first 30 bytes hold
// only the fixed part of a zip's first local header, without even the entry's name.
const std::string Whole = ZipBytes({{"one.ans", std::string(4000, 'a'), false, false, false, true},
                                    {"two.ans", std::string(4000, 'b'), false, false, false, true}});

// One entry in 30,000 nested folders, the deepest a zip's 64 KB name holds.
std::string DeepFolders() {
    std::string name;
    // The name comes to 60,000 bytes of folders and 8 of file name, within the 65,535 a zip's
    // length field can express.
    for (int level = 0; level < 30000; ++level) name += "d/";
    return ZipBytes({{name + "deep.ans", "deep"}});
}

// 20,000 entries, each two folders deep in folders of its own: 60,000 items, half as many again
// as a pack may make.
std::string TwoFoldersEach() {
    std::vector<ZipItem> items;
    // The number keeps every path distinct, so no folders are shared. The entry count stays within
    // the reader's limit, which leaves the number of items as the reason to refuse.
    for (int n = 0; n < 20000; ++n) items.push_back({std::to_string(n) + "/f/x.ans", "x"});
    return ZipBytes(items);
}

// 20,000 entries, each in 60 folders of its own: a million folders from a pack the reader lists.
std::string ManyFolders() {
    std::string nested;
    // 59 folders and the numbered one make 60, below the 63 allowed, so neither the depth nor the
    // 20,000 entries rule this pack out; the 1,200,000 folders do.
    for (int level = 0; level < 59; ++level) nested += "f/";
    std::vector<ZipItem> items;
    for (int n = 0; n < 20000; ++n) items.push_back({std::to_string(n) + "/" + nested + "x.ans", "x"});
    return ZipBytes(items);
}

// The signature strings are built with an explicit length because they contain a zero byte, at
// which a plain literal would end.
const HostilePack HostilePacks[] = {
    {"text_named_zip", "text.zip", "this is text, not a pack"},
    {"empty_file", "empty.zip", ""},
    {"truncated_zip", "cut.zip", Whole.substr(0, 30)},
    {"seven_zip_signature_then_junk", "junk.7z", std::string("7z\xbc\xaf\x27\x1c\x00\x04", 8) + std::string(200, '\x55')},
    {"gzip_header_then_junk", "junk.tar.gz", std::string("\x1f\x8b\x08\x00", 4) + std::string(300, '\x77')},
    {"only_climbing_names", "climb.zip", ZipBytes({{"../up.ans", "x"}, {"a/../../b.ans", "y"}})},
    {"name_flagged_utf8_that_is_not", "flag.zip", ZipBytes({{"\xff\xfe.ans", "x", true}})},
    {"more_entries_than_the_limit", "many.zip", TooManyEntries()},
    {"thirty_thousand_folders_deep", "deep.zip", DeepFolders()},
    {"sixty_thousand_items", "items.zip", TwoFoldersEach()},
    {"a_million_folders", "folders.zip", ManyFolders()},
};

class HostilePacksInTree : public PackTreeTest, public ::testing::WithParamInterface<HostilePack> {};

TEST_P(HostilePacksInTree, AreEmptyFoldersAndTheTreeGoesOn) {
    const std::string pack = FolderPath(GetParam().file);
    WriteInFolder(GetParam().file, GetParam().bytes);
    // A file to select once the pack has been dealt with, to show that the tree still responds.
    WriteInFolder("after.ans", "after");
    StartBrowser();
    // An empty list means that the pack is listed and has no children; a pack that is not listed
    // would give the marker text instead.
    EXPECT_EQ(Expanded(pack), std::vector<std::string>{});
    EXPECT_EQ(platform::FolderTreeState(Browser::FolderTree), 2);
    EXPECT_EQ(platform::FolderTreeText(Browser::FolderTree), pack);
    // Meant for the pack of climbing names: its "../up.ans" must not turn up as a child of the
    // pack either.
    EXPECT_FALSE(Listed(pack + "/up.ans"));
    ASSERT_TRUE(Select(FolderPath("after.ans"))) << "the tree stopped";
    EXPECT_EQ(platform::FolderTreeState(Browser::FolderTree), 1);
    EXPECT_EQ(platform::FolderTreeText(Browser::FolderTree), FolderPath("after.ans"));
    // The item before after.ans must be the pack itself. Each pack's name comes later in the
    // alphabet than "after", so only sorting among the folders puts it in front.
    EXPECT_EQ(platform::FolderTreeSibling(Browser::FolderTree, platform::FolderTreeSelection(Browser::FolderTree), false),
              platform::FolderTreeItem(Browser::FolderTree, pack));
}

// Each test carries its case's name, so a failure says which kind of pack caused it.
INSTANTIATE_TEST_SUITE_P(Hostile, HostilePacksInTree, ::testing::ValuesIn(HostilePacks),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
