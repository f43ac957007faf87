/*
 * Copies a rectangle of the root window, pixel by pixel, into a QImage over an X connection that
 * lasts for one call.
 */
#include "screen_area.h"

#include <bit>

// Last: Xlib's macros would clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace torvtest {

QImage ScreenArea(const XDisplay& display, const WindowGeometry& area) {
    Display* x = XOpenDisplay(display.name.c_str());
    if (!x) return {};
    QImage shot;
    const int screenWidth = DisplayWidth(x, DefaultScreen(x)), screenHeight = DisplayHeight(x, DefaultScreen(x));
    // XGetImage on a root rectangle that reaches past the screen raises BadMatch, which ends the
    // process under Xlib's default handler. On a screen 1024 wide, x 1000 with width 24 passes and
    // width 25 does not.
    const bool onScreen = area.width > 0 && area.height > 0 && area.x >= 0 && area.y >= 0 &&
                          area.x + area.width <= screenWidth && area.y + area.height <= screenHeight;
    if (onScreen) {
        if (XImage* image = XGetImage(x, DefaultRootWindow(x), area.x, area.y, static_cast<unsigned>(area.width),
                                      static_cast<unsigned>(area.height), AllPlanes, ZPixmap)) {
            shot = QImage(area.width, area.height, QImage::Format_RGB32);
            // Shifts a channel down by its mask's trailing zeros: 0x204060 under mask 0xFF00 gives
            // 0x4000, then 0x40. Nothing is rescaled, so full intensity reads as 255 only with
            // eight-bit masks.
            const auto channel = [](unsigned long pixel, unsigned long mask) {
                return static_cast<int>((pixel & mask) >> std::countr_zero(mask));
            };
            for (int row = 0; row < area.height; ++row) {
                auto* line = reinterpret_cast<QRgb*>(shot.scanLine(row));
                for (int column = 0; column < area.width; ++column) {
                    const unsigned long pixel = XGetPixel(image, column, row);
                    line[column] = qRgb(channel(pixel, image->red_mask), channel(pixel, image->green_mask),
                                        channel(pixel, image->blue_mask));
                }
            }
            XDestroyImage(image);
        }
    }
    XCloseDisplay(x);
    return shot;
}

}  // namespace torvtest
