#include "application.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>

#include "platform/core/process.h"
#include "platform/core/release_order.h"
#include "display_connection.h"
#include "window_internals.h"

namespace platform {
namespace {

// argc and argv must outlive the application object, so they are declared before it.
int g_argc = 0;
std::vector<std::string> g_platformArguments;
std::vector<char*> g_argv;
std::unique_ptr<QApplication> g_application;

void EndApplication() { g_application.reset(); }

}  // namespace

void InitPlatform(int argc, char** argv) {
    KeepArguments(argc, argv);
    if (g_application) return;
    const DisplayChoice display = ChooseDisplay();
    if (!display.failure.empty()) {
        std::fprintf(stderr, "%s\n", display.failure.c_str());
        std::exit(0);
    }
    // The local time zone is read once, before any thread starts: with TZ unset the C library looks
    // at /etc/localtime again at every conversion to local time, and reading a pack converts the
    // date of every entry it passes (a listing of 1,000 entries spent most of its time there).
    if (!std::getenv("TZ")) ::setenv("TZ", ":/etc/localtime", 0);
    g_argc = argc;
    g_argv.assign(argv, argv + argc);
    if (!display.platform.empty()) {
        g_platformArguments = {"-platform", display.platform};
        for (std::string& argument : g_platformArguments) g_argv.push_back(argument.data());
        g_argc = static_cast<int>(g_argv.size());
    }
    g_argv.push_back(nullptr);
    QuietUnsupportedWindowFeatures();
    EndWhenTheDisplayGoes();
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
