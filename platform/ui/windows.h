// Numbered top-level windows and the drawing surface over each window's client area.
#pragma once

#include <cstdint>
#include <string>

class QImage;
class QRegion;

namespace platform {

enum WindowFlags : unsigned {
    WindowCaption = 1u << 0,     // title bar
    WindowSystemMenu = 1u << 1,  // close box
    WindowBorderless = 1u << 2,  // popup without frame
    WindowHidden = 1u << 3,      // created invisible
    WindowToolWindow = 1u << 4,  // kept off the task bar
    WindowTopMost = 1u << 5,
};

// Opens window n with the given client size at a screen position; a window already under n is
// closed first. The window cannot be resized by the user.
bool OpenWindow(int n, int x, int y, int clientWidth, int clientHeight, const std::string& title,
                unsigned flags);
void CloseWindow(int n);
bool IsWindow(int n);
// Shows and activates the window; returns once it is on screen.
void ShowWindow(int n);
void SetWindowGeometry(int n, int x, int y, int clientWidth, int clientHeight);
// Changes the client size; the window stays where it is.
void SetWindowClientSize(int n, int clientWidth, int clientHeight);
// Has the window repainted: a paint request (WM_PAINT) follows. With `erase`, what was drawn
// straight onto the window is cleared first.
void RedrawWindow(int n, bool erase);
int WindowX(int n);
int WindowY(int n);
int WindowClientWidth(int n);
int WindowClientHeight(int n);
std::string WindowTitle(int n);

// Window opacity 0 (invisible) to 255 (opaque), a change sent to the window system at once; seen
// only where it composites.
void SetWindowAlpha(int n, int alpha);
int WindowAlpha(int n);
// Restricts the window to a rounded rectangle (left, top inclusive; right, bottom exclusive) with
// corners cut by an ellipseWidth x ellipseHeight ellipse; the window shows nothing outside it.
void SetWindowRoundRegion(int n, int left, int top, int right, int bottom, int ellipseWidth,
                          int ellipseHeight);
// Whether the point of the client area lies inside the window's region (true without a region).
bool WindowRegionHolds(int n, int x, int y);
// The pixels of such a rounded rectangle. An ellipse larger than the rectangle is cut to its size;
// one less than 2 pixels wide or high leaves a plain rectangle.
QRegion RoundRectRegion(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight);

// A screen point as a message's lParam: x in the low 16 bits, y in the high 16 bits.
std::intptr_t PointParam(int x, int y);

// The window's drawing surface, composited over its controls and cleared when the window is
// erased. Drawing on it is never reported as a paint request.
void ClearWindowSurface(int n);
// Makes the surface the target of the drawing procedures (draw/drawing.h) until StopDrawing, which
// shows what was drawn. Returns false when the window has no surface to draw on.
bool StartWindowDrawing(int n);
}  // namespace platform
