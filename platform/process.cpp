/*
 * Brings up the one Qt application object the process runs on, takes it down again at the end, and
 * answers questions about the command line, the primary screen and the directories. InitPlatform
 * stores the arguments CommandLine later joins, and PlatformReady turns true once it has made the
 * application. EndProcess is the way out: it hands over to a hook if one is set, and otherwise
 * tears down and leaves without returning.
 */
#include "process.h"

#include <unistd.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include "internal.h"

namespace platform {
namespace {

std::vector<std::string> g_arguments;
std::function<void()> g_endHook;

// argc and argv must outlive the application object, so they are declared before it.
int g_argc = 0;
std::vector<char*> g_argv;
std::unique_ptr<QApplication> g_application;

// A variable that is set but empty counts as not set.
bool HaveDisplay() {
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    return set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY");
}

}  // namespace

void InitPlatform(int argc, char** argv) {
    // A separate copy, because QApplication takes the options it handles out of g_argv;
    // CommandLine still shows them. A second call replaces this copy but keeps the application.
    g_arguments.assign(argv, argv + argc);
    if (g_application) return;
    if (!HaveDisplay()) {
        std::fputs("torvview: no display to open a window on (DISPLAY and WAYLAND_DISPLAY are not set).\n"
                   "Start it inside a desktop session, or under Xvfb (see README.md).\n",
                   stderr);
        std::exit(0);
    }
    g_argc = argc;
    g_argv.assign(argv, argv + argc);
    // Keeps the C convention that argv[argc] is null.
    g_argv.push_back(nullptr);
    QuietUnsupportedWindowFeatures();
    g_application = std::make_unique<QApplication>(g_argc, g_argv.data());
    // Windows are closed only by the program's own loops.
    QApplication::setQuitOnLastWindowClosed(false);
    SetApplicationIcon();
}

bool PlatformReady() { return g_application != nullptr; }

// Arguments that are empty or hold a space are quoted, so {view, a b} becomes view "a b".
std::string CommandLine() {
    std::string line;
    for (std::size_t i = 0; i < g_arguments.size(); ++i) {
        const std::string& argument = g_arguments[i];
        if (i > 0) line += ' ';
        if (argument.empty() || argument.find(' ') != std::string::npos)
            line += '"' + argument + '"';
        else
            line += argument;
    }
    return line;
}

void ReleaseAllObjects() {
    ReleaseAllMovies();
    ReleaseAllLibraries();
    ReleaseAllImages();
    ReleaseAllTimers();
    ReleaseAllControls();
    ReleaseAllWindows();
    ReleaseAllFonts();
    ReleaseAllFiles();
}

void SetProcessEndHook(std::function<void()> hook) { g_endHook = std::move(hook); }

void EndProcess() {
    if (g_endHook) {
        g_endHook();
        std::abort();  // a hook that returns is a broken test
    }
    ReleaseWaveOut();
    g_application.reset();
    // _Exit does not flush the C streams, so it is done here.
    std::fflush(nullptr);
    // Static destructors of the toolkit and the sound server client have nothing left to do.
    std::_Exit(0);
}

// Blocks the calling thread; on the GUI thread no events are dispatched meanwhile.
void SleepMilliseconds(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

int ScreenWidth() {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().width() : 0;
}

int ScreenHeight() {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().height() : 0;
}

// Rounds to the nearest whole number, 95.6 to 96; without a screen it is 96.
int ScreenLogicalDpiY() {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? static_cast<int>(screen->logicalDotsPerInchY() + 0.5) : 96;
}

// A relative XDG_DATA_HOME is passed over for HOME; empty when neither serves or the directory
// cannot be made.
std::string SystemDirectory() {
    std::string base;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') {
        base = data;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::string(home) + "/.local/share";
    } else {
        return {};
    }
    std::error_code error;
    // The error is not looked at: if the base is missing, mkdir below fails.
    std::filesystem::create_directories(base, error);
    const std::string dir = base + "/torvview";
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
    return dir;
}

// The error_code overload gives an empty string instead of throwing, as when the directory has
// been deleted.
std::string CurrentDirectory() {
    std::error_code error;
    auto path = std::filesystem::current_path(error);
    return error ? std::string() : path.string();
}

}  // namespace platform
