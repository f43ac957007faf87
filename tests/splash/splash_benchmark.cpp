// Start of the built program to each mode's window (the viewer on the sample page, the player on
// the sample module, the browser), against the least the splash itself takes: the 500 ms hold and
// 52 periods of its 5 ms timer, the period measured here on this machine. Goal: each start takes
// at most 0.15 s more than that. Not a test: run it by hand, on a machine as quiet as can be.
//
//     build/tests/splash/splash_benchmark [runs] [other program]      (default 10 runs)
//
// Given another build of the program (an earlier one, say), the two are started by turns, run by
// run and mode by mode, so that both see the same machine, and both are reported.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/core/messages.h"
#include "platform/core/timers.h"
#include "platform/ui/application.h"
#include "platform/ui/windows.h"
#include "program_launcher.h"
#include "sound_server.h"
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

struct Mode {
    const char* name;
    std::string file;  // empty: no argument at all
    const char* windowTitle;
};

struct Program {
    std::string path;
    std::vector<std::vector<double>> starts;  // per mode
};

// Starts the program as a user of the display would and times it to the mode's window; a
// negative time when the window did not appear.
double TimeStart(const torvtest::XDisplay& display, const std::string& program, const Mode& mode,
                 const std::string& home, const std::string& soundServer) {
    std::vector<std::string> arguments = {program};
    if (!mode.file.empty()) arguments.push_back(mode.file);
    const auto start = Clock::now();
    const pid_t process = torvtest::StartProcess(
        arguments, {"DISPLAY=" + display.name, "QT_QPA_PLATFORM=xcb", "HOME=" + home, "XDG_DATA_HOME=" + home + "/data",
                    "XDG_RUNTIME_DIR=" + home, "PULSE_SERVER=" + soundServer});
    torvtest::WindowGeometry window;
    while (window.id.empty() && torvtest::IsRunning(process)) {
        const auto windows = torvtest::VisibleWindowsTitled(display, mode.windowTitle);
        if (!windows.empty()) window = windows.front();
    }
    const double elapsed = Milliseconds(Clock::now() - start).count();
    if (!window.id.empty()) torvtest::PressKeysAndWaitForEnd(display, window.id, "alt+F4", process);
    torvtest::WaitForExit(process, 10);
    return window.id.empty() ? -1 : elapsed;
}

void Report(const Program& program, const std::vector<Mode>& modes, double minimum) {
    std::printf("%s\n", program.path.c_str());
    for (std::size_t m = 0; m < modes.size(); ++m) {
        const auto& starts = program.starts[m];
        const auto [best, worst] = std::minmax_element(starts.begin(), starts.end());
        std::printf("  %-7s start median %6.1f ms; over the splash's minimum: median %6.1f ms, spread %6.1f to "
                    "%6.1f ms (goal at most 150 ms)\n",
                    modes[m].name, Median(starts), Median(starts) - minimum, *best - minimum, *worst - minimum);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    setenv("TORV_SOURCE_DIR", TORV_SOURCE, 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    platform::InitPlatform(argc, argv);

    std::vector<double> tickRuns;
    for (int i = 0; i < 5; ++i) tickRuns.push_back(FiftyTwoTicksMilliseconds());
    const double ticks = Median(tickRuns);
    const double minimum = 500 + ticks;
    std::printf("timer: 52 ticks of 5 ms take %.1f ms (a period of %.2f ms); the splash's minimum is %.1f ms\n",
                ticks, ticks / Ticks, minimum);

    std::string failure;
    const std::string soundServer = torvtest::PrivateSoundServer(&failure);
    if (soundServer.empty()) {
        std::fprintf(stderr, "no sound server: %s\n", failure.c_str());
        return 1;
    }
    torvtest::XDisplay display;
    if (!display.ready) {
        std::fprintf(stderr, "no display: %s\n", display.failure.c_str());
        return 1;
    }
    const std::vector<Mode> modes = {
        {"viewer", torvtest::SourcePath("samples/torv.ans"), "TORVView Vantle"},
        {"player", torvtest::SourcePath("samples/torv_tune.mod"), "TORVmod"},
        {"browser", "", "TORVView Vantle"},
    };
    std::vector<Program> programs = {{TORV_BINARY_PATH, {}}};
    if (argc > 2) programs.push_back({argv[2], {}});
    for (Program& program : programs) program.starts.resize(modes.size());

    const std::string home = torvtest::PrivateHome();
    // Run 0 writes the module library into the fresh data folder and warms the caches; not counted.
    for (int run = 0; run <= runs; ++run) {
        for (std::size_t m = 0; m < modes.size(); ++m) {
            // Each takes the first turn every other run.
            for (std::size_t turn = 0; turn < programs.size(); ++turn) {
                Program& program = programs[(turn + static_cast<std::size_t>(run)) % programs.size()];
                const double elapsed = TimeStart(display, program.path, modes[m], home, soundServer);
                if (elapsed < 0) {
                    std::fprintf(stderr, "%s: the %s's window did not appear\n", program.path.c_str(), modes[m].name);
                    return 1;
                }
                if (run == 0) continue;
                program.starts[m].push_back(elapsed);
                std::printf("run %2d %-7s %7.1f ms  %s\n", run, modes[m].name, elapsed, program.path.c_str());
            }
        }
    }
    for (const Program& program : programs) Report(program, modes, minimum);
    std::fflush(nullptr);
    std::_Exit(0);
}
