#include "application.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>

#include "platform/core/process.h"
#include "platform/core/release_order.h"
#include "window_internals.h"

namespace platform {
namespace {

// argc and argv must outlive the application object, so they are declared before it.
int g_argc = 0;
std::vector<char*> g_argv;
std::unique_ptr<QApplication> g_application;

bool HaveDisplay() {
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    return set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY");
}

void EndApplication() { g_application.reset(); }

}  // namespace

void InitPlatform(int argc, char** argv) {
    KeepArguments(argc, argv);
    if (g_application) return;
    if (!HaveDisplay()) {
        std::fputs("torvview: no display to open a window on (DISPLAY and WAYLAND_DISPLAY are not set).\n"
                   "Start it inside a desktop session, or under Xvfb (see README.md).\n",
                   stderr);
        std::exit(0);
    }
    // The local time zone is read once, before any thread starts: with TZ unset the C library looks
    // at /etc/localtime again at every conversion to local time, and reading a pack converts the
    // date of every entry it passes (a listing of 1,000 entries spent most of its time there).
    if (!std::getenv("TZ")) ::setenv("TZ", ":/etc/localtime", 0);
    g_argc = argc;
    g_argv.assign(argv, argv + argc);
    g_argv.push_back(nullptr);
    QuietUnsupportedWindowFeatures();
    g_application = std::make_unique<QApplication>(g_argc, g_argv.data());
    ReleaseWith(ReleaseStep::Toolkit, EndApplication);
    // Windows are closed only by the program's own loops.
    QApplication::setQuitOnLastWindowClosed(false);
    SetApplicationIcon();
}

void PrepareControlText() {
    if (g_application) QFontMetrics(QApplication::font()).height();
}

int ScreenWidth() {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().width() : 0;
}

int ScreenHeight() {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().height() : 0;
}

int ScreenLogicalDpiY() {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? static_cast<int>(screen->logicalDotsPerInchY() + 0.5) : 96;
}

}  // namespace platform
