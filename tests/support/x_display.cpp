#include "x_display.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "polling.h"

namespace torvtest {
namespace {

// The guard matters because kill treats 0 and -1 as groups of processes, not as one. Setting the
// id to -1 afterwards makes a second call do nothing. SIGKILL follows only when SIGTERM did not
// end the process, and waitpid then reaps it.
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

// The command goes to the shell as it stands, so callers do their own quoting. Its exit status is
// dropped, and a failed popen gives the same empty string as a silent command.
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

    // The window manager can fail to connect while another Xvfb, starting at the same moment,
    // takes this display's lock for a stale one and clears it: it is started again until it
    // manages the screen. The server itself is the same all along.
    windowManager = StartProcess({"openbox", "--sm-disable"}, {"DISPLAY=" + name});
    ready = PollUntil(
        [&] {
            if (RunOnDisplay(*this, "xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos)
                return true;
            if (!IsRunning(windowManager)) {
                WaitForExit(windowManager, 1);
                windowManager = StartProcess({"openbox", "--sm-disable"}, {"DISPLAY=" + name});
            }
            return false;
        },
        GenerousDeadline, std::chrono::milliseconds(50));
    // openbox names the desktops last as it starts: until then it may yet change what it is asked.
    const auto desktops = [&] { return std::atoi(RunOnDisplay(*this, "xdotool get_num_desktops").c_str()); };
    ready = ready && PollUntil([&] { return desktops() > 0; });
    if (!ready) {
        failure = std::string("openbox did not start on ") + name + " (Xvfb " + (IsRunning(server) ? "running" : "ended") + ")";
        return;
    }

    // The first key sent through XTEST once openbox runs tells every client that the keyboard map
    // changed, and openbox drops and makes again every key grab it holds: a key that reaches the
    // server in between goes to the focused window past openbox, and a suite's first alt+F4 was
    // lost now and then on a busy machine. That first key is sent here, and the display is ready
    // once openbox has handled what was sent after it (it handles its requests in order): the
    // number of desktops, raised by one and set back.
    RunOnDisplay(*this, "xdotool key shift");
    const int count = desktops();
    for (const int wanted : {count + 1, count}) {
        RunOnDisplay(*this, "xdotool set_num_desktops " + std::to_string(wanted));
        ready = PollUntil([&] { return desktops() == wanted; }, GenerousDeadline, std::chrono::milliseconds(20));
        if (!ready) {
            failure = "openbox did not take " + std::to_string(wanted) + " desktops on " + name;
            return;
        }
    }
}

XDisplay::~XDisplay() {
    // The window manager is a client of the server, so it is ended first.
    Stop(windowManager);
    Stop(server);
}

std::pair<int, int> FrameOffset(const XDisplay& display, const std::string& window) {
    // The property lists left, right, top, bottom; right is read only to get to top. "= 1, 1, 20,
    // 5" gives {1, 20}, and a window without the property gives {0, 0}.
    int left = 0, right = 0, top = 0;
    const std::string extents = RunOnDisplay(display, "xprop -id " + window + " _NET_FRAME_EXTENTS");
    const std::size_t equals = extents.find('=');
    if (equals != std::string::npos) std::sscanf(extents.c_str() + equals + 1, "%d, %d, %d", &left, &right, &top);
    return {left, top};
}

WindowGeometry WindowGeometryOf(const XDisplay& display, const std::string& window) {
    WindowGeometry geometry{window};
    std::istringstream info(RunOnDisplay(display, "xwininfo -id " + window));
    // Each line is tried against all four patterns, and one that does not match leaves its field
    // alone. "  Width: 640" sets only width. If xwininfo prints nothing, the id is still filled in
    // and the numbers stay 0.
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
    std::vector<WindowGeometry> windows;
    PollUntil([&] { return !(windows = VisibleWindowsTitled(display, title)).empty(); },
              std::chrono::milliseconds(timeoutMilliseconds), std::chrono::milliseconds(50));
    return windows;
}

WindowGeometry WaitForWindowTitled(const XDisplay& display, const std::string& title, int timeoutMilliseconds,
                                   const std::function<bool(const WindowGeometry&)>& fits) {
    WindowGeometry fitting;
    PollUntil(
        [&] {
            for (const WindowGeometry& window : VisibleWindowsTitled(display, title))
                if (!fits || fits(window)) {
                    fitting = window;
                    return true;
                }
            return false;
        },
        std::chrono::milliseconds(timeoutMilliseconds), std::chrono::milliseconds(50));
    return fitting;
}

void PressKeys(const XDisplay& display, const WindowGeometry& window, const std::string& keys) {
    // With --sync xdotool waits for the window to become active before it sends keys. The unquoted
    // keys split into separate arguments: "Down Return" is two key presses.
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
    // mousemove --window makes x and y relative to the window. Two clicks 80 ms apart are meant to
    // count as a double-click.
    RunOnDisplay(display, "xdotool windowactivate --sync " + window.id + " mousemove --window " + window.id + " " +
                              std::to_string(x) + " " + std::to_string(y) + " click --repeat " +
                              std::to_string(clicks) + " --delay 80 1");
}

std::string ReadMessageText(const XDisplay& display, const std::string& window) {
    // The box's label lets the mouse select its text: a click gives it the focus, Ctrl+A selects
    // all of it and Ctrl+C copies it. The clipboard is emptied first, so that an earlier box's
    // text is never taken for this one's.
    // Where the label lies depends on the box's icon: each place is tried in turn, and a click
    // beside the label leaves the clipboard empty.
    for (int labelX : {40, 60, 100, 36, 150}) {
        RunOnDisplay(display, "printf '' | xclip -selection clipboard -i >/dev/null");
        RunOnDisplay(display, "xdotool windowactivate --sync " + window + " mousemove --window " + window + " " +
                                  std::to_string(labelX) + " 18 click 1 key --clearmodifiers ctrl+a ctrl+c");
        std::string text;
        PollUntil(
            [&] {
                text = RunOnDisplay(display, "xclip -o -selection clipboard");
                while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
                return !text.empty();
            },
            std::chrono::seconds(2), std::chrono::milliseconds(50));
        if (!text.empty()) return text;
    }
    return {};
}

bool PressKeysAndWaitForEnd(const XDisplay& display, const std::string& window, const std::string& keys, pid_t program) {
    RunOnDisplay(display, "xdotool windowactivate --sync " + window + " key --clearmodifiers " + keys);
    return PollUntil([&] { return !IsRunning(program); });
}

}  // namespace torvtest
