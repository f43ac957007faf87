// The oscilloscope: the left channel of a buffer of sound as a white trace on a black box, drawn
// straight onto a window; the buffer ring draws one of its buffers after every refill.
#pragma once

#include <cstdint>
#include <span>

// Where the scope lies in the window's client area and how strongly it is scaled.
struct ScopeLayout {
    std::int32_t divisor;    // a sample divided by it is its distance from the zero line, in pixels
    std::int32_t left;       // x of the box's left edge and of the first point
    std::int32_t centre;     // y of the zero line
    std::int16_t stride;     // bytes between two plotted samples; a multiple of 4 (left channel)
    std::int16_t top;        // y of the box's top edge
    std::int16_t boxWidth;
    std::int16_t boxHeight;
    std::int16_t lastIndex;  // points 0 to lastIndex are drawn
};

// Every 12th frame of a 40 ms buffer beside the player's buttons.
inline constexpr ScopeLayout PlayerScope{2731, 74, 12, 48, 2, 122, 22, 120};
// Every frame of a 20 ms buffer over the browser's preview area.
inline constexpr ScopeLayout BrowserLargeScope{137, 201, 268, 4, 29, 640, 480, 638};
// Every 6th frame of a 20 ms buffer beside the browser's buttons.
inline constexpr ScopeLayout BrowserSmallScope{2731, 121, 12, 24, 2, 122, 22, 120};

// The y of the last point drawn, shared by all layouts and kept from one drawing to the next.
extern std::int16_t ScopePrevY;

// Draws the 16-bit stereo samples on `window`; a layout that reaches past them plots only the
// points they hold. Ends the process with "Could not draw to Window" when the window has no
// surface.
void DrawScope(std::span<const char> samples, int window, const ScopeLayout& layout);
