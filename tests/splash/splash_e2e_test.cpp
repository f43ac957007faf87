// The splash on every start of the built program, on a private X server with a window manager:
// centred, without a frame, above other windows and off the task bar, cut to its rounded region;
// faded to nothing before the mode's window comes; and left up, opaque, under the message when
// the installation fails.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QImage>

#include <gtest/gtest.h>

#include "on_display_test.h"
#include "property_recorder.h"
#include "test_support.h"
#include "x_display.h"

extern "C" const unsigned char SplashImage[];
extern const std::size_t SplashImageSize;

namespace torvtest {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* Title = "TORVView Vantle";
// The private X server's screen is 1280 x 1024: the splash's halves are taken one by one.
constexpr int SplashX = (1280 >> 1) - (263 >> 1);
constexpr int SplashY = (1024 >> 1) - (161 >> 1);

std::string Property(const XDisplay& display, const std::string& window, const std::string& name) {
    return RunOnDisplay(display, "xprop -id " + window + " " + name);
}

std::vector<std::string> VisibleWindowsOf(const XDisplay& display, pid_t program) {
    std::istringstream ids(RunOnDisplay(display, "xdotool search --onlyvisible --pid " + std::to_string(program)));
    std::vector<std::string> windows;
    for (std::string id; ids >> id;) windows.push_back(id);
    return windows;
}

// The program's window that keeps off the task bar, as soon as it is visible.
std::string FindSplash(const XDisplay& display, pid_t program, int timeoutSeconds) {
    const auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
    while (Clock::now() < deadline && IsRunning(program)) {
        for (const std::string& window : VisibleWindowsOf(display, program))
            if (Property(display, window, "_NET_WM_STATE").find("_NET_WM_STATE_SKIP_TASKBAR") != std::string::npos)
                return window;
        std::this_thread::sleep_for(5ms);
    }
    return {};
}

bool IsVisibleWindowOf(const XDisplay& display, pid_t program, const std::string& window) {
    const std::vector<std::string> windows = VisibleWindowsOf(display, program);
    return std::find(windows.begin(), windows.end(), window) != windows.end();
}

// The program's first visible window with the title.
WindowGeometry WaitForTitledOf(const XDisplay& display, pid_t program, const std::string& title, int timeoutSeconds) {
    const auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
    while (Clock::now() < deadline && IsRunning(program)) {
        for (const std::string& window : VisibleWindowsOf(display, program))
            if (RunOnDisplay(display, "xdotool getwindowname " + window) == title + "\n")
                return WindowGeometryOf(display, window);
        std::this_thread::sleep_for(20ms);
    }
    return {};
}

// A program that a failed expectation left running is ended with the test.
struct EndedAtLast {
    pid_t program;
    ~EndedAtLast() {
        if (IsRunning(program)) kill(program, SIGKILL);
        WaitForExit(program, 5);
    }
};

// The window's opacity as the X property holds it: 0 to 255, 255 without the property.
int Alpha(unsigned long long value) { return static_cast<int>(std::lround(value * 255.0 / 0xFFFFFFFFull)); }
int AlphaOf(const XDisplay& display, const std::string& window) {
    const std::string text = Property(display, window, "_NET_WM_WINDOW_OPACITY");
    const std::size_t equals = text.find('=');
    return equals == std::string::npos ? 255 : Alpha(std::stoull(text.substr(equals + 1)));
}

// What the screen shows: 8-bit RGB of the whole root window.
struct Screenshot {
    std::string rgb;
    int width = 1280;
    QRgb At(int x, int y) const {
        const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
        if (at + 2 >= rgb.size()) return 0;
        return qRgb(static_cast<unsigned char>(rgb[at]), static_cast<unsigned char>(rgb[at + 1]),
                    static_cast<unsigned char>(rgb[at + 2]));
    }
};
Screenshot TakeScreenshot(const XDisplay& display) {
    return {RunOnDisplay(display, "import -silent -window root -depth 8 rgb:-")};
}

bool Near(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2 && std::abs(qBlue(a) - qBlue(b)) <= 2;
}

class SplashEndToEndTest : public OnDisplayTest {
protected:
    // Centred at the picture's size, without a frame, above normal windows, off the task bar, its
    // shape the rounded region.
    void ExpectPlacedAndShaped(const std::string& splash) {
        const WindowGeometry geometry = WindowGeometryOf(*display_, splash);
        EXPECT_EQ(geometry.x, SplashX);
        EXPECT_EQ(geometry.y, SplashY);
        EXPECT_EQ(geometry.width, 263);
        EXPECT_EQ(geometry.height, 161);
        EXPECT_EQ(FrameOffset(*display_, splash), std::make_pair(0, 0)) << "the splash has a frame";
        const std::string state = Property(*display_, splash, "_NET_WM_STATE");
        EXPECT_NE(state.find("_NET_WM_STATE_ABOVE"), std::string::npos) << state;
        EXPECT_NE(state.find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos) << state;
        EXPECT_NE(RunOnDisplay(*display_, "xwininfo -shape -id " + splash).find("Window shape extents:  260x158+3+3"),
                  std::string::npos);
    }
};

TEST_F(SplashEndToEndTest, StartShowsTheSplashFadesItToNothingAndThenTheViewer) {
    PropertyRecorder opacity(display_->name, "_NET_WM_WINDOW_OPACITY");
    ASSERT_TRUE(opacity.Recording());
    const pid_t program = StartProgramOnDisplay(*display_, SourcePath("samples/torv.ans"), home_);
    ASSERT_GT(program, 0);
    const EndedAtLast guard{program};
    const std::string splash = FindSplash(*display_, program, 30);
    ASSERT_FALSE(splash.empty()) << "no splash";
    ExpectPlacedAndShaped(splash);

    const WindowGeometry viewer = WaitForTitledOf(*display_, program, Title, 30);
    ASSERT_FALSE(viewer.id.empty()) << "no viewer window";
    EXPECT_FALSE(IsVisibleWindowOf(*display_, program, splash)) << "the splash outlived the fade";

    // Opaque as it appears, then 250, 245, ..., 5, 0, one step a tick, and nothing after 0.
    opacity.Stop();
    std::vector<int> alphas;
    for (std::uint32_t value : opacity.ValuesFor(std::stoul(splash))) alphas.push_back(Alpha(value));
    while (!alphas.empty() && alphas.front() == 255) alphas.erase(alphas.begin());
    std::vector<int> fade;
    for (int alpha = 250; alpha >= 0; alpha -= 5) fade.push_back(alpha);
    EXPECT_EQ(alphas, fade);

    EXPECT_TRUE(PressUntilEnded(*display_, viewer.id, "alt+F4", program));
    EXPECT_EQ(WaitForExit(program, 10), 0);
}

TEST_F(SplashEndToEndTest, FailedInstallationShowsItsMessageOverTheOpaqueSplashAndOkEndsWithCode0) {
    // Neither folder can take the module library, for root too: the data folder lies below a
    // regular file, and nobody can create a file in /proc.
    WriteFile(home_ + "/file", "not a folder");
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir("/proc"), 0);
    const pid_t program =
        StartProgramOnDisplay(*display_, SourcePath("samples/torv.ans"), home_, {"XDG_DATA_HOME=" + home_ + "/file/data"});
    ASSERT_EQ(chdir(previous), 0);
    ASSERT_GT(program, 0);

    const EndedAtLast guard{program};
    const WindowGeometry box = WaitForTitledOf(*display_, program, Title, 30);
    ASSERT_FALSE(box.id.empty()) << "no message box";
    const std::string splash = FindSplash(*display_, program, 5);
    ASSERT_FALSE(splash.empty()) << "the splash is not up under the message";
    ExpectPlacedAndShaped(splash);

    // The box lies above the splash.
    std::ostringstream splashHex;
    splashHex << "0x" << std::hex << std::stoul(splash);
    std::ostringstream boxHex;
    boxHex << "0x" << std::hex << std::stoul(box.id);
    const std::string stacking = RunOnDisplay(*display_, "xprop -root _NET_CLIENT_LIST_STACKING");
    ASSERT_NE(stacking.find(splashHex.str()), std::string::npos) << stacking;
    ASSERT_NE(stacking.find(boxHex.str()), std::string::npos) << stacking;
    EXPECT_GT(stacking.find(boxHex.str()), stacking.find(splashHex.str()))
        << "the box is under the splash";

    // The corners show what lies behind the splash; inside the region, the picture. The box
    // covers the middle of the splash, not its corners.
    // The box may still be settling into its place over the middle of the splash: wait for the
    // corner to show what lies behind.
    Screenshot screen = TakeScreenshot(*display_);
    for (int attempt = 0; attempt < 30 && screen.At(SplashX, SplashY) != screen.At(5, 1000); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        screen = TakeScreenshot(*display_);
    }
    const QImage picture = QImage::fromData(SplashImage, static_cast<int>(SplashImageSize)).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(picture.size(), QSize(263, 161));
    const QRgb behind = screen.At(5, 1000);
    struct Point {
        int x, y;
        bool shown;
    };
    const Point points[] = {
        {0, 0, false},    {2, 20, false},   {20, 2, false},   {3, 3, false},    {9, 3, false},
        {3, 9, false},    {262, 3, false},  {256, 3, false},  {3, 160, false},  {262, 160, false},
        {3, 154, false},  {262, 154, false}, {10, 3, true},   {3, 10, true},    {255, 3, true},
        {262, 10, true},  {3, 153, true},   {262, 153, true}, {10, 160, true},  {255, 160, true},
        {20, 20, true},   {240, 140, true},
    };
    for (const Point& point : points) {
        const QRgb seen = screen.At(SplashX + point.x, SplashY + point.y);
        if (point.shown) {
            EXPECT_TRUE(Near(seen, picture.pixel(point.x, point.y)))
                << point.x << "," << point.y << " shows " << std::hex << seen;
        } else {
            EXPECT_EQ(seen, behind) << point.x << "," << point.y;
        }
    }

    EXPECT_EQ(ReadMessageText(*display_, box.id), "Unable to install BassMod, this is not good at all");
    // Long past the hold and a whole fade, the splash is still up and opaque.
    EXPECT_TRUE(IsVisibleWindowOf(*display_, program, splash));
    EXPECT_EQ(AlphaOf(*display_, splash), 255);

    EXPECT_TRUE(PressUntilEnded(*display_, box.id, "Return", program));
    EXPECT_EQ(WaitForExit(program, 10), 0);
}

}  // namespace
}  // namespace torvtest
