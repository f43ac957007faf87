// Small opaque rectangles straight to an X window, without the toolkit's backing store round trip.
// Putting through the backing store costs a round trip to the X server before each paint (to be
// sure it has finished reading the shared memory) and a completion event after it, four thread
// wake-ups for every rectangle; the scopes draw one 25 to 50 times a second.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <QGuiApplication>
#include <QImage>
#include <QRect>
#include <QWidget>

#include <xcb/xcb.h>

#include "window_internals.h"

namespace platform {
namespace {

// Above this the backing store's shared memory is the cheaper way.
constexpr std::size_t LargestDirectPut = 64 * 1024;

xcb_connection_t* Connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The depth of a window when its pixels are 32-bit words laid out as the toolkit's RGB32 images
// (24 bits of colour, the low byte blue, least significant byte first); 0 otherwise.
std::uint8_t MatchingDepth(xcb_connection_t* connection, xcb_window_t window) {
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    if (!geometry) return 0;
    const std::uint8_t depth = geometry->depth;
    std::free(geometry);
    const xcb_setup_t* setup = xcb_get_setup(connection);
    if (depth != 24 || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return 0;
    xcb_format_iterator_t format = xcb_setup_pixmap_formats_iterator(setup);
    for (; format.rem; xcb_format_next(&format))
        if (format.data->depth == depth) return format.data->bits_per_pixel == 32 ? depth : 0;
    return 0;
}

struct Target {
    xcb_window_t window = 0;
    std::uint8_t depth = 0;  // 0: the window does not take our pixels as they are
};

// Asked once per window: the windows are few and live long.
Target TargetFor(xcb_connection_t* connection, xcb_window_t window) {
    static std::vector<Target> known;
    for (const Target& target : known)
        if (target.window == window) return target;
    const Target target{window, MatchingDepth(connection, window)};
    known.push_back(target);
    return target;
}

xcb_gcontext_t GraphicsContext(xcb_connection_t* connection, xcb_window_t window) {
    // A graphics context serves every drawable of its screen and depth, so one does.
    static xcb_gcontext_t context = 0;
    if (!context) {
        context = xcb_generate_id(connection);
        const std::uint32_t noExposures = 0;
        xcb_create_gc(connection, context, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    }
    return context;
}

}  // namespace

bool PutOnWindow(QWidget* window, const QImage& image, const QRect& rect) {
    const std::size_t bytes = static_cast<std::size_t>(rect.width()) * rect.height() * 4;
    if (rect.isEmpty() || bytes > LargestDirectPut || image.depth() != 32 || !image.rect().contains(rect))
        return false;
    xcb_connection_t* connection = Connection();
    if (!connection || !window->windowHandle()) return false;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const Target target = TargetFor(connection, id);
    if (!target.depth) return false;

    std::vector<std::uint8_t> pixels(bytes);
    const std::size_t rowBytes = static_cast<std::size_t>(rect.width()) * 4;
    for (int y = 0; y < rect.height(); ++y)
        std::memcpy(pixels.data() + y * rowBytes, image.constScanLine(rect.top() + y) + rect.left() * 4, rowBytes);
    xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, id, GraphicsContext(connection, id),
                  static_cast<std::uint16_t>(rect.width()), static_cast<std::uint16_t>(rect.height()),
                  static_cast<std::int16_t>(rect.left()), static_cast<std::int16_t>(rect.top()), 0, target.depth,
                  static_cast<std::uint32_t>(bytes), pixels.data());
    xcb_flush(connection);
    return true;
}

}  // namespace platform
