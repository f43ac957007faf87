// The built program followed through its run on a private X server, as a user would: its message
// boxes read and answered with OK, its main windows measured and closed with Alt+F4.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "processes.h"
#include "x_display.h"

namespace torvtest {

// A top-level window of the program that is newly on screen.
struct Appearance {
    std::string window;  // X window id
    bool messageBox = false;
    std::string title;
};
// The next visible window of the program whose id is not in `seen` (it is added); the program's
// main windows come before its message boxes when both are new. The splash is passed over.
// Nothing when the program ended or no new window appeared within the time-out.
std::optional<Appearance> NextAppearance(const XDisplay& display, pid_t program, std::set<std::string>& seen,
                                         int timeoutSeconds);

// Presses OK (Return) once and waits until the box is gone or the program has ended.
bool PressOk(const XDisplay& display, const std::string& window, pid_t program);

// Presses Alt+F4 on the window once and waits until it is gone or the program has ended.
bool CloseWithAltF4(const XDisplay& display, const std::string& window, pid_t program);

// What the program showed: a message box with its title and text, or a main window with its
// title and client size.
struct Shown {
    bool messageBox = false;
    std::string title;
    std::string text;
    int width = 0;
    int height = 0;
    bool operator==(const Shown&) const = default;
};
Shown MessageBoxShown(const std::string& title, const std::string& text);
Shown WindowShown(const std::string& title, int width, int height);

struct ProgramRun {
    std::vector<Shown> shown;
    Ending ending;
    bool windowsShownInFull = true;  // false when a main window was closed before it showed in full
};
// Follows the program to its end: every message box is read and answered with OK; main windows
// are closed once `closeAfter` things have been shown (each once `shownInFull` says it shows what
// it was opened for, when given), or when nothing new has come for a while. Stops after
// `mostShown` things, and kills the program when it outlives `timeoutSeconds`.
ProgramRun FollowToTheEnd(const XDisplay& display, pid_t program, std::size_t closeAfter, std::size_t mostShown,
                          int timeoutSeconds, const std::function<bool(const std::string& window)>& shownInFull = {});

std::ostream& operator<<(std::ostream& out, const Shown& shown);

}  // namespace torvtest
