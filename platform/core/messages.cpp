/*
 * Window messages pass through one callback and then wait in a queue until a loop takes them.
 * DispatchMessage asks the callback first, turns the message into an Event and appends it;
 * WaitForEvent runs Qt's event loop until the queue holds something and hands out the oldest
 * entry. The queue has no lock, and PostMessage respects that by moving the dispatch to the
 * application object's thread.
 */
#include "messages.h"

#include <deque>

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>

namespace platform {
namespace {

WindowCallback g_callback = nullptr;
std::deque<Event> g_pending;

Event EventFor(int window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    Event event;
    event.window = window;
    event.message = message;
    switch (message) {
    case WM_CLOSE:
        event.kind = EventKind::Close;
        break;
    case WM_PAINT:
        event.kind = EventKind::Paint;
        break;
    case WM_COMMAND:
        // With another lParam the event keeps kind Other and number -1, but is still queued.
        if (lParam == 1) {  // from a tool bar
            event.kind = EventKind::ToolBar;
            event.number = static_cast<int>(wParam);
        }
        break;
    case WM_NOTIFY:
        event.kind = EventKind::Control;
        event.number = static_cast<int>(wParam);
        event.controlKind = lParam == NotifyDoubleClick ? ControlEventKind::LeftDoubleClick
                                                        : ControlEventKind::Change;
        break;
    default:
        break;
    }
    return event;
}

}  // namespace

bool SetWindowCallback(WindowCallback callback) {
    g_callback = callback;
    return true;
}

WindowCallback CurrentWindowCallback() { return g_callback; }

std::intptr_t DispatchMessage(int window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    std::intptr_t answer = g_callback ? g_callback(window, message, wParam, lParam) : NotHandled;
    // A message the callback answered gets no default handling and reaches the loop as "other".
    Event event = answer == NotHandled ? EventFor(window, message, wParam, lParam) : Event{};
    // Kind stays Other here, so only the window and the raw message number tell the loop what was
    // answered.
    if (answer != NotHandled) {
        event.window = window;
        event.message = message;
    }
    g_pending.push_back(event);
    return answer;
}

void PostMessage(int window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [=] { DispatchMessage(window, message, wParam, lParam); }, Qt::QueuedConnection);
}

Event WaitForEvent() {
    // One processEvents call may dispatch no message or several: the loop covers the first case,
    // and the queue keeps the surplus for later calls.
    while (g_pending.empty())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    Event event = g_pending.front();
    g_pending.pop_front();
    return event;
}

void ClearPendingEvents() { g_pending.clear(); }

}  // namespace platform
