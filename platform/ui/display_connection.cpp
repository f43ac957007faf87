#include "display_connection.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <QString>
#include <QtGlobal>

#include <wayland-client.h>
#include <xcb/xcb.h>

namespace platform {
namespace {

const char* Setting(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

bool XServerAnswers(const char* display) {
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answers;
}

bool WaylandCompositorAnswers() {
    // A socket handed over by the compositor (WAYLAND_SOCKET) is used up by one connection: the
    // toolkit's must be the first.
    if (Setting("WAYLAND_SOCKET")) return true;
    wl_display* display = wl_display_connect(nullptr);
    if (!display) return false;
    wl_display_disconnect(display);
    return true;
}

std::string Quoted(const char* value) { return std::string("\"") + value + "\""; }

constexpr const char* NoDisplay = "torvview: no display to open a window on: ";

QtMessageHandler g_previousHandler = nullptr;

// The toolkit's own words as it gives up on a broken connection, just before it ends the process.
const char* WhatWentAway(const QString& text) {
    if (text.startsWith(QLatin1String("The X11 connection broke"))) return "the X server";
    if (text.startsWith(QLatin1String("The Wayland connection broke")) ||
        text.startsWith(QLatin1String("The Wayland connection experienced a fatal error")))
        return "the Wayland compositor";
    return nullptr;
}

void EndOnLostDisplay(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (const char* gone = WhatWentAway(text)) {
        std::fprintf(stderr, "torvview: %s went away; ending.\n", gone);
        std::fflush(stderr);
        // Nothing is released: every window and control would speak to the dead connection, and
        // the program keeps no data that an end without clean-up would lose.
        std::_Exit(0);
    }
    if (g_previousHandler) g_previousHandler(type, context, text);
}

}  // namespace

DisplayChoice ChooseDisplay() {
    const char* x = Setting("DISPLAY");
    const char* wayland = Setting("WAYLAND_DISPLAY");
    if (const char* chosen = Setting("QT_QPA_PLATFORM")) {
        // The platform's name, before its options ("offscreen:configfile=...").
        const std::string_view name = std::string_view(chosen).substr(0, std::string_view(chosen).find(':'));
        if (name == "xcb" && !XServerAnswers(x))
            return {"", NoDisplay + std::string("no X server answers at DISPLAY=") + Quoted(x ? x : "") + "."};
        if (name.starts_with("wayland") && !WaylandCompositorAnswers())
            return {"", NoDisplay + std::string("no Wayland compositor answers at WAYLAND_DISPLAY=") +
                            Quoted(wayland ? wayland : "") + "."};
        return {};
    }
    if (!x && !wayland)
        return {"", "torvview: no display to open a window on (DISPLAY and WAYLAND_DISPLAY are not set).\n"
                    "Start it inside a desktop session, or under Xvfb (see README.md)."};
    if (x && XServerAnswers(x)) return {"xcb", ""};
    if (wayland && WaylandCompositorAnswers()) return {"wayland", ""};
    if (x && wayland)
        return {"", NoDisplay + std::string("neither the X server at DISPLAY=") + Quoted(x) +
                        " nor the Wayland compositor at WAYLAND_DISPLAY=" + Quoted(wayland) + " answers."};
    if (x) return {"", NoDisplay + std::string("no X server answers at DISPLAY=") + Quoted(x) + "."};
    return {"", NoDisplay + std::string("no Wayland compositor answers at WAYLAND_DISPLAY=") + Quoted(wayland) + "."};
}

void EndWhenTheDisplayGoes() {
    static const bool installed = [] {
        g_previousHandler = qInstallMessageHandler(EndOnLostDisplay);
        return true;
    }();
    (void)installed;
}

}  // namespace platform
