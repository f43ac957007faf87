// A private X server with a window manager, for tests that run the built program as a user would.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace torvtest {

// Xvfb on a display number it picks itself, with openbox managing its windows. Both are ended
// when the object goes away.
struct XDisplay {
    XDisplay();
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    bool ready = false;
    std::string name;  // ":N"
    std::string failure;
    pid_t server = -1;
    pid_t windowManager = -1;
};

// Starts a program with extra environment ("NAME=value"); returns its process id or -1.
pid_t StartProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& environment);
// Waits up to the time-out; returns the exit code, or -1 when it did not end normally (it is then
// killed).
int WaitForExit(pid_t process, int timeoutSeconds);
// True while the process runs.
bool IsRunning(pid_t process);

// Runs a command on the display through the shell and returns its standard output.
std::string RunOnDisplay(const XDisplay& display, const std::string& command);

// Left and top frame extents the window manager put round the window.
std::pair<int, int> FrameOffset(const XDisplay& display, const std::string& window);

// Where a window is on the screen and the size of its client area.
struct WindowGeometry {
    std::string id;  // X window id, empty when there is no window
    int x = 0, y = 0, width = 0, height = 0;
};
WindowGeometry WindowGeometryOf(const XDisplay& display, const std::string& window);
// The visible windows whose title is exactly `title`.
std::vector<WindowGeometry> VisibleWindowsTitled(const XDisplay& display, const std::string& title);

// A directory of the test's own, mode 0700, to serve the program as its home and runtime directory.
std::string PrivateHome();
// Starts the built program on `file` as a user of the display would, with `home` as its home,
// data and runtime directory and the extra environment given ("NAME=value"). Returns the
// process id or -1.
pid_t StartProgramOnDisplay(const XDisplay& display, const std::string& file, const std::string& home,
                            const std::vector<std::string>& extraEnvironment = {});

// The text of a message box, read through the clipboard: its label is selected and copied.
// Empty when it could not be read.
std::string ReadMessageText(const XDisplay& display, const std::string& window);

// Activates the window and presses keys on it ("alt+F4", "Return"), as a user would, until the
// program has ended; false when it is still running after a few tries.
bool PressUntilEnded(const XDisplay& display, const std::string& window, const std::string& keys, pid_t program);

}  // namespace torvtest
