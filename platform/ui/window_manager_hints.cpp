// Hints to an X window manager that the toolkit gives no flag for, and the warnings of window
// systems that take no such hints.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <QGuiApplication>
#include <QString>
#include <QWidget>
#include <QtGlobal>

#include <xcb/xcb.h>

#include "window_internals.h"

namespace platform {
namespace {

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

QtMessageHandler g_toolkitHandler = nullptr;

void DropUnsupportedFeatureWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtWarningMsg && text.startsWith(QLatin1String("This plugin does not support "))) return;
    if (g_toolkitHandler) g_toolkitHandler(type, context, text);
}

}  // namespace

void QuietUnsupportedWindowFeatures() {
    static const bool installed = [] {
        g_toolkitHandler = qInstallMessageHandler(DropUnsupportedFeatureWarnings);
        return true;
    }();
    (void)installed;
}

void KeepOffTaskBar(QWidget* window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return;  // no X: nothing to tell
    xcb_connection_t* connection = x11->connection();
    // Added to the window's state before it is mapped; the toolkit adds its own states to these.
    const xcb_atom_t states[] = {Atom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                                 Atom(connection, "_NET_WM_STATE_SKIP_PAGER")};
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, static_cast<xcb_window_t>(window->winId()),
                        Atom(connection, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 2, states);
    xcb_flush(connection);
}

}  // namespace platform
