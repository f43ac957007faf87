#include "run_follower.h"

#include <algorithm>
#include <chrono>

#include "polling.h"

namespace torvtest {
namespace {

using Clock = std::chrono::steady_clock;

bool IsVisible(const XDisplay& display, const std::string& window, pid_t program) {
    const std::vector<std::string> windows = VisibleWindowIds(display, program);
    return std::find(windows.begin(), windows.end(), window) != windows.end();
}

std::string WithoutFinalNewline(std::string text) {
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// Presses `keys` on the window once and waits until it is gone or the program has ended.
bool PressUntilGone(const XDisplay& display, const std::string& window, const std::string& keys, pid_t program) {
    const auto gone = [&] { return !IsRunning(program) || !IsVisible(display, window, program); };
    if (gone()) return true;
    RunOnDisplay(display, "xdotool windowactivate --sync " + window + " key --clearmodifiers " + keys);
    return PollUntil(gone);
}

}  // namespace

std::optional<Appearance> NextAppearance(const XDisplay& display, pid_t program, std::set<std::string>& seen,
                                         int timeoutSeconds) {
    std::optional<Appearance> found;
    PollUntil(
        [&] {
            if (!IsRunning(program)) return true;
            std::optional<Appearance> box;
            for (const std::string& window : VisibleWindowIds(display, program)) {
                if (seen.count(window)) continue;
                // Every window of the program has a type. One whose type cannot be read has gone
                // again (xprop then gives no value); the splash of every start, the program's one
                // utility window, comes and goes by itself. Neither is one of the things a run shows.
                const std::string type = RunOnDisplay(display, "xprop -id " + window + " _NET_WM_WINDOW_TYPE");
                if (type.find(" = ") == std::string::npos ||
                    type.find("_NET_WM_WINDOW_TYPE_UTILITY") != std::string::npos)
                    continue;
                const Appearance appearance{window, type.find("_NET_WM_WINDOW_TYPE_DIALOG") != std::string::npos,
                                            WithoutFinalNewline(RunOnDisplay(display, "xdotool getwindowname " + window))};
                if (!appearance.messageBox) {
                    found = appearance;
                    return true;
                }
                if (!box) box = appearance;
            }
            found = box;
            return found.has_value();
        },
        std::chrono::seconds(timeoutSeconds), std::chrono::milliseconds(100));
    if (found) seen.insert(found->window);
    return found;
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
                          int timeoutSeconds, const std::function<bool(const std::string&)>& shownInFull) {
    // A run that shows less than it should gets this long to show more before its main windows
    // are closed.
    constexpr int QuietSeconds = 10;
    ProgramRun run;
    std::set<std::string> seen;
    std::vector<std::string> mainWindows;
    auto closeMainWindows = [&] {
        for (const std::string& window : mainWindows) {
            if (shownInFull && !PollUntil([&] { return !IsRunning(program) || shownInFull(window); }))
                run.windowsShownInFull = false;
            CloseWithAltF4(display, window, program);
        }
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
