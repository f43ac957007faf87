// Installing the module library as start-up does, on real temporary directories: the system
// directory comes from XDG_DATA_HOME, the current directory is one the test changes into. Each
// build of the engine has a folder of its own in the system directory.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

#include "app/install_assets.h"
#include "app/install_library.h"
#include "modplay/module_library.h"
#include "module_writer.h"
#include "platform/sys/files.h"
#include "shell/shared_state.h"
#include "test_support.h"

namespace torvtest {
namespace {

namespace fs = std::filesystem;

std::string Embedded() { return {reinterpret_cast<const char*>(ModuleLibraryFile), ModuleLibraryFileSize}; }

int Install(const std::string& engine) {
    return InstallModuleLibrary(reinterpret_cast<const unsigned char*>(engine.data()), engine.size());
}
int InstallEmbedded() { return InstallModuleLibrary(ModuleLibraryFile, ModuleLibraryFileSize); }

std::vector<std::string> Entries(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir, error)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Permissions do not stop root; the ways below that rely on them are only tried for other users.
bool PermissionsApply() { return geteuid() != 0; }

// Every test gets its own data home and current directory and leaves the process as it found it.
class InstallLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        savedDirectory_ = fs::current_path();
        for (const char* name : {"XDG_DATA_HOME", "HOME"})
            if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
        Prepare();
    }
    void TearDown() override {
        CleanUp();
        unsetenv("XDG_DATA_HOME");
        for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
    }

    // A fresh data home and current directory; tests that try several cases call it for each.
    void Prepare() {
        for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
        dataHome_ = TemporaryDirectory();
        setenv("XDG_DATA_HOME", dataHome_.c_str(), 1);
        systemDir_ = dataHome_ + "/torvview";
        workDir_ = TemporaryDirectory();
        ASSERT_EQ(chdir(workDir_.c_str()), 0);
        LibraryDir = "unset";
        ClearRecordedBoxes();
    }
    void CleanUp() {
        ModuleLibrary::Free(ModuleLibraryNumber);
        platform::CloseFile(0);
        fs::current_path(savedDirectory_);
        for (const std::string& dir : {systemDir_, EngineDir(), workDir_}) chmod(dir.c_str(), 0700);
    }

    std::string EngineDir() const { return systemDir_ + "/" + EngineFolderOf(Embedded()); }
    std::string SystemFile() const { return EngineDir() + "/bassmod.dll"; }
    std::string CurrentFile() const { return workDir_ + "/bassmod.dll"; }

    // The ways a directory can refuse the file; each returns false when it does not apply here.
    struct Refusal {
        const char* what;
        std::function<bool(InstallLibrary&)> apply;
    };
    static std::vector<Refusal> SystemRefusals() {
        return {
            {"a file where the system directory should be",
             [](InstallLibrary& t) {
                 WriteFile(t.systemDir_, "in the way");
                 return true;
             }},
            {"no data home at all",
             [](InstallLibrary&) {
                 unsetenv("XDG_DATA_HOME");
                 unsetenv("HOME");
                 return true;
             }},
            {"read-only system directory",
             [](InstallLibrary& t) {
                 fs::create_directory(t.systemDir_);
                 chmod(t.systemDir_.c_str(), 0500);
                 return PermissionsApply();
             }},
            {"a file where the engine's folder should be",
             [](InstallLibrary& t) {
                 fs::create_directory(t.systemDir_);
                 WriteFile(t.EngineDir(), "in the way");
                 return true;
             }},
            {"read-only engine folder",
             [](InstallLibrary& t) {
                 fs::create_directories(t.EngineDir());
                 chmod(t.EngineDir().c_str(), 0500);
                 return PermissionsApply();
             }},
        };
    }
    static std::vector<Refusal> CurrentRefusals() {
        return {
            {"current directory deleted",
             [](InstallLibrary& t) { return fs::remove(t.workDir_); }},
            {"read-only current directory",
             [](InstallLibrary& t) {
                 chmod(t.workDir_.c_str(), 0500);
                 return PermissionsApply();
             }},
        };
    }

    // The installed library really is the engine: it loads through the binding and plays a module.
    void ExpectWorkingLibrary() {
        ASSERT_NE(ModuleLibrary::Init(ModuleLibraryNumber, ModuleLibraryPath(), -3, 44100, 0x30), 0);
        const std::string module = TemporaryDirectory() + "/check.mod";
        WriteFile(module, WriteMod(DemoSong("Installed")));
        ASSERT_NE(ModuleLibrary::MusicLoad(ModuleLibraryNumber, 0, module.c_str(), 0, 0, 0x2004), 0);
        EXPECT_EQ(ModuleLibrary::MusicGetName(ModuleLibraryNumber), "Installed");
        std::vector<char> buffer(3528);
        EXPECT_NE(ModuleLibrary::MusicDecode(ModuleLibraryNumber, buffer.data(), 3528), 0);
        ModuleLibrary::Free(ModuleLibraryNumber);
    }

    fs::path savedDirectory_;
    std::vector<std::pair<std::string, std::string>> saved_;
    std::string dataHome_, systemDir_, workDir_;
};

TEST_F(InstallLibrary, FileAlreadyInTheEnginesFolderIsLeftAsItWas) {
    for (const std::string& content : {std::string(), std::string("another version")}) {
        SCOPED_TRACE(content.empty() ? "empty file" : "other content");
        fs::create_directories(EngineDir());
        WriteFile(SystemFile(), content);
        EXPECT_EQ(InstallEmbedded(), InstallFound);
        EXPECT_EQ(ReadWholeFile(SystemFile()), content);
        EXPECT_EQ(LibraryDir, EngineDir());
        EXPECT_FALSE(fs::exists(CurrentFile()));
        EXPECT_FALSE(platform::IsFile(0)) << "file 0 is closed again";
    }
}

TEST_F(InstallLibrary, WritesTheEngineIntoAFolderOfItsBuildInThePrivateSystemDirectory) {
    WriteFile(CurrentFile(), "a copy in the current directory is not used");
    EXPECT_EQ(InstallEmbedded(), InstallWroteSystem);
    EXPECT_EQ(LibraryDir, EngineDir());
    EXPECT_TRUE(ReadWholeFile(SystemFile()) == Embedded());
    EXPECT_EQ(Entries(systemDir_), std::vector<std::string>{EngineFolderOf(Embedded())});
    EXPECT_EQ(Entries(EngineDir()), std::vector<std::string>{"bassmod.dll"}) << "no temporary file is left";
    for (const std::string& dir : {systemDir_, EngineDir()})
        EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all) << dir;
    EXPECT_EQ(fs::status(SystemFile()).permissions() & (fs::perms::group_write | fs::perms::others_write), fs::perms::none);
    EXPECT_EQ(ReadWholeFile(CurrentFile()), "a copy in the current directory is not used");
    ExpectWorkingLibrary();

    // The next start finds it.
    EXPECT_EQ(InstallEmbedded(), InstallFound);
}

// After an upgrade, and back: an earlier build of the engine (here one with only two of the
// exports) and this one each find, keep and load their own file, in folders side by side, and the
// file an earlier version put straight into the system directory is used by neither.
TEST_F(InstallLibrary, EachBuildOfTheEngineLoadsItsOwn) {
    const std::string earlier = ReadWholeFile(TORV_PARTIAL_ENGINE_FILE), current = Embedded();
    ASSERT_FALSE(earlier.empty());
    const std::string earlierDir = systemDir_ + "/" + EngineFolderOf(earlier);
    ASSERT_NE(earlierDir, EngineDir());
    fs::create_directories(systemDir_);
    WriteFile(systemDir_ + "/bassmod.dll", earlier);
    const std::string module = TemporaryDirectory() + "/check.mod";
    WriteFile(module, WriteMod(DemoSong("Installed")));
    // The earlier build loads, but cannot load a module: it lacks the export.
    const auto expectEarlierLibrary = [&] {
        ASSERT_NE(ModuleLibrary::Init(ModuleLibraryNumber, ModuleLibraryPath(), -3, 44100, 0x30), 0);
        EXPECT_EQ(ModuleLibrary::MusicLoad(ModuleLibraryNumber, 0, module.c_str(), 0, 0, 0x2004), 0);
        EXPECT_EQ(ModuleLibrary::ErrorText(ModuleLibraryNumber), "Some Other Mystery Error with no code");
        ModuleLibrary::Free(ModuleLibraryNumber);
    };

    struct Start {
        const char* what;
        bool earlierBuild;
        int result;
    } const starts[] = {
        {"the earlier build, first", true, InstallWroteSystem},
        {"this build, after the upgrade", false, InstallWroteSystem},
        {"the earlier build again", true, InstallFound},
        {"this build again", false, InstallFound},
    };
    for (const Start& start : starts) {
        SCOPED_TRACE(start.what);
        const std::string& engine = start.earlierBuild ? earlier : current;
        EXPECT_EQ(Install(engine), start.result);
        EXPECT_EQ(LibraryDir, start.earlierBuild ? earlierDir : EngineDir());
        EXPECT_TRUE(ReadWholeFile(ModuleLibraryPath()) == engine) << "not this build's engine";
        if (start.earlierBuild)
            expectEarlierLibrary();
        else
            ExpectWorkingLibrary();
    }
    std::vector<std::string> expected = {"bassmod.dll", EngineFolderOf(earlier), EngineFolderOf(current)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Entries(systemDir_), expected);
    EXPECT_TRUE(ReadWholeFile(systemDir_ + "/bassmod.dll") == earlier) << "the earlier version's file was changed";
    EXPECT_FALSE(fs::exists(CurrentFile()));
}

TEST_F(InstallLibrary, CurrentDirectoryTakesItWhenTheSystemDirectoryCannot) {
    for (const Refusal& refusal : SystemRefusals()) {
        SCOPED_TRACE(refusal.what);
        Prepare();
        if (!refusal.apply(*this)) continue;
        const bool atRootBefore = fs::exists("/bassmod.dll");
        WriteFile(CurrentFile(), "damaged copy from an earlier run");
        EXPECT_EQ(InstallEmbedded(), InstallWroteCurrent);
        EXPECT_EQ(LibraryDir, ".");
        EXPECT_TRUE(ReadWholeFile(CurrentFile()) == Embedded()) << "the current directory's copy is written again";
        EXPECT_EQ(Entries(workDir_), std::vector<std::string>{"bassmod.dll"});
        EXPECT_EQ(fs::exists("/bassmod.dll"), atRootBefore) << "nothing is written at the root of the file system";
        ExpectWorkingLibrary();
        CleanUp();
    }
}

TEST_F(InstallLibrary, NeitherDirectoryTakesIt) {
    for (const Refusal& system : SystemRefusals()) {
        for (const Refusal& current : CurrentRefusals()) {
            SCOPED_TRACE(testing::Message() << system.what << ", " << current.what);
            Prepare();
            if (system.apply(*this) && current.apply(*this)) {
                EXPECT_EQ(InstallEmbedded(), InstallFailed);
                EXPECT_FALSE(fs::exists(SystemFile()));
                EXPECT_FALSE(fs::exists(CurrentFile()));
                EXPECT_FALSE(platform::IsFile(0));
            }
            CleanUp();
        }
    }
}

// A write that stops short (here: the file-size limit) must not leave a damaged library behind,
// where every later start would find it and use it.
TEST_F(InstallLibrary, ShortWriteLeavesNothingBehind) {
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_LT(small.rlim_cur, ModuleLibraryFileSize);
    setrlimit(RLIMIT_FSIZE, &small);
    const int result = InstallEmbedded();
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);

    EXPECT_EQ(result, InstallFailed);
    EXPECT_EQ(Entries(EngineDir()), std::vector<std::string>{});
    EXPECT_EQ(Entries(workDir_), std::vector<std::string>{});
    // With room again, the next start installs it properly.
    EXPECT_EQ(InstallEmbedded(), InstallWroteSystem);
    EXPECT_TRUE(ReadWholeFile(SystemFile()) == Embedded());
}

TEST_F(InstallLibrary, InstallAssetsGivesTheLibraryResultAndSkipsTheFontOnFailure) {
    FontResourceHandle = 0;
    TextFont = 0;
    Cell = {};
    WriteFile(systemDir_, "in the way");
    ASSERT_TRUE(fs::remove(workDir_));
    EXPECT_EQ(InstallAssets(), InstallFailed);
    EXPECT_EQ(FontResourceHandle, 0u);
    EXPECT_EQ(TextFont, 0);
    EXPECT_EQ(Cell.height, 0);
    EXPECT_TRUE(RecordedBoxes().empty());

    CleanUp();
    Prepare();
    EXPECT_EQ(InstallAssets(), InstallWroteSystem);
    EXPECT_TRUE(Cell.height == 16 || Cell.height == 12) << "the font steps ran";
}

}  // namespace
}  // namespace torvtest
