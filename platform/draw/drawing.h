// 2-D drawing on an image or on a window's surface, with GDI's model: one current target, a font,
// a foreground and a background colour. Colours are COLORREF values, 0x00BBGGRR.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

using ColorRef = std::uint32_t;
using FontHandle = std::uintptr_t;

constexpr ColorRef Rgb(int r, int g, int b) {
    return static_cast<ColorRef>((r & 0xff) | ((g & 0xff) << 8) | ((b & 0xff) << 16));
}

// Drawing starts on image n here, or on a window's surface (StartWindowDrawing, ui/windows.h).
bool StartImageDrawing(int image);
void StopDrawing();

void DrawingFont(FontHandle font);
void FrontColor(ColorRef colour);
void BackColor(ColorRef colour);

// Width in pixels of the text in the current font.
int TextWidth(std::string_view text);
// Draws 8-bit text (the font's code page) at (x, y), glyphs in the foreground colour on opaque
// cells of the background colour. A NUL byte ends the text.
void DrawText(int x, int y, std::string_view text);
// Fills a rectangle with a colour; the drawing colours stay as they were.
void Box(int x, int y, int width, int height, ColorRef colour);
// Copies image n onto the target with its top-left corner at (x, y); what lies outside the
// target is cut off.
void DrawImage(int image, int x, int y);

// A line in the foreground colour from (x1, y1) up to, but not including, (x2, y2).
void LineTo(int x1, int y1, int x2, int y2);

}  // namespace platform
