// What the screen of a private X server shows, read straight off its root window: no tool that
// waits for a click on a window that has gone, no error for a window that closed meanwhile.
#pragma once

#include <QImage>

#include "x_display.h"

namespace torvtest {

// The rectangle of the screen where the window's client area lies, in RGB32; a null image when the
// server cannot be reached or the rectangle lies off the screen.
QImage ScreenArea(const XDisplay& display, const WindowGeometry& area);

}  // namespace torvtest
