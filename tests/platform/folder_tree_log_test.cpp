// The developers' log of the folder tree: a folder that cannot be read is shown empty, without a
// word to the user, and its reason, the system's own, goes to torv.tree on standard error when the
// log is turned on; with the log off nothing is printed.
#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/controls.h"
#include "platform/ui/folder_tree.h"
#include "platform/ui/windows.h"
#include "test_support.h"

namespace {

using torvtest::LoggedBy;

constexpr int Window = 1;
constexpr int Tree = 2;

// This thread without what lets root read any folder, so that permissions hold for it as for a
// user; restored at the end. The tree reads folders on the calling thread.
class WithoutPermissionOverride {
public:
    WithoutPermissionOverride() {
        syscall(SYS_capget, &header_, saved_);
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        syscall(SYS_capset, &header_, reduced);
    }
    ~WithoutPermissionOverride() { syscall(SYS_capset, &header_, saved_); }
    WithoutPermissionOverride(const WithoutPermissionOverride&) = delete;
    WithoutPermissionOverride& operator=(const WithoutPermissionOverride&) = delete;

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
};

// Folders nested below `top` until their path is longer than a path may be; the deepest path.
// Made and removed through descriptors, as no call takes their whole path.
constexpr int DeepLevels = PATH_MAX / 200 + 1;
const std::string DeepName(200, 'd');

std::string MakeDeepFolders(const std::string& top) {
    int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
    std::string path = top;
    for (int level = 0; level < DeepLevels && fd >= 0; ++level) {
        mkdirat(fd, DeepName.c_str(), 0755);
        const int inner = openat(fd, DeepName.c_str(), O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = inner;
        path += "/" + DeepName;
    }
    EXPECT_GE(fd, 0) << "deep folders could not be made";
    if (fd >= 0) close(fd);
    return path;
}

void RemoveDeepFolders(const std::string& top, int levels = DeepLevels) {
    if (levels == 0) return;
    const std::string below = top + "/" + DeepName;
    if (levels > 1) {
        // Each step goes on from inside the folder, so the path never grows.
        const int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0) return;
        const int saved = open(".", O_RDONLY | O_DIRECTORY);
        if (fchdir(fd) == 0) RemoveDeepFolders(DeepName, levels - 1);
        if (saved >= 0 && fchdir(saved) != 0) ADD_FAILURE() << "working folder lost";
        if (saved >= 0) close(saved);
        close(fd);
    }
    rmdir(below.c_str());
}

struct Unreadable {
    const char* name;
    // Makes the folder in `dir`; the folder's path.
    std::function<std::string(const std::string& dir)> make;
    // Done to the folder once the tree is open, or nothing.
    std::function<void(const std::string& folder)> afterOpening;
    std::string logged;  // what the log says of the folder, ending in the system's own reason
};

class FolderTreeLog : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = torvtest::TemporaryDirectory();
        ASSERT_TRUE(platform::OpenWindow(Window, 0, 0, 300, 300, "tree", platform::WindowHidden));
    }
    void TearDown() override {
        platform::FreeControl(Tree);
        platform::CloseWindow(Window);
    }
    // Opens the tree on `dir_` and looks for a file in the case's folder; what that printed.
    struct Looked {
        std::string folder;
        std::string printed;
    };
    Looked LookInto(const Unreadable& c, const std::string& rules) {
        const std::string folder = c.make(dir_);
        WithoutPermissionOverride asAUser;
        const std::string printed = LoggedBy(rules, [&] {
            ASSERT_TRUE(platform::FolderTree(Tree, Window, 0, 0, 300, 300, dir_ + "/*.ans"));
            if (c.afterOpening) c.afterOpening(folder);
            DIR* probe = opendir(folder.c_str());
            EXPECT_EQ(probe, nullptr) << "the folder can be read: the case shows nothing";
            if (probe) closedir(probe);
            EXPECT_EQ(platform::FolderTreeItem(Tree, folder + "/x.ans"), 0u);
        });
        platform::FreeControl(Tree);
        return {folder, printed};
    }
    std::string dir_;
};

std::vector<Unreadable> Cases() {
    return {
        {"gone since it was listed",
         [](const std::string& dir) {
             std::filesystem::create_directory(dir + "/gone");
             return dir + "/gone";
         },
         [](const std::string& folder) {
             EXPECT_NE(platform::FolderTreeItem(Tree, folder), 0u) << "the folder is not listed";
             std::filesystem::remove(folder);
         },
         ": cannot be read: No such file or directory"},
        {"without permission",
         [](const std::string& dir) {
             std::filesystem::create_directory(dir + "/locked");
             chmod((dir + "/locked").c_str(), 0);
             return dir + "/locked";
         },
         nullptr, ": cannot be read: Permission denied"},
        // Its parent is read and says it is a folder, but the folder's own path is too long to open.
        {"deeper than a path may reach", MakeDeepFolders, nullptr, ": cannot be read: File name too long"},
        // A link is looked up to learn what it points at, and this one points at itself.
        {"a link in a loop",
         [](const std::string& dir) {
             std::filesystem::create_symlink("loop.ans", dir + "/loop.ans");
             return dir + "/loop.ans";
         },
         nullptr, ": cannot be examined, taken as a file: Too many levels of symbolic links"},
    };
}

TEST_F(FolderTreeLog, TurnedOnItSaysWhyAFolderCouldNotBeReadOrExamined) {
    for (const Unreadable& c : Cases()) {
        SCOPED_TRACE(c.name);
        const Looked looked = LookInto(c, "torv.*=true");
        EXPECT_NE(looked.printed.find("torv.tree: " + looked.folder + c.logged + "\n"), std::string::npos)
            << looked.printed;
    }
    RemoveDeepFolders(dir_);
}

TEST_F(FolderTreeLog, OffByDefaultNothingIsPrinted) {
    for (const Unreadable& c : Cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LookInto(c, "").printed, "");
    }
    RemoveDeepFolders(dir_);
}

}  // namespace
