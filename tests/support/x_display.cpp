#include "x_display.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>

namespace torvtest {
namespace {

using Clock = std::chrono::steady_clock;

void Stop(pid_t& process) {
    if (process <= 0) return;
    kill(process, SIGTERM);
    if (WaitForExit(process, 5) == -1 && IsRunning(process)) {
        kill(process, SIGKILL);
        waitpid(process, nullptr, 0);
    }
    process = -1;
}

}  // namespace

std::string RunOnDisplay(const XDisplay& display, const std::string& command) {
    const std::string line = "DISPLAY=" + display.name + " " + command + " 2>/dev/null";
    std::string output;
    if (FILE* pipe = popen(line.c_str(), "r")) {
        char chunk[4096];
        std::size_t got;
        while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, got);
        pclose(pipe);
    }
    return output;
}

XDisplay::XDisplay(const std::string& screen) {
    // Xvfb chooses a free display number and writes it to the pipe it inherits.
    int fds[2];
    if (pipe(fds) != 0) {
        failure = "no pipe";
        return;
    }
    server = StartProcess({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                           "-nolisten", "tcp"},
                          {});
    close(fds[1]);
    std::string number;
    char c;
    while (server > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
        failure = "Xvfb did not start";
        Stop(server);
        return;
    }
    name = ":" + number;

    windowManager = StartProcess({"openbox", "--sm-disable"}, {"DISPLAY=" + name});
    const auto deadline = Clock::now() + std::chrono::seconds(15);
    while (Clock::now() < deadline) {
        if (RunOnDisplay(*this, "xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos) {
            ready = true;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    failure = "openbox did not start";
}

XDisplay::~XDisplay() {
    Stop(windowManager);
    Stop(server);
}

std::pair<int, int> FrameOffset(const XDisplay& display, const std::string& window) {
    int left = 0, right = 0, top = 0;
    const std::string extents = RunOnDisplay(display, "xprop -id " + window + " _NET_FRAME_EXTENTS");
    const std::size_t equals = extents.find('=');
    if (equals != std::string::npos) std::sscanf(extents.c_str() + equals + 1, "%d, %d, %d", &left, &right, &top);
    return {left, top};
}

WindowGeometry WindowGeometryOf(const XDisplay& display, const std::string& window) {
    WindowGeometry geometry{window};
    std::istringstream info(RunOnDisplay(display, "xwininfo -id " + window));
    for (std::string line; std::getline(info, line);) {
        std::sscanf(line.c_str(), "  Absolute upper-left X: %d", &geometry.x);
        std::sscanf(line.c_str(), "  Absolute upper-left Y: %d", &geometry.y);
        std::sscanf(line.c_str(), "  Width: %d", &geometry.width);
        std::sscanf(line.c_str(), "  Height: %d", &geometry.height);
    }
    return geometry;
}

std::vector<WindowGeometry> VisibleWindowsTitled(const XDisplay& display, const std::string& title) {
    std::istringstream ids(RunOnDisplay(display, "xdotool search --onlyvisible --name '^" + title + "$'"));
    std::vector<WindowGeometry> windows;
    for (std::string id; ids >> id;) windows.push_back(WindowGeometryOf(display, id));
    return windows;
}

std::vector<std::string> VisibleWindowIds(const XDisplay& display, pid_t process) {
    std::istringstream ids(RunOnDisplay(display, "xdotool search --onlyvisible --pid " + std::to_string(process)));
    std::vector<std::string> windows;
    for (std::string id; ids >> id;) windows.push_back(id);
    return windows;
}

std::vector<WindowGeometry> WaitForWindowsTitled(const XDisplay& display, const std::string& title,
                                                 int timeoutMilliseconds) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    for (;;) {
        std::vector<WindowGeometry> windows = VisibleWindowsTitled(display, title);
        if (!windows.empty() || Clock::now() >= deadline) return windows;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

WindowGeometry WaitForWindowTitled(const XDisplay& display, const std::string& title, int timeoutMilliseconds,
                                   const std::function<bool(const WindowGeometry&)>& fits) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    for (;;) {
        for (const WindowGeometry& window : VisibleWindowsTitled(display, title))
            if (!fits || fits(window)) return window;
        if (Clock::now() >= deadline) return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void PressKeys(const XDisplay& display, const WindowGeometry& window, const std::string& keys) {
    RunOnDisplay(display, "xdotool windowactivate --sync " + window.id + " key --delay 150 --clearmodifiers " + keys);
}

void MovePointer(const XDisplay& display, const WindowGeometry& window, int x, int y) {
    RunOnDisplay(display, "xdotool windowactivate --sync " + window.id + " mousemove --window " + window.id + " " +
                              std::to_string(x) + " " + std::to_string(y));
}

std::vector<WindowGeometry> VisibleToolTips(const XDisplay& display, pid_t process) {
    std::vector<WindowGeometry> tips;
    for (const std::string& id : VisibleWindowIds(display, process))
        if (RunOnDisplay(display, "xprop -id " + id + " _NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_TOOLTIP") !=
            std::string::npos)
            tips.push_back(WindowGeometryOf(display, id));
    return tips;
}

void ClickAt(const XDisplay& display, const WindowGeometry& window, int x, int y, int clicks) {
    RunOnDisplay(display, "xdotool windowactivate --sync " + window.id + " mousemove --window " + window.id + " " +
                              std::to_string(x) + " " + std::to_string(y) + " click --repeat " +
                              std::to_string(clicks) + " --delay 80 1");
}

std::string ReadMessageText(const XDisplay& display, const std::string& window) {
    // The box's label lets the mouse select its text: a click gives it the focus, Ctrl+A selects
    // all of it and Ctrl+C copies it. The clipboard is emptied first, so that an earlier box's
    // text is never taken for this one's.
    for (int labelX : {40, 60, 100, 36, 150}) {
        RunOnDisplay(display, "printf '' | xclip -selection clipboard -i >/dev/null");
        RunOnDisplay(display, "xdotool windowactivate --sync " + window + " mousemove --window " + window + " " +
                                  std::to_string(labelX) + " 18 click 1 key --clearmodifiers ctrl+a ctrl+c");
        for (int wait = 0; wait < 10; ++wait) {
            std::string text = RunOnDisplay(display, "xclip -o -selection clipboard");
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            if (!text.empty()) return text;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    return {};
}

bool PressUntilEnded(const XDisplay& display, const std::string& window, const std::string& keys, pid_t program) {
    for (int attempt = 0; attempt < 10 && IsRunning(program); ++attempt) {
        RunOnDisplay(display, "xdotool windowactivate --sync " + window + " key --clearmodifiers " + keys);
        for (int wait = 0; wait < 20 && IsRunning(program); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return !IsRunning(program);
}

}  // namespace torvtest
