// The splash on every start of the built program, on a private X server with a window manager:
// centred, without a frame, above other windows and off the task bar, cut to its rounded region;
// its picture on the screen before start-up goes on; held, then faded to nothing a tick a step as
// the X server sees it, also beside a CPU hog, before the mode's window comes; and left up, opaque,
// under the message when the installation fails.
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <QImage>

#include <gtest/gtest.h>

#include "app/install_library.h"
#include "on_display_test.h"
#include "polling.h"
#include "property_recorder.h"
#include "test_support.h"
#include "x_display.h"

// Last: Xlib's macros would clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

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
    std::string splash;
    PollUntil(
        [&] {
            if (!IsRunning(program)) return true;
            for (const std::string& window : VisibleWindowsOf(display, program))
                if (Property(display, window, "_NET_WM_STATE").find("_NET_WM_STATE_SKIP_TASKBAR") != std::string::npos) {
                    splash = window;
                    return true;
                }
            return false;
        },
        std::chrono::seconds(timeoutSeconds), 5ms);
    return splash;
}

bool IsVisibleWindowOf(const XDisplay& display, pid_t program, const std::string& window) {
    const std::vector<std::string> windows = VisibleWindowsOf(display, program);
    return std::find(windows.begin(), windows.end(), window) != windows.end();
}

// The program's first visible window with the title.
WindowGeometry WaitForTitledOf(const XDisplay& display, pid_t program, const std::string& title, int timeoutSeconds) {
    WindowGeometry titled;
    PollUntil(
        [&] {
            if (!IsRunning(program)) return true;
            for (const std::string& window : VisibleWindowsOf(display, program))
                if (RunOnDisplay(display, "xdotool getwindowname " + window) == title + "\n") {
                    titled = WindowGeometryOf(display, window);
                    return true;
                }
            return false;
        },
        std::chrono::seconds(timeoutSeconds), 20ms);
    return titled;
}

// A program that a failed expectation left running is ended with the test.
struct EndedAtLast {
    explicit EndedAtLast(pid_t started) : program(started) {}
    EndedAtLast(const EndedAtLast&) = delete;
    EndedAtLast& operator=(const EndedAtLast&) = delete;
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
// Read straight off the server, in a few milliseconds.
Screenshot TakeScreenshot(const XDisplay& display) {
    Screenshot shot;
    Display* x = XOpenDisplay(display.name.c_str());
    if (!x) return shot;
    const int height = DisplayHeight(x, DefaultScreen(x));
    shot.width = DisplayWidth(x, DefaultScreen(x));
    if (XImage* image = XGetImage(x, DefaultRootWindow(x), 0, 0, shot.width, height, AllPlanes, ZPixmap)) {
        const auto channel = [](unsigned long pixel, unsigned long mask) {
            return static_cast<char>((pixel & mask) >> std::countr_zero(mask));
        };
        shot.rgb.reserve(static_cast<std::size_t>(shot.width) * height * 3);
        for (int y = 0; y < height; ++y)
            for (int column = 0; column < shot.width; ++column) {
                const unsigned long pixel = XGetPixel(image, column, y);
                shot.rgb += channel(pixel, image->red_mask);
                shot.rgb += channel(pixel, image->green_mask);
                shot.rgb += channel(pixel, image->blue_mask);
            }
        XDestroyImage(image);
    }
    XCloseDisplay(x);
    return shot;
}

bool Near(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2 && std::abs(qBlue(a) - qBlue(b)) <= 2;
}

// Points of the picture, from its top left: outside the rounded region the screen shows what lies
// behind the splash, inside it the picture. A message box over the middle of the splash covers none.
struct Point {
    int x, y;
    bool shown;
};
constexpr Point RegionPoints[] = {
    {0, 0, false},    {2, 20, false},    {20, 2, false},   {3, 3, false},    {9, 3, false},
    {3, 9, false},    {262, 3, false},   {256, 3, false},  {3, 160, false},  {262, 160, false},
    {3, 154, false},  {262, 154, false}, {10, 3, true},    {3, 10, true},    {255, 3, true},
    {262, 10, true},  {3, 153, true},    {262, 153, true}, {10, 160, true},  {255, 160, true},
    {20, 20, true},   {240, 140, true},
};

// The splash as the screen shows it: the picture inside its region, what lies behind outside.
void ExpectSplashOnScreen(const Screenshot& screen) {
    const QImage picture =
        QImage::fromData(SplashImage, static_cast<int>(SplashImageSize)).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(picture.size(), QSize(263, 161));
    const QRgb behind = screen.At(5, 1000);
    for (const Point& point : RegionPoints) {
        const QRgb seen = screen.At(SplashX + point.x, SplashY + point.y);
        if (point.shown) {
            EXPECT_TRUE(Near(seen, picture.pixel(point.x, point.y)))
                << point.x << "," << point.y << " shows " << std::hex << seen << " instead of the picture's "
                << picture.pixel(point.x, point.y);
        } else {
            EXPECT_EQ(seen, behind) << point.x << "," << point.y;
        }
    }
}

// What the program does with its module library file, as it happens: the installation, which
// comes after the splash is shown and before the hold, opens the file or writes it under a
// temporary name and renames it into place.
class LibraryWatch {
public:
    // The folder and the one above it are made when missing, as the program would make them.
    explicit LibraryWatch(const std::string& folder) {
        std::filesystem::create_directories(folder);
        for (const std::filesystem::path& made : {std::filesystem::path(folder).parent_path(), std::filesystem::path(folder)})
            chmod(made.c_str(), 0700);
        if (fd_ >= 0) inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_CREATE | IN_CLOSE_NOWRITE | IN_MOVED_TO);
    }
    ~LibraryWatch() {
        if (fd_ >= 0) close(fd_);
    }
    LibraryWatch(const LibraryWatch&) = delete;
    LibraryWatch& operator=(const LibraryWatch&) = delete;

    // The installation has begun: the file, or its temporary twin, is opened or created.
    bool WaitForInstalling(std::chrono::milliseconds timeout) {
        return WaitFor(timeout, [](const std::string& name, std::uint32_t mask) {
            return name.starts_with(Name) && (mask & (IN_OPEN | IN_CREATE));
        });
    }
    // The file is installed: closed after reading, or renamed into place. Returns when that was
    // seen, none after the time-out.
    std::optional<Clock::time_point> WaitForInstalled(std::chrono::milliseconds timeout) {
        if (!WaitFor(timeout, [](const std::string& name, std::uint32_t mask) {
                return name == Name && (mask & (IN_CLOSE_NOWRITE | IN_MOVED_TO));
            }))
            return std::nullopt;
        return matchedSeen_;
    }
    // Takes in what has happened so far without waiting, so that it is seen now and not later.
    void Look() { Read(0); }

private:
    static constexpr const char* Name = "bassmod.dll";

    struct Seen {
        std::string name;
        std::uint32_t mask;
        Clock::time_point when;  // when the test read it: never before it happened
    };

    // Events are taken in order; those after the one waited for stay for the next wait.
    template <typename Match>
    bool WaitFor(std::chrono::milliseconds timeout, Match match) {
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            while (!pending_.empty()) {
                const Seen seen = pending_.front();
                pending_.erase(pending_.begin());
                if (match(seen.name, seen.mask)) {
                    matchedSeen_ = seen.when;
                    return true;
                }
            }
            if (fd_ < 0 || Clock::now() >= deadline) return false;
            Read(20);
        }
    }

    void Read(int waitMilliseconds) {
        pollfd ready{fd_, POLLIN, 0};
        if (fd_ < 0 || poll(&ready, 1, waitMilliseconds) <= 0) return;
        alignas(inotify_event) char buffer[4096];
        const ssize_t got = read(fd_, buffer, sizeof buffer);
        const Clock::time_point now = Clock::now();
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0) pending_.push_back({event->name, event->mask, now});
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }

    int fd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    std::vector<Seen> pending_;
    Clock::time_point matchedSeen_;
};

// The screen once start-up has gone past showing the splash, on to the installation; from there
// to the end of the hold nothing paints. The program is stopped for the few milliseconds of the
// screenshot, so that however late the test gets to it on a loaded machine, nothing is painted
// meanwhile. False when the installation never began.
bool ScreenOnceInstalling(const XDisplay& display, LibraryWatch& library, pid_t program, Screenshot& screen) {
    if (!library.WaitForInstalling(std::chrono::seconds(30))) return false;
    kill(program, SIGSTOP);
    library.Look();  // the installation may be over already, and the hold's clock running
    screen = TakeScreenshot(display);
    kill(program, SIGCONT);
    return true;
}

// Milliseconds from one server time to a later one; the server's clock wraps at 2^32.
std::int64_t Between(std::uint32_t earlier, std::uint32_t later) {
    return static_cast<std::int32_t>(later - earlier);
}

// The fade as the server received it: 250 first, at least the hold after the installation is
// over (the recording may receive it a little late, never early); then 245, ..., 0 one timer tick
// after another, spread over at least 40 of the 50 ticks (5 ms each), with steps that the server
// takes together only where it was itself behind: a server that a loaded machine keeps from
// running takes at once what waited meanwhile, whatever its clients did. Steps sent together,
// a burst of them at once, are the fade lost on the way.
void ExpectHeldThenFadedTickByTick(const PropertyRecorder& opacity, unsigned long splash, Clock::time_point installed) {
    const std::optional<std::uint32_t> mapped = opacity.MappedAt(splash);
    ASSERT_TRUE(mapped) << "the splash was never mapped";
    std::vector<PropertyRecorder::Change> fade = opacity.ChangesFor(splash);
    while (!fade.empty() && Alpha(fade.front().value) == 255) fade.erase(fade.begin());
    ASSERT_EQ(fade.size(), 51u);

    // A step the server took within a millisecond of the last one, while it was not behind.
    const auto sentTogether = [&](std::size_t step) {
        if (Between(fade[step - 1].serverTime, fade[step].serverTime) >= 2) return false;
        const std::optional<std::int64_t> behind =
            opacity.ServerBehindBetween(fade[step - 1].serverTime - 1, fade[step].serverTime + 1);
        return !behind || *behind < 3;
    };
    std::ostringstream timeline;
    for (std::size_t i = 0; i < fade.size(); ++i)
        timeline << " " << Alpha(fade[i].value) << "@" << Between(*mapped, fade[i].serverTime)
                 << (i > 0 && Between(fade[i - 1].serverTime, fade[i].serverTime) < 2 ? (sentTogether(i) ? "!" : "*") : "");
    SCOPED_TRACE("alpha@ms after the map (! together, * together where the server was behind):" + timeline.str());
    ::testing::Test::RecordProperty("fade", timeline.str());  // in the test's XML report

    const auto held = std::chrono::duration_cast<std::chrono::milliseconds>(fade.front().received - installed);
    EXPECT_GE(held.count(), 450) << "no half-second hold between the installation and the fade";
    EXPECT_GE(Between(fade.front().serverTime, fade.back().serverTime), 200) << "the fade came at once";
    std::vector<std::int64_t> steps;
    std::size_t together = 0;
    for (std::size_t i = 1; i < fade.size(); ++i) {
        steps.push_back(Between(fade[i - 1].serverTime, fade[i].serverTime));
        together += sentTogether(i);
    }
    EXPECT_LE(together, 10u) << "steps within a millisecond of the last, the server not behind";
    std::vector<std::int64_t> sorted = steps;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const std::int64_t median = sorted[sorted.size() / 2];
    EXPECT_GE(median, 4) << "a step usually comes a 5 ms tick after the last";
    EXPECT_LE(median, 25) << "a step usually comes a 5 ms tick after the last";
}

// A busy process on every core of the machine while it lives.
struct CpuHog {
    pid_t process = StartProcess({"stress-ng", "--cpu", "0", "--quiet"}, {});
    ~CpuHog() {
        if (process <= 0) return;
        kill(process, SIGTERM);
        WaitForExit(process, 10);
    }
};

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

    // Where the program installs its module library, with the home it is given: the folder of the
    // engine's build, the one this test carries too.
    std::string LibraryFolder() const {
        return home_ + "/data/torvview/" +
               EngineFolderOf(std::string(reinterpret_cast<const char*>(ModuleLibraryFile), ModuleLibraryFileSize));
    }

    // One start of the viewer on the sample page, watched from before it begins: the opacity
    // changes the server receives, the screen once start-up installs, and when the installation
    // ended. The program is ended with the start, whatever the test saw.
    struct WatchedStart {
        explicit WatchedStart(const XDisplay& display, const std::string& libraryFolder)
            : opacity(display.name, "_NET_WM_WINDOW_OPACITY"), library(libraryFolder) {}
        PropertyRecorder opacity;
        LibraryWatch library;
        std::optional<EndedAtLast> guard;
        pid_t program = -1;
        Screenshot installing;
        std::optional<Clock::time_point> installed;
    };
    void Start(WatchedStart& start) {
        ASSERT_TRUE(start.opacity.Recording());
        start.program = StartProgramOnDisplay(*display_, SourcePath("samples/torv.ans"), home_);
        ASSERT_GT(start.program, 0);
        start.guard.emplace(start.program);
        ASSERT_TRUE(ScreenOnceInstalling(*display_, start.library, start.program, start.installing))
            << "no installation";
        start.installed = start.library.WaitForInstalled(std::chrono::seconds(30));
        ASSERT_TRUE(start.installed) << "the installation never ended";
    }
};

TEST_F(SplashEndToEndTest, StartShowsTheSplashFadesItToNothingAndThenTheViewer) {
    WatchedStart start(*display_, LibraryFolder());
    ASSERT_NO_FATAL_FAILURE(Start(start));
    const pid_t program = start.program;
    PropertyRecorder& opacity = start.opacity;
    const std::string splash = FindSplash(*display_, program, 30);
    ASSERT_FALSE(splash.empty()) << "no splash";
    ExpectPlacedAndShaped(splash);
    {
        SCOPED_TRACE("the screen while start-up installs");
        ExpectSplashOnScreen(start.installing);
    }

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
    ExpectHeldThenFadedTickByTick(opacity, std::stoul(splash), *start.installed);

    EXPECT_TRUE(PressKeysAndWaitForEnd(*display_, viewer.id, "alt+F4", program));
    EXPECT_EQ(WaitForExit(program, 10), 0);
}

// A loaded machine slows the program's ticks and the server alike, but neither the picture nor the
// fade may be lost on the way to the screen.
TEST_F(SplashEndToEndTest, BesideACpuHogEveryStartShowsThePictureHoldsItAndFadesTickByTick) {
    const CpuHog hog;
    ASSERT_GT(hog.process, 0);
    // Hogging once stress-ng has started its workers, one a processor.
    ASSERT_TRUE(PollUntil([&] {
        std::ifstream children("/proc/" + std::to_string(hog.process) + "/task/" + std::to_string(hog.process) + "/children");
        unsigned workers = 0;
        for (pid_t worker = 0; children >> worker;) ++workers;
        return workers >= std::thread::hardware_concurrency();
    })) << "stress-ng did not start its workers";
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("start " + std::to_string(round));
        WatchedStart start(*display_, LibraryFolder());
        ASSERT_NO_FATAL_FAILURE(Start(start));
        const pid_t program = start.program;
        ExpectSplashOnScreen(start.installing);

        const WindowGeometry viewer = WaitForTitledOf(*display_, program, Title, 60);
        ASSERT_FALSE(viewer.id.empty()) << "no viewer window";
        start.opacity.Stop();
        // The program changes the opacity before the window manager copies it to its frame.
        ExpectHeldThenFadedTickByTick(start.opacity, start.opacity.FirstWindowChanged(), *start.installed);

        EXPECT_TRUE(PressKeysAndWaitForEnd(*display_, viewer.id, "alt+F4", program));
        EXPECT_EQ(WaitForExit(program, 10), 0);
    }
}

TEST_F(SplashEndToEndTest, FailedInstallationShowsItsMessageOverTheOpaqueSplashAndOkEndsWithCode0) {
    // Neither folder can take the module library, for root too: the data folder lies below a
    // regular file, and nobody can create a file in /proc.
    WriteFile(home_ + "/file", "not a folder");
    const pid_t program = StartProgram({.arguments = {SourcePath("samples/torv.ans")},
                                        .folder = "/proc",
                                        .environment = {"XDG_DATA_HOME=" + home_ + "/file/data"}});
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
    Screenshot screen;
    PollUntil([&] {
        screen = TakeScreenshot(*display_);
        return screen.At(SplashX, SplashY) == screen.At(5, 1000);
    });
    ExpectSplashOnScreen(screen);

    EXPECT_EQ(ReadMessageText(*display_, box.id), "Unable to install BassMod, this is not good at all");
    // Long past the hold and a whole fade, the splash is still up and opaque.
    EXPECT_TRUE(IsVisibleWindowOf(*display_, program, splash));
    EXPECT_EQ(AlphaOf(*display_, splash), 255);

    EXPECT_TRUE(PressKeysAndWaitForEnd(*display_, box.id, "Return", program));
    EXPECT_EQ(WaitForExit(program, 10), 0);
}

// True when the running program has a file whose name holds `name` mapped.
bool ProgramHasMapped(pid_t program, const std::string& name) {
    std::ifstream maps("/proc/" + std::to_string(program) + "/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(name) != std::string::npos) return true;
    return false;
}

// Movies are the browser's alone: the viewer and the player start without the movie module and
// GStreamer; the browser has them loaded by the time its window shows, ready for
// its first movie.
TEST_F(SplashEndToEndTest, OnlyTheBrowserStartsWithTheMovieLibraries) {
    struct Start {
        const char* mode;
        std::vector<std::string> arguments;
        const char* title;
        bool movies;
    };
    const Start starts[] = {
        {"viewer", {SourcePath("samples/torv.ans")}, Title, false},
        {"player", {SourcePath("samples/torv_tune.mod")}, "TORVmod", false},
        {"browser", {}, Title, true},
    };
    for (const Start& start : starts) {
        SCOPED_TRACE(start.mode);
        const pid_t program = StartProgramOnDisplay(*display_, home_, {.arguments = start.arguments});
        ASSERT_GT(program, 0);
        const EndedAtLast guard{program};
        const WindowGeometry window = WaitForTitledOf(*display_, program, start.title, 60);
        ASSERT_FALSE(window.id.empty()) << "no window";
        for (const char* library : {"torvview-movies.so", "libgstreamer-1.0.so"})
            EXPECT_EQ(ProgramHasMapped(program, library), start.movies) << library;
        EXPECT_TRUE(PressKeysAndWaitForEnd(*display_, window.id, "alt+F4", program));
        EXPECT_EQ(WaitForExit(program, 10), 0);
    }
}

}  // namespace
}  // namespace torvtest
