#include "x_display.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#include "test_support.h"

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

// In a child before exec: end with the test, and keep off the test's output, which the test
// runner reads until every holder has closed it.
void DetachChild() {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    if (null > 2) close(null);
}

}  // namespace

pid_t StartProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
    const pid_t process = fork();
    if (process != 0) return process;
    DetachChild();
    for (const auto& entry : environment) putenv(strdup(entry.c_str()));
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

bool IsRunning(pid_t process) {
    // WNOWAIT leaves an ended process to be collected, with its exit code, by WaitForExit.
    siginfo_t info{};
    return process > 0 && waitid(P_PID, static_cast<id_t>(process), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
}

int WaitForExit(pid_t process, int timeoutSeconds) {
    const auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(process, &status, WNOHANG);
        if (done == process) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done < 0) return -1;
        if (Clock::now() > deadline) {
            kill(process, SIGKILL);
            waitpid(process, nullptr, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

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

XDisplay::XDisplay() {
    // Xvfb chooses a free display number and writes it to the pipe we hand it.
    int fds[2];
    if (pipe(fds) != 0) {
        failure = "no pipe";
        return;
    }
    server = fork();
    if (server == 0) {
        close(fds[0]);
        DetachChild();
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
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

std::string PrivateHome() {
    const std::string home = TemporaryDirectory();
    if (!home.empty()) chmod(home.c_str(), 0700);
    return home;
}

pid_t StartProgramOnDisplay(const XDisplay& display, const std::string& file, const std::string& home,
                            const std::vector<std::string>& extraEnvironment) {
    std::vector<std::string> environment = {"DISPLAY=" + display.name, "QT_QPA_PLATFORM=xcb", "HOME=" + home,
                                            "XDG_DATA_HOME=" + home + "/data", "XDG_RUNTIME_DIR=" + home};
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    return StartProcess({BuiltProgram(), file}, environment);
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
