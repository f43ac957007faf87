// Start of the built program to the viewer's window on the sample page, against the least the
// splash itself takes: the 500 ms hold and 52 periods of its 5 ms timer, the period measured here
// on this machine. Goal: the start takes at most 0.15 s more than that. Not a test: run it by hand,
// on a quiet machine.
//
//     build/tests/splash/splash_benchmark [runs]      (default 10)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>

#include "platform/core/messages.h"
#include "platform/core/timers.h"
#include "platform/ui/application.h"
#include "platform/ui/windows.h"
#include "program_launcher.h"
#include "test_support.h"
#include "x_display.h"

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr int TimerWindow = 1;
constexpr int Ticks = 52;
int g_ticks = 0;

std::intptr_t CountTick(int, unsigned message, std::uintptr_t, std::intptr_t) {
    if (message == platform::WM_TIMER) ++g_ticks;
    return platform::NotHandled;
}

// What 52 ticks of a 5 ms timer take through the platform's own loop.
double FiftyTwoTicksMilliseconds() {
    platform::OpenWindow(TimerWindow, 0, 0, 10, 10, "", platform::WindowHidden);
    platform::SetWindowCallback(CountTick);
    g_ticks = 0;
    platform::SetTimer(TimerWindow, 1, 5);
    const auto start = Clock::now();
    while (g_ticks < Ticks) platform::WaitForEvent();
    const double elapsed = Milliseconds(Clock::now() - start).count();
    platform::KillTimer(TimerWindow, 1);
    platform::CloseWindow(TimerWindow);
    return elapsed;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    setenv("TORV_BINARY", TORV_BINARY_PATH, 0);
    setenv("TORV_SOURCE_DIR", TORV_SOURCE, 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    platform::InitPlatform(argc, argv);

    std::vector<double> tickRuns;
    for (int i = 0; i < 5; ++i) tickRuns.push_back(FiftyTwoTicksMilliseconds());
    const double ticks = Median(tickRuns);
    const double minimum = 500 + ticks;
    std::printf("timer: 52 ticks of 5 ms take %.1f ms (a period of %.2f ms); the splash's minimum is %.1f ms\n",
                ticks, ticks / Ticks, minimum);

    torvtest::XDisplay display;
    if (!display.ready) {
        std::fprintf(stderr, "no display: %s\n", display.failure.c_str());
        return 1;
    }
    const std::string home = torvtest::PrivateHome();
    const std::string page = torvtest::SourcePath("samples/torv.ans");
    std::vector<double> starts;
    // The first run writes the module library into the fresh data folder; it is not counted.
    for (int run = 0; run <= runs; ++run) {
        const auto start = Clock::now();
        const pid_t program = torvtest::StartProgramOnDisplay(display, page, home);
        torvtest::WindowGeometry viewer;
        while (viewer.id.empty() && torvtest::IsRunning(program)) {
            const auto windows = torvtest::VisibleWindowsTitled(display, "TORVView Vantle");
            if (!windows.empty()) viewer = windows.front();
        }
        const double elapsed = Milliseconds(Clock::now() - start).count();
        if (viewer.id.empty()) {
            std::fprintf(stderr, "run %d: the viewer did not appear\n", run);
            return 1;
        }
        torvtest::PressUntilEnded(display, viewer.id, "alt+F4", program);
        torvtest::WaitForExit(program, 10);
        if (run == 0) continue;
        starts.push_back(elapsed);
        std::printf("run %2d: viewer after %.1f ms\n", run, elapsed);
    }
    const double median = Median(starts);
    const double best = *std::min_element(starts.begin(), starts.end());
    std::printf("start to viewer: median %.1f ms, best %.1f ms; over the splash's minimum: median %.1f ms, "
                "best %.1f ms (goal at most 150 ms)\n",
                median, best, median - minimum, best - minimum);
    std::fflush(nullptr);
    std::_Exit(0);
}
