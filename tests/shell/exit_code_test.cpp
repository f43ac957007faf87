// The built program, run as a user would: every way out ends with exit code 0.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

// Private data and runtime folders, as a desktop session has them, so runs do not touch the
// user's own.
std::vector<std::string> PrivateEnvironment() {
    const std::string runtime = torvtest::TemporaryDirectory();
    chmod(runtime.c_str(), 0700);
    return {"XDG_DATA_HOME=" + torvtest::TemporaryDirectory(), "XDG_RUNTIME_DIR=" + runtime,
            "QT_QPA_PLATFORM=offscreen"};
}

TEST(ExitCode, FilesOfNoKnownKindEndSilentlyWithZero) {
    const std::string dir = torvtest::TemporaryDirectory();
    for (const char* name : {"x.zip", "a.tar.gz", "clip.avi", "song.mp3", "sound.wav", "no such file.rar"}) {
        const std::string path = dir + "/" + name;
        if (std::string(name) != "no such file.rar") torvtest::WriteFile(path, "some bytes");
        const auto result = torvtest::RunProgram({torvtest::BuiltProgram(), path}, PrivateEnvironment());
        EXPECT_FALSE(result.timedOut) << name;
        EXPECT_EQ(result.exitCode, 0) << name << ": " << result.output;
        EXPECT_EQ(result.output, "") << name;  // silent: no toolkit warning either
    }
}

TEST(ExitCode, WithoutADisplayTheProgramSaysSoAndEndsWithZero) {
    const auto result = torvtest::RunProgram(
        {torvtest::BuiltProgram(), "x.ans"},
        {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_DATA_HOME=" + torvtest::TemporaryDirectory()});
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.output.find("no display"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("qt.qpa"), std::string::npos) << result.output;
}

}  // namespace
