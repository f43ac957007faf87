#include "program_on_display.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>

#include "test_support.h"

extern char** environ;

namespace torvtest {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Root keeps its identity but loses what lets it read files regardless of their permissions.
// Dropped from the bounding set, they are gone from the program that is executed next.
void DropPermissionOverride() {
    prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
    prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
}

// The test's environment with the given variables replaced or added.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& settings) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const bool replaced = std::any_of(settings.begin(), settings.end(), [&](const std::string& setting) {
            const std::string name = setting.substr(0, setting.find('=') + 1);
            return text.rfind(name, 0) == 0;
        });
        if (!replaced) result.push_back(text);
    }
    result.insert(result.end(), settings.begin(), settings.end());
    return result;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Starts a program with the permission override dropped. Everything the child uses is made
// before the fork: the child of a threaded process may only make plain system calls until it
// executes the program.
pid_t StartWithoutOverride(std::vector<std::string> arguments, std::vector<std::string> environment,
                           long long addressSpace) {
    std::vector<char*> argv = Pointers(arguments);
    std::vector<char*> envp = Pointers(environment);
    const pid_t process = fork();
    if (process != 0) return process;
    // End with the test, and keep off its output, which the test runner reads to the end.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    if (addressSpace > 0) {
        const rlimit limit{static_cast<rlim_t>(addressSpace), static_cast<rlim_t>(addressSpace)};
        setrlimit(RLIMIT_AS, &limit);
    }
    DropPermissionOverride();
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
}

std::vector<std::string> VisibleWindows(const XDisplay& display, pid_t program) {
    std::istringstream ids(RunOnDisplay(display, "xdotool search --onlyvisible --pid " + std::to_string(program)));
    std::vector<std::string> windows;
    for (std::string id; ids >> id;) windows.push_back(id);
    return windows;
}

bool IsVisible(const XDisplay& display, const std::string& window, pid_t program) {
    const std::vector<std::string> windows = VisibleWindows(display, program);
    return std::find(windows.begin(), windows.end(), window) != windows.end();
}

std::string WithoutFinalNewline(std::string text) {
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// Presses `keys` on the window until it is gone or the program has ended.
bool PressUntilGone(const XDisplay& display, const std::string& window, const std::string& keys, pid_t program) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (!IsRunning(program) || !IsVisible(display, window, program)) return true;
        RunOnDisplay(display, "xdotool windowactivate --sync " + window + " key --clearmodifiers " + keys);
        for (int wait = 0; wait < 20 && IsRunning(program) && IsVisible(display, window, program); ++wait)
            std::this_thread::sleep_for(50ms);
    }
    return !IsRunning(program) || !IsVisible(display, window, program);
}

}  // namespace

pid_t StartProgram(const XDisplay& display, const std::string& file, const std::string& home,
                   const std::string& soundServer) {
    return StartWithoutOverride({BuiltProgram(), file},
                                EnvironmentWith({"DISPLAY=" + display.name, "QT_QPA_PLATFORM=xcb", "HOME=" + home,
                                                 "XDG_DATA_HOME=" + home + "/data", "XDG_RUNTIME_DIR=" + home,
                                                 "PULSE_SERVER=" + soundServer}),
                                ProgramAddressSpace);
}

bool ProgramCouldRead(const std::string& path) {
    // The shell opens the file for the redirection and fails when it cannot.
    const pid_t probe = StartWithoutOverride({"/bin/sh", "-c", ": < \"$1\"", "sh", path}, EnvironmentWith({}), 0);
    if (probe < 0) return true;
    int status = 0;
    waitpid(probe, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

Ending WaitForEnd(pid_t process, int timeoutSeconds) {
    Ending ending;
    const auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t done = wait4(process, &status, WNOHANG, &usage);
        if (done == process) break;
        if (done < 0) return ending;
        if (Clock::now() > deadline) {
            ending.timedOut = true;
            kill(process, SIGKILL);
            wait4(process, &status, 0, &usage);
            break;
        }
        std::this_thread::sleep_for(20ms);
    }
    ending.exitCode = !ending.timedOut && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ending.peakResidentKb = usage.ru_maxrss;
    return ending;
}

std::optional<Appearance> NextAppearance(const XDisplay& display, pid_t program, std::set<std::string>& seen,
                                         int timeoutSeconds) {
    const auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
    while (IsRunning(program) && Clock::now() < deadline) {
        std::optional<Appearance> box;
        for (const std::string& window : VisibleWindows(display, program)) {
            if (seen.count(window)) continue;
            // Every window of the program has a type. One whose type cannot be read has gone again
            // (xprop then gives no value); the splash of every start, the program's one utility
            // window, comes and goes by itself. Neither is one of the things a run shows.
            const std::string type = RunOnDisplay(display, "xprop -id " + window + " _NET_WM_WINDOW_TYPE");
            if (type.find(" = ") == std::string::npos || type.find("_NET_WM_WINDOW_TYPE_UTILITY") != std::string::npos)
                continue;
            const Appearance appearance{window, type.find("_NET_WM_WINDOW_TYPE_DIALOG") != std::string::npos,
                                        WithoutFinalNewline(RunOnDisplay(display, "xdotool getwindowname " + window))};
            if (!appearance.messageBox) {
                seen.insert(window);
                return appearance;
            }
            if (!box) box = appearance;
        }
        if (box) {
            seen.insert(box->window);
            return box;
        }
        std::this_thread::sleep_for(100ms);
    }
    return std::nullopt;
}

bool PressOk(const XDisplay& display, const std::string& window, pid_t program) {
    return PressUntilGone(display, window, "Return", program);
}

bool CloseWithAltF4(const XDisplay& display, const std::string& window, pid_t program) {
    return PressUntilGone(display, window, "alt+F4", program);
}

Shown MessageBoxShown(const std::string& title, const std::string& text) { return {true, title, text, 0, 0}; }
Shown WindowShown(const std::string& title, int width, int height) { return {false, title, "", width, height}; }

ProgramRun FollowToTheEnd(const XDisplay& display, pid_t program, std::size_t closeAfter, std::size_t mostShown,
                   int timeoutSeconds) {
    // How long the program may show nothing new before its main windows are closed anyway.
    constexpr int QuietSeconds = 10;
    ProgramRun run;
    std::set<std::string> seen;
    std::vector<std::string> mainWindows;
    auto closeMainWindows = [&] {
        for (const std::string& window : mainWindows) CloseWithAltF4(display, window, program);
        mainWindows.clear();
    };
    const auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
    while (IsRunning(program) && Clock::now() < deadline && run.shown.size() < mostShown) {
        const std::optional<Appearance> next = NextAppearance(display, program, seen, QuietSeconds);
        if (!next) {
            closeMainWindows();
            continue;
        }
        if (next->messageBox) {
            run.shown.push_back(MessageBoxShown(next->title, ReadMessageText(display, next->window)));
            PressOk(display, next->window, program);
            // X may give a later window the id of one that has gone.
            seen.erase(next->window);
        } else {
            const WindowGeometry size = WindowGeometryOf(display, next->window);
            run.shown.push_back(WindowShown(next->title, size.width, size.height));
            mainWindows.push_back(next->window);
        }
        if (run.shown.size() >= closeAfter) closeMainWindows();
    }
    // A program that goes on showing things past the most expected is ended soon.
    const auto left = std::chrono::duration_cast<std::chrono::seconds>(deadline - Clock::now()).count();
    const int wait = run.shown.size() >= mostShown ? 5 : static_cast<int>(std::max<long long>(left, 5));
    run.ending = WaitForEnd(program, wait);
    return run;
}

std::ostream& operator<<(std::ostream& out, const Shown& shown) {
    if (shown.messageBox) return out << "message box \"" << shown.title << "\": \"" << shown.text << "\"";
    return out << "window \"" << shown.title << "\" " << shown.width << " x " << shown.height;
}

}  // namespace torvtest
