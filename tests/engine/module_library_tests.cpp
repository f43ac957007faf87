// The binding itself: which library files it agrees to load, and what it does when a library lacks
// an export.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "engine_test_support.h"
#include "modplay/module_library.h"
#include "platform/sys/libraries.h"
#include "test_support.h"

namespace torvtest {
namespace {

constexpr int Lib = ModuleLibraryNumber;

// A copy of a library in a fresh directory, under the installed name.
std::string CopyAsInstalled(const std::string& library, mode_t mode) {
    const std::string path = TemporaryDirectory() + "/bassmod.dll";
    std::filesystem::copy_file(library, path);
    chmod(path.c_str(), mode);
    return path;
}

// A library file owned by someone else: a copy given away when this is root, otherwise a library
// of the system, which root owns.
std::string LibraryOfAnotherUser() {
    if (geteuid() == 0) {
        const std::string path = CopyAsInstalled(BuiltEngine(), 0755);
        EXPECT_EQ(chown(path.c_str(), 65534, 65534), 0);
        return path;
    }
    for (const char* candidate : {"/usr/lib/x86_64-linux-gnu/libopenmpt.so.0", "/lib/x86_64-linux-gnu/libc.so.6",
                                  "/usr/lib/libopenmpt.so.0"})
        if (std::filesystem::exists(candidate)) return candidate;
    return {};
}

TEST(ModuleLibraryFile, OnlyAPrivateRegularFileIsLoaded) {
    struct Case {
        const char* what;
        std::function<std::string()> make;
        bool loads;
    };
    const Case cases[] = {
        {"private copy", [] { return CopyAsInstalled(BuiltEngine(), 0755); }, true},
        {"owner-only copy", [] { return CopyAsInstalled(BuiltEngine(), 0600); }, true},
        {"group may write", [] { return CopyAsInstalled(BuiltEngine(), 0775); }, false},
        {"others may write", [] { return CopyAsInstalled(BuiltEngine(), 0757); }, false},
        {"another user's file", [] { return LibraryOfAnotherUser(); }, false},
        {"missing", [] { return TemporaryDirectory() + "/bassmod.dll"; }, false},
        {"directory", [] {
             const std::string path = TemporaryDirectory() + "/bassmod.dll";
             std::filesystem::create_directory(path);
             return path;
         }, false},
        {"named pipe", [] {
             const std::string path = TemporaryDirectory() + "/bassmod.dll";
             mkfifo(path.c_str(), 0600);
             return path;
         }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = c.make();
        ASSERT_FALSE(path.empty());
        const int result = ModuleLibrary::Init(Lib, path, -3, 44100, 0x30);
        EXPECT_EQ(result != 0, c.loads);
        EXPECT_EQ(platform::IsLibrary(Lib), c.loads);
        if (!c.loads) {
            EXPECT_EQ(ModuleLibrary::ErrorText(Lib), "Can't Open the File");
        }
        ModuleLibrary::Free(Lib);
    }
}

TEST(ModuleLibraryFile, ALibraryMissingExportsYieldsZero) {
    ASSERT_NE(ModuleLibrary::Init(Lib, CopyAsInstalled(PartialEngineFixture(), 0755), -3, 44100, 0x30), 0);
    const std::string path = WriteDemoModule(ModuleFormat::Mod);
    std::vector<std::int16_t> buffer(BrowserBuffer / 2, 1);

    EXPECT_EQ(ModuleLibrary::MusicLoad(Lib, 0, path.c_str(), 0, 0, LoopAndLength), 0);
    EXPECT_EQ(ModuleLibrary::MusicDecode(Lib, buffer.data(), BrowserBuffer), 0);
    EXPECT_EQ(buffer.front(), 1) << "nothing was called to write the buffer";
    EXPECT_EQ(ModuleLibrary::MusicGetLength(Lib, 1), 0);
    EXPECT_EQ(ModuleLibrary::MusicGetName(Lib), "");
    EXPECT_EQ(ModuleLibrary::MusicSetAmplify(Lib, 50), 0);
    EXPECT_EQ(ModuleLibrary::MusicSetPosition(Lib, 0, 0), 0);
    // The fixture's error code is one the table has no row for.
    EXPECT_EQ(ModuleLibrary::ErrorText(Lib), "Some Other Mystery Error with no code");
    EXPECT_EQ(ModuleLibrary::Free(Lib), 0);
    EXPECT_FALSE(platform::IsLibrary(Lib));
}

TEST(ModuleLibraryFile, EveryCallLooksTheExportUpAgain) {
    ASSERT_NE(ModuleLibrary::Init(Lib, BuiltEngine(), -3, 44100, 0x30), 0);
    ASSERT_NE(ModuleLibrary::MusicLoad(Lib, 0, WriteDemoModule(ModuleFormat::Xm).c_str(), 0, 0, LoopAndLength), 0);
    // Another library under the same number: the next call goes to it, not to a remembered address.
    ASSERT_TRUE(platform::OpenPrivateLibrary(Lib, CopyAsInstalled(PartialEngineFixture(), 0755)));
    std::vector<std::int16_t> buffer(BrowserBuffer / 2);
    EXPECT_EQ(ModuleLibrary::MusicDecode(Lib, buffer.data(), BrowserBuffer), 0);
    platform::CloseLibrary(Lib);
    EXPECT_EQ(ModuleLibrary::MusicDecode(Lib, buffer.data(), BrowserBuffer), 0);
}

}  // namespace
}  // namespace torvtest
