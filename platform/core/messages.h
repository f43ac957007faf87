// Window messages, the program-wide window callback and the wait for the next window event.
//
// Every event of a numbered window becomes a message with the numbers below. The platform first
// hands it to the installed callback; when the callback answers NotHandled the platform applies its
// own default handling. Then the message is reported to the mode's loop through WaitForEvent.
#pragma once

#include <cstdint>

namespace platform {

constexpr unsigned WM_MOVE = 3;
constexpr unsigned WM_PAINT = 15;
constexpr unsigned WM_CLOSE = 16;
constexpr unsigned WM_NOTIFY = 78;
constexpr unsigned WM_NCHITTEST = 132;
constexpr unsigned WM_COMMAND = 273;
constexpr unsigned WM_TIMER = 275;
constexpr unsigned MM_WOM_DONE = 957;

// WM_NCHITTEST comes with each left press in a window, the screen point in lParam (PointParam);
// a callback that answers HTCAPTION lets the user drag the window by that point.
constexpr std::intptr_t HTCAPTION = 2;

// NM_DBLCLK: the lParam of a control's WM_NOTIFY for a double click on one of its items.
constexpr std::intptr_t NotifyDoubleClick = -3;

// What a callback returns for a message it leaves to the platform. Handled messages return 0.
constexpr std::intptr_t NotHandled = -0x7fff'fffe;

using WindowCallback = std::intptr_t (*)(int window, unsigned message, std::uintptr_t wParam,
                                         std::intptr_t lParam);

// Installs the callback for all windows; returns false when it cannot be installed.
bool SetWindowCallback(WindowCallback callback);
WindowCallback CurrentWindowCallback();

enum class EventKind { Control, ToolBar, Paint, Close, Other };

// Kinds of a control event.
enum class ControlEventKind { Change, LeftDoubleClick };

struct Event {
    EventKind kind = EventKind::Other;
    int window = -1;
    int number = -1;  // control number or tool-bar button number
    ControlEventKind controlKind = ControlEventKind::Change;
    unsigned message = 0;
};

// Runs the event loop until one message has been dispatched, then reports it. Sleeps in between.
Event WaitForEvent();

// Dispatches a message now: callback, default handling, then queues it for WaitForEvent.
// Returns the callback's answer (NotHandled when it left the message alone).
std::intptr_t DispatchMessage(int window, unsigned message, std::uintptr_t wParam = 0,
                              std::intptr_t lParam = 0);

// Like DispatchMessage, but from the event loop's next turn (safe to call from any thread).
void PostMessage(int window, unsigned message, std::uintptr_t wParam = 0, std::intptr_t lParam = 0);

// Drops every reported event that no loop has taken yet.
void ClearPendingEvents();

}  // namespace platform
