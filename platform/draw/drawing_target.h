// The drawing room's one current target with its font and colours, shared by its files, and the way
// the window room starts drawing on a window's surface. Nothing outside platform/ includes this.
#pragma once

#include <cstdint>

#include "drawing.h"
#include "raster_font.h"

class QImage;

namespace platform {

struct DrawingState {
    QImage* target = nullptr;
    int window = -1;  // >= 0 while drawing on a window's surface
    const RasterFont* font = nullptr;
    ColorRef front = 0xffffff;
    ColorRef back = 0x000000;
    // Bounding box of what was drawn on a window surface, to repaint just that.
    int dirtyLeft = 0, dirtyTop = 0, dirtyRight = 0, dirtyBottom = 0;
    // Told, as drawing on a window's surface stops, which part of it was drawn.
    void (*surfaceChanged)(int window, int x, int y, int width, int height) = nullptr;
};

extern DrawingState g_drawing;

// COLORREF (0x00BBGGRR) to an opaque 32-bit pixel (0xAARRGGBB).
inline std::uint32_t Pixel(ColorRef colour) {
    return 0xff000000u | ((colour & 0xffu) << 16) | (colour & 0xff00u) | ((colour >> 16) & 0xffu);
}

// Adds a rectangle to what was drawn on a window's surface (nothing while drawing on an image).
void MarkDirty(int x, int y, int width, int height);

// Starts drawing on `surface`, the surface of `window`; StopDrawing then tells `changed` which
// part was drawn. False, with no target, when the surface is missing or empty.
bool StartSurfaceDrawing(QImage* surface, int window,
                         void (*changed)(int window, int x, int y, int width, int height));

}  // namespace platform
