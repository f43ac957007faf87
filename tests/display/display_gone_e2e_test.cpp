// The built program where the display is not there: a DISPLAY or WAYLAND_DISPLAY that names no
// server, and an X server or compositor that goes away under the running program. Each says so in
// one line on standard error and ends with exit code 0.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <QImage>

#include <gtest/gtest.h>

#include "polling.h"
#include "processes.h"
#include "program_launcher.h"
#include "test_support.h"
#include "weston.h"
#include "x_display.h"

namespace torvtest {
namespace {

constexpr const char* Title = "TORVView Vantle";

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A display number no X server of this machine listens on.
std::string FreeDisplay() {
    for (int number = 55;; ++number) {
        const std::string n = std::to_string(number);
        if (access(("/tmp/.X11-unix/X" + n).c_str(), F_OK) != 0 && access(("/tmp/.X" + n + "-lock").c_str(), F_OK) != 0)
            return ":" + n;
    }
}

// A home and runtime folder of the run's own, and no display but those the case names.
std::vector<std::string> WithOnly(const std::vector<std::string>& display) {
    const std::string home = PrivateHome();
    std::vector<std::string> environment = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "HOME=" + home,
                                            "XDG_RUNTIME_DIR=" + home, "XDG_DATA_HOME=" + home + "/data"};
    environment.insert(environment.end(), display.begin(), display.end());
    return environment;
}

TEST(DisplayGone, ADisplayThatNamesNoServerIsSaidInOneLineAndTheProgramEndsWithZero) {
    const std::string x = FreeDisplay();
    const std::string page = SourcePath("samples/torv.ans");
    const std::string noX = "torvview: no display to open a window on: no X server answers at DISPLAY=\"" + x + "\".\n";
    const std::string noWayland =
        "torvview: no display to open a window on: no Wayland compositor answers at WAYLAND_DISPLAY=\"wayland-99\".\n";
    struct Case {
        const char* name;
        std::vector<std::string> display;
        std::string line;
    };
    const Case cases[] = {
        {"an X display", {"DISPLAY=" + x}, noX},
        {"a Wayland display", {"WAYLAND_DISPLAY=wayland-99"}, noWayland},
        {"both",
         {"DISPLAY=" + x, "WAYLAND_DISPLAY=wayland-99"},
         "torvview: no display to open a window on: neither the X server at DISPLAY=\"" + x +
             "\" nor the Wayland compositor at WAYLAND_DISPLAY=\"wayland-99\" answers.\n"},
        {"X chosen by the user", {"DISPLAY=" + x, "QT_QPA_PLATFORM=xcb"}, noX},
        {"Wayland chosen by the user", {"WAYLAND_DISPLAY=wayland-99", "QT_QPA_PLATFORM=wayland"}, noWayland},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessResult result = RunProgram({BuiltProgram(), page}, WithOnly(c.display));
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.output, c.line);
    }
}

// The program on `file` with its standard error going to `errors`.
pid_t StartWithErrorsTo(const std::string& errors, const std::vector<std::string>& environment) {
    return StartProcess({"/bin/sh", "-c", "exec \"$1\" \"$2\" 2>\"$3\"", "sh", BuiltProgram(),
                         SourcePath("samples/torv.ans"), errors},
                        environment);
}

TEST(DisplayGone, TheXServerGoingAwayUnderTheProgramIsSaidInOneLineAndItEndsWithZero) {
    XDisplay display;
    ASSERT_TRUE(display.ready) << display.failure;
    const std::string errors = TemporaryDirectory() + "/errors";
    const pid_t program = StartWithErrorsTo(errors, WithOnly({"DISPLAY=" + display.name}));
    ASSERT_GT(program, 0);
    ASSERT_FALSE(WaitForWindowTitled(display, Title, 30000).id.empty()) << "no viewer window";

    kill(display.server, SIGKILL);
    const Ending ending = WaitForEnd(program, 30);
    EXPECT_FALSE(ending.timedOut) << "the program went on without its display";
    EXPECT_EQ(ending.exitCode, 0);
    EXPECT_EQ(Contents(errors), "torvview: the X server went away; ending.\n");
}

TEST(DisplayGone, TheCompositorGoingAwayUnderTheProgramIsSaidInOneLineAndItEndsWithZero) {
    Weston weston;
    ASSERT_TRUE(weston.ready) << weston.failure;
    const std::string errors = TemporaryDirectory() + "/errors";
    const pid_t program = StartWithErrorsTo(errors, WithOnly(WaylandEnvironment(weston)));
    ASSERT_GT(program, 0);
    // The viewer's window, several times the splash's size, is on the compositor's output.
    ASSERT_TRUE(PollUntil([&] {
        const QImage shot = CompositorScreenshot(weston);
        long drawn = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) drawn += (shot.pixel(x, y) & 0xFFFFFF) != WestonBackground;
        return drawn > 200000;
    })) << "no viewer window on the compositor";

    weston.Kill();
    const Ending ending = WaitForEnd(program, 30);
    EXPECT_FALSE(ending.timedOut) << "the program went on without its display";
    EXPECT_EQ(ending.exitCode, 0);
    EXPECT_EQ(Contents(errors), "torvview: the Wayland compositor went away; ending.\n");
}

}  // namespace
}  // namespace torvtest
