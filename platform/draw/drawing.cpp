/*
 * Draws text, filled boxes, copied images and lines straight into the 32-bit pixels of one current
 * QImage, cutting each at its edges. Starting a drawing resets the shared g_drawing, so the font
 * and colours have to be set after the start, and the drawing calls return at once while there is
 * no target. On a window's surface each call also widens one bounding box. StopDrawing hands that
 * box to the callback given at the start, then drops the target.
 */
#include "drawing.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>

#include <QImage>

#include "drawing_target.h"
#include "glyph_rows.h"
#include "images.h"

namespace platform {

DrawingState g_drawing;

void MarkDirty(int x, int y, int width, int height) {
    if (g_drawing.window < 0) return;
    // An empty box has right <= left. The first rectangle replaces it outright, since a union with
    // the initial zeros would stretch the box to the corner (0, 0).
    if (g_drawing.dirtyRight <= g_drawing.dirtyLeft) {
        g_drawing.dirtyLeft = x;
        g_drawing.dirtyTop = y;
        g_drawing.dirtyRight = x + width;
        g_drawing.dirtyBottom = y + height;
        return;
    }
    // The union also covers the gap between rectangles: 10..20 joined with 30..35 gives 10..35.
    g_drawing.dirtyLeft = std::min(g_drawing.dirtyLeft, x);
    g_drawing.dirtyTop = std::min(g_drawing.dirtyTop, y);
    g_drawing.dirtyRight = std::max(g_drawing.dirtyRight, x + width);
    g_drawing.dirtyBottom = std::max(g_drawing.dirtyBottom, y + height);
}

namespace {

// Clips pixel by pixel, so LineTo can step through points outside the image and still meet the
// edge at the right place.
inline void PutPixel(QImage& image, int x, int y, std::uint32_t pixel) {
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return;
    reinterpret_cast<std::uint32_t*>(image.scanLine(y))[x] = pixel;
}

void DrawGlyph(QImage& image, int x, int y, const RasterGlyph& glyph, int cellHeight,
               std::uint32_t front, std::uint32_t back) {
    const int width = image.width();
    const int height = image.height();
    // The visible span is in target columns; subtracting x turns it into glyph columns. A glyph 8
    // wide at x = -3 has left 0 and right 5, so columns 3 to 8 (exclusive) are drawn.
    const int left = std::max(x, 0);
    const int right = std::min(x + glyph.width, width);
    if (left >= right) return;
    const int rows = static_cast<int>(glyph.rows.size());
    // One sharing check per glyph: scanLine() makes it on every call, which costs more than the
    // row's pixels.
    std::uint8_t* pixels = image.bits();
    const qsizetype stride = image.bytesPerLine();
    for (int row = 0; row < cellHeight; ++row) {
        const int py = y + row;
        if (py < 0) continue;
        if (py >= height) break;
        auto* line = reinterpret_cast<std::uint32_t*>(pixels + py * stride);
        // Rows beyond the glyph's own bits count as blank and are painted in the back colour,
        // which keeps the cell opaque over its full height.
        const std::uint32_t bits = row < rows ? glyph.rows[row] : 0;
        DrawGlyphRow(line + x, bits, left - x, right - x, front, back);
    }
}

}  // namespace

bool StartImageDrawing(int image) {
    // The target is borrowed from the image table: the image must stay there until StopDrawing.
    // The window stays -1, which turns MarkDirty off.
    g_drawing = DrawingState{};
    g_drawing.target = ImagePixels(image);
    return g_drawing.target != nullptr;
}

bool StartSurfaceDrawing(QImage* surface, int window,
                         void (*changed)(int window, int x, int y, int width, int height)) {
    // Reset before the check, so a failed start leaves no earlier target behind.
    g_drawing = DrawingState{};
    if (!surface || surface->isNull()) return false;
    g_drawing.target = surface;
    g_drawing.window = window;
    g_drawing.surfaceChanged = changed;
    return true;
}

void StopDrawing() {
    // The report needs the window number, so it goes out before that is cleared. If the box is
    // empty, the callback is not called.
    if (g_drawing.surfaceChanged && g_drawing.dirtyRight > g_drawing.dirtyLeft)
        g_drawing.surfaceChanged(g_drawing.window, g_drawing.dirtyLeft, g_drawing.dirtyTop,
                             g_drawing.dirtyRight - g_drawing.dirtyLeft,
                             g_drawing.dirtyBottom - g_drawing.dirtyTop);
    g_drawing.target = nullptr;
    g_drawing.window = -1;
}

// An unknown handle gives a null font; TextWidth then returns 0 and DrawText draws nothing. The
// state keeps a plain pointer, so a font must not be freed while it is still to be drawn with.
void DrawingFont(FontHandle font) { g_drawing.font = FontFromHandle(font); }
void FrontColor(ColorRef colour) { g_drawing.front = colour & 0xffffffu; }
void BackColor(ColorRef colour) { g_drawing.back = colour & 0xffffffu; }

int TextWidth(std::string_view text) {
    if (!g_drawing.font) return 0;
    int width = 0;
    for (char c : text) {
        if (c == '\0') break;
        // Through uint8_t because char may be signed: byte 0xE9 would otherwise index -23 instead
        // of 233.
        width += g_drawing.font->glyphs[static_cast<std::uint8_t>(c)].width;
    }
    return width;
}

void DrawText(int x, int y, std::string_view text) {
    if (!g_drawing.target || !g_drawing.font) return;
    const RasterFont& font = *g_drawing.font;
    const std::uint32_t front = Pixel(g_drawing.front);
    const std::uint32_t back = Pixel(g_drawing.back);
    const int startX = x;
    for (char c : text) {
        if (c == '\0') break;
        const RasterGlyph& glyph = font.glyphs[static_cast<std::uint8_t>(c)];
        DrawGlyph(*g_drawing.target, x, y, glyph, font.cellHeight, front, back);
        // Advances even when the glyph was wholly cut off, so text starting left of the target
        // still lines up.
        x += glyph.width;
    }
    MarkDirty(startX, y, x - startX, font.cellHeight);
}

void Box(int x, int y, int width, int height, ColorRef colour) {
    if (!g_drawing.target || width <= 0 || height <= 0) return;
    QImage& image = *g_drawing.target;
    const int left = std::max(x, 0);
    const int top = std::max(y, 0);
    // Added in 64 bits, as x + width could overflow an int; the smaller of the sum and the image's
    // width fits one again.
    const int right = std::min<long long>(static_cast<long long>(x) + width, image.width());
    const int bottom = std::min<long long>(static_cast<long long>(y) + height, image.height());
    if (right <= left || bottom <= top) return;  // wholly outside the target
    const std::uint32_t pixel = Pixel(colour);
    // wmemset fills in units of wchar_t, which is one pixel only where wchar_t has four bytes, as
    // on Linux; elsewhere the build stops here.
    static_assert(sizeof(wchar_t) == sizeof(std::uint32_t));
    for (int py = top; py < bottom; ++py) {
        auto* line = reinterpret_cast<wchar_t*>(image.scanLine(py));
        // The C library's wide fill is the vectorised 32-bit fill there is.
        std::wmemset(line + left, static_cast<wchar_t>(pixel), static_cast<std::size_t>(right - left));
    }
    MarkDirty(left, top, right - left, bottom - top);
}

void DrawImage(int image, int x, int y) {
    const QImage* source = ImagePixels(image);
    if (!g_drawing.target || !source || source->isNull()) return;
    QImage& target = *g_drawing.target;
    const int left = std::max(x, 0);
    const int top = std::max(y, 0);
    const int right = std::min<long long>(static_cast<long long>(x) + source->width(), target.width());
    const int bottom = std::min<long long>(static_cast<long long>(y) + source->height(), target.height());
    if (right <= left || bottom <= top) return;
    // Images and surfaces are 32 bits a pixel, and an image's pixels are opaque: an RGB32 row is
    // already what an opaque surface pixel looks like.
    const bool opaque = source->format() == QImage::Format_RGB32;
    const std::uint8_t* sourceBits = source->constBits();
    const qsizetype sourceStride = source->bytesPerLine();
    // bits() makes the target's pixels unshared if need be, so it is called once, ahead of the
    // loop.
    std::uint8_t* targetBits = target.bits();
    const qsizetype targetStride = target.bytesPerLine();
    const auto count = static_cast<std::size_t>(right - left);
    for (int py = top; py < bottom; ++py) {
        // With x = -5 and y = -2 the first target row, 0, reads source row 2 from column 5 on.
        const auto* from = reinterpret_cast<const std::uint32_t*>(sourceBits + (py - y) * sourceStride) + (left - x);
        auto* to = reinterpret_cast<std::uint32_t*>(targetBits + py * targetStride) + left;
        if (opaque) {
            std::memcpy(to, from, count * sizeof *to);
        } else {
            // Alpha is overwritten, not blended: the stored colour is taken as it is.
            for (std::size_t px = 0; px < count; ++px) to[px] = from[px] | 0xff000000u;
        }
    }
    MarkDirty(left, top, right - left, bottom - top);
}

void LineTo(int x1, int y1, int x2, int y2) {
    if (!g_drawing.target) return;
    QImage& image = *g_drawing.target;
    const std::uint32_t pixel = Pixel(g_drawing.front);
    // Bresenham, stopping before the end point as GDI's LineTo does.
    const int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
    // dy is kept negative, so error = dx + dy weighs both directions in one number. From (0, 0) to
    // (4, 2) it starts at 2, and the loop draws (0, 0), (1, 1), (2, 1) and (3, 2).
    const int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
    int error = dx + dy;
    int x = x1, y = y1;
    while (x != x2 || y != y2) {
        PutPixel(image, x, y, pixel);
        // Taken once, so both tests judge the same error; when both hold, the step is diagonal.
        const int e2 = 2 * error;
        if (e2 >= dy) {
            error += dy;
            x += sx;
        }
        if (e2 <= dx) {
            error += dx;
            y += sy;
        }
    }
    // The + 1 makes the box include both end points, although the last one is not drawn.
    MarkDirty(std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1) + 1, std::abs(y2 - y1) + 1);
}

}  // namespace platform
