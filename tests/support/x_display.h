// A private X server with a window manager, for tests that run the built program as a user would:
// its windows found and measured, keys pressed and the mouse clicked on them, message boxes read.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "processes.h"

namespace torvtest {

// Xvfb on a display number it picks itself, with openbox managing its windows. Both are ended
// when the object goes away. `screen` is Xvfb's "<width>x<height>x<depth>".
struct XDisplay {
    explicit XDisplay(const std::string& screen = "1280x1024x24");
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    bool ready = false;
    std::string name;  // ":N"
    std::string failure;
    pid_t server = -1;
    pid_t windowManager = -1;
};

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
// The ids of the visible windows of a process.
std::vector<std::string> VisibleWindowIds(const XDisplay& display, pid_t process);

// The first visible window titled `title` that `fits` accepts (any, without `fits`), looked for
// until the time-out (at least once); empty id when none came.
WindowGeometry WaitForWindowTitled(const XDisplay& display, const std::string& title, int timeoutMilliseconds,
                                   const std::function<bool(const WindowGeometry&)>& fits = {});
// All visible windows titled `title` once there is one; empty after the time-out.
std::vector<WindowGeometry> WaitForWindowsTitled(const XDisplay& display, const std::string& title,
                                                 int timeoutMilliseconds);

// Activates the window and types keys ("Down Return"), 150 ms apart.
void PressKeys(const XDisplay& display, const WindowGeometry& window, const std::string& keys);
// Activates the window and moves the pointer to client coordinates of it, and lets it rest there
// (the toolkit shows tool tips in the active window).
void MovePointer(const XDisplay& display, const WindowGeometry& window, int x, int y);
// The visible tool-tip windows of a process.
std::vector<WindowGeometry> VisibleToolTips(const XDisplay& display, pid_t process);
// Activates the window and clicks (or, with clicks 2, double-clicks) at client coordinates.
void ClickAt(const XDisplay& display, const WindowGeometry& window, int x, int y, int clicks = 1);

// The text of a message box, read through the clipboard: its label is selected and copied.
// Empty when it could not be read.
std::string ReadMessageText(const XDisplay& display, const std::string& window);

// Activates the window and presses keys on it ("alt+F4", "Return"), as a user would, until the
// program has ended; false when it is still running after a few tries.
bool PressUntilEnded(const XDisplay& display, const std::string& window, const std::string& keys, pid_t program);

}  // namespace torvtest
