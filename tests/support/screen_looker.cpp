/*
 * Holds one connection to an X server for its lifetime and reads rectangles of pixels over it,
 * each look being one request and a wait for its reply.
 */
#include "screen_looker.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace torvtest {

ScreenLooker::ScreenLooker(const std::string& display) {
    connection_ = xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr);
    // root_ stays 0 on a failed connection, which makes Ready false and Look return nothing. The
    // connection object exists even then and is still released by the destructor.
    if (xcb_connection_has_error(connection_)) return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
}

ScreenLooker::~ScreenLooker() { xcb_disconnect(connection_); }

std::vector<std::uint32_t> ScreenLooker::Look(int x, int y, int width, int height, std::uint32_t window) const {
    if (!Ready()) return {};
    auto cookie = xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window ? window : root_,
                                static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                                static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), ~0u);
    xcb_get_image_reply_t* reply = xcb_get_image_reply(connection_, cookie, nullptr);
    if (!reply) return {};
    const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(reply));
    // The length is in bytes, and each pixel is taken as 32 bits. The vector copies them, so the
    // reply can be freed.
    std::vector<std::uint32_t> pixels(data, data + xcb_get_image_data_length(reply) / 4);
    std::free(reply);
    for (std::uint32_t& pixel : pixels) pixel &= 0xFFFFFFu;
    return pixels;
}

}  // namespace torvtest
