// The folder tree's listing and its grouping of a pack's entries, without a tree: which entries a
// folder lists and as what, the natural order, names kept as bytes, and the folders a pack's
// entry paths make.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/folder_listing.h"
#include "platform/ui/pack_folders.h"
#include "test_support.h"

namespace {

using platform::FolderEntry;

// The doubled semicolon leaves an empty piece, which must not become a pattern; PathsAndStamps
// checks that three remain. No pattern covers zip, so a pack in a list is there for being a pack,
// not for matching.
const std::vector<std::string> Patterns = platform::SplitPatterns("*.ans;;*.nfo;*.xm");

// Each entry as "name" for a file, "name/" for a folder, "name[pack]" for a pack.
std::vector<std::string> Shown(const std::vector<FolderEntry>& entries) {
    std::vector<std::string> shown;
    // The pack flag is asked first, so an entry carrying both flags would show as a pack.
    for (const FolderEntry& entry : entries) shown.push_back(entry.name + (entry.pack ? "[pack]" : entry.folder ? "/" : ""));
    return shown;
}

TEST(FolderListing, FoldersAndPacksComeFirstThenMatchingFilesInNaturalOrder) {
    const std::string dir = torvtest::TemporaryDirectory();
    for (const char* name : {"p10.ans", "P3.ans", "p2.ans", "x.XM", "notes.doc", ".hidden.ans", "B.zip", "A.ans", "a.ans"})
        torvtest::WriteFile(dir + "/" + name, "x");
    // A folder named like a pack has to stay a folder, hence "a.zip/" in the expected list. The
    // dot names must not appear at all.
    for (const char* name : {"sub", "a.zip", "Z", ".config"}) ASSERT_EQ(mkdir((dir + "/" + name).c_str(), 0755), 0);
    ASSERT_EQ(symlink("sub", (dir + "/link").c_str()), 0);         // counts as what it points at
    ASSERT_EQ(symlink("B.zip", (dir + "/linked.zip").c_str()), 0);
    ASSERT_EQ(symlink("gone", (dir + "/broken.nfo").c_str()), 0);  // a broken link is a file
    ASSERT_EQ(mkfifo((dir + "/pipe.ans").c_str(), 0644), 0);       // neither folder nor pack
    // Unlike pipe.ans, which its name lets in as a file, this one matches no pattern and is left
    // out.
    ASSERT_EQ(mkfifo((dir + "/pipe.zip").c_str(), 0644), 0);

    const platform::FolderLister lister(Patterns);
    const auto entries = lister.List(dir);
    ASSERT_TRUE(entries);
    // Names the collation takes as the same ("A.ans", "a.ans") go by their bytes.
    EXPECT_EQ(Shown(*entries), (std::vector<std::string>{"a.zip/", "B.zip[pack]", "link/", "linked.zip[pack]", "sub/",
                                                         "Z/", "A.ans", "a.ans", "broken.nfo", "p2.ans", "P3.ans",
                                                         "p10.ans", "pipe.ans", "x.XM"}));
    // Checks that Before agrees with the order List gave, pair by pair. It must hold strictly even
    // for "A.ans" and "a.ans". Writing i + 1 < size rather than i < size - 1 keeps an empty list
    // from wrapping round.
    for (std::size_t i = 0; i + 1 < entries->size(); ++i)
        EXPECT_TRUE(lister.Before((*entries)[i], (*entries)[i + 1])) << (*entries)[i].name;
}

TEST(FolderListing, NamesThatAreNotTextKeepTheirBytes) {
    const std::string dir = torvtest::TemporaryDirectory();
    // A lone E9 byte is not valid UTF-8. The second name is valid but begins with a byte order
    // mark, and is expected to lose bytes as text too.
    const std::string latin1 = "caf\xe9.ans", bom = "\xEF\xBB\xBFpage.ans";
    for (const std::string& name : {latin1, bom, std::string("plain.ans")}) torvtest::WriteFile(dir + "/" + name, "x");
    const auto entries = platform::FolderLister(Patterns).List(dir);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 3u);
    for (const FolderEntry& entry : *entries) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(platform::TextLosesBytes(entry.name), entry.name != "plain.ans");
        EXPECT_EQ(access(platform::ChildPath(dir, entry.name).c_str(), F_OK), 0) << "the bytes name the file";
    }
}

TEST(FolderListing, AFolderThatCannotBeReadIsNothingAndAStoppedReadingEndsEarly) {
    const std::string dir = torvtest::TemporaryDirectory();
    torvtest::WriteFile(dir + "/page.ans", "x");
    const platform::FolderLister lister(Patterns);
    // A missing folder and a plain file both give no list at all, which differs from a list with
    // nothing in it.
    EXPECT_FALSE(lister.List(dir + "/missing"));
    EXPECT_FALSE(lister.List(dir + "/page.ans"));
    // Set before the call, so the outcome doesn't hang on timing. The list is present but lacks
    // page.ans: a caller that stops a reading can't take the result as complete.
    const std::atomic<bool> stop{true};
    const auto stopped = lister.List(dir, &stop);
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(stopped->empty());
}

TEST(FolderListing, PathsAndStamps) {
    // Doubled and trailing slashes add no level of their own.
    EXPECT_EQ(platform::FoldersDownTo("/art//group/"), (std::vector<std::string>{"/", "/art", "/art/group"}));
    EXPECT_EQ(platform::FoldersDownTo("/"), (std::vector<std::string>{"/"}));
    EXPECT_EQ(platform::ChildPath("/", "art"), "/art");
    EXPECT_EQ(Patterns, (std::vector<std::string>{"*.ans", "*.nfo", "*.xm"}));

    const std::string dir = torvtest::TemporaryDirectory();
    torvtest::WriteFile(dir + "/pack.zip", "one");
    const QByteArray before = platform::ChangeStamp(dir + "/pack.zip");
    EXPECT_FALSE(before.isEmpty());
    EXPECT_EQ(platform::ChangeStamp(dir + "/pack.zip"), before);
    // Six bytes instead of three, so the size differs even if both writes get the same
    // modification time.
    torvtest::WriteFile(dir + "/pack.zip", "longer");
    EXPECT_NE(platform::ChangeStamp(dir + "/pack.zip"), before) << "a rewritten pack";
    // The path runs through a plain file, so the system finds nothing there to stamp.
    EXPECT_TRUE(platform::ChangeStamp(dir + "/pack.zip/inner.zip").isEmpty()) << "a pack inside a pack";
}

TEST(PackFolders, EntryPathsMakeTheFoldersTheyLieIn) {
    const std::string tooDeep = [] {
        std::string path;
        for (int i = 0; i < platform::MaxFoldersInPack; ++i) path += "d/";
        return path + "deep.ans";
    }();
    // Cuts the first "d/". If the limit were 3, tooDeep would be d/d/d/deep.ans and this
    // d/d/deep.ans.
    const std::string deepest = tooDeep.substr(2);  // one folder less: still listed
    const std::vector<std::string> paths = {"b.ans",     "sub/a.ans", "sub/deep/c.nfo", ".git/x.ans", "sub/.hidden/y.ans",
                                            "inner.zip", "doc.pdf",   "sub/a.ans.bak",  tooDeep,      deepest};
    const auto folders = platform::GroupInFolders("/art/pack.zip", paths, platform::FolderLister(Patterns));
    ASSERT_TRUE(folders);
    // Entries stand in the order the paths first name them, not sorted as List sorts, and a folder
    // named by several paths appears once.
    EXPECT_EQ(Shown(folders->at("")), (std::vector<std::string>{"b.ans", "sub/", "inner.zip[pack]", "d/"}));
    EXPECT_EQ(Shown(folders->at("sub")), (std::vector<std::string>{"a.ans", "deep/"}));
    EXPECT_EQ(Shown(folders->at("sub/deep")), (std::vector<std::string>{"c.nfo"}));
    const std::string deepestFolder = deepest.substr(0, deepest.rfind('/'));
    // Stops the test here if the folder is missing, since at() would throw.
    ASSERT_TRUE(folders->count(deepestFolder));
    EXPECT_EQ(Shown(folders->at(deepestFolder)), (std::vector<std::string>{"deep.ans"}));
    EXPECT_FALSE(folders->count(".git"));
    EXPECT_FALSE(folders->count("sub/.hidden"));
    // The deepest path accepted has one "d" folder less than the limit, each with its own key.
    // With a limit of 3 that makes 3 + 2 = 5; a sixth would mean tooDeep got in.
    EXPECT_EQ(folders->size(), 3u + platform::MaxFoldersInPack - 1) << "the root, sub, sub/deep and the d/ folders";
}

TEST(PackFolders, APackOfMoreItemsThanTheTreeListsIsNothing) {
    std::vector<std::string> paths;
    // Flat names make no folders, so the entries alone reach the limit exactly.
    for (std::size_t i = 0; i < platform::MaxItemsInPack; ++i) paths.push_back("e" + std::to_string(i) + ".ans");
    const platform::FolderLister lister(Patterns);
    EXPECT_TRUE(platform::GroupInFolders("/big.zip", paths, lister)) << "as many as the tree lists";
    paths.push_back("one-more.ans");
    // One entry over, and the whole pack is refused rather than cut short.
    EXPECT_FALSE(platform::GroupInFolders("/big.zip", paths, lister));
}

}  // namespace
