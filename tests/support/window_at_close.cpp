/*
 * Captures window 0's place, size, title and image when WM_CLOSE reaches it. RecordWindowAtClose
 * resets g_seen and installs RecordOnClose, which overwrites g_seen at each such message;
 * SeenAtClose then reads it.
 */
#include "window_at_close.h"

#include "platform/draw/images.h"
#include "platform/ui/controls.h"
#include "platform/ui/windows.h"

namespace torvtest {
namespace {

WindowAtClose g_seen;

std::intptr_t RecordOnClose(int window, unsigned message, std::uintptr_t, std::intptr_t) {
    if (window == 0 && message == platform::WM_CLOSE) {
        // The pixels are copied below so that the record does not depend on the window's image
        // afterwards.
        const QImage* page = platform::ImagePixels(0);
        g_seen = {true,
                  platform::WindowX(0),
                  platform::WindowY(0),
                  platform::WindowClientWidth(0),
                  platform::WindowClientHeight(0),
                  platform::WindowTitle(0),
                  platform::IsControl(0),
                  platform::ImageWidth(0),
                  page ? page->copy() : QImage()};
    }
    // Returned for the close request too, so recording does not claim it.
    return platform::NotHandled;
}

}  // namespace

platform::WindowCallback RecordWindowAtClose() {
    g_seen = {};
    const platform::WindowCallback previous = platform::CurrentWindowCallback();
    platform::SetWindowCallback(&RecordOnClose);
    return previous;
}

const WindowAtClose& SeenAtClose() { return g_seen; }

}  // namespace torvtest
