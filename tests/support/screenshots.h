// What a window shows on the private X server, as the screen has it, and the looks at it that
// several suites share: pixels that differ, and the buttons of a tool bar.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <QImage>
#include <QRect>

#include "polling.h"
#include "x_display.h"

namespace torvtest {

// The window's client area as the screen shows it, in RGB32; kept in `file` (a PNG). A null image
// when it could not be taken.
QImage Screenshot(const XDisplay& display, const WindowGeometry& window, const std::string& file);

// Screenshots of the window, taken until `shows` holds for one or the deadline has passed: the last
// one taken, for the test to judge (null when none could be taken).
QImage ScreenshotWhen(const XDisplay& display, const WindowGeometry& window, const std::string& file,
                      const std::function<bool(const QImage&)>& shows,
                      std::chrono::milliseconds deadline = GenerousDeadline);

// Pixels of the rectangle whose colour differs between two images (a pixel outside one of them
// and inside the other differs).
long DifferingPixels(const QImage& a, const QImage& b, int x, int y, int width, int height);

// The centres of the buttons of a tool bar along the window's top, left of column `right`: runs of
// columns where the icons (rows 3 to 22) differ from the tool bar's background, the colour at
// (1, 1). Gaps of a few columns, such as the bars of Pause, stay inside one button.
std::vector<int> ToolBarButtonCentres(const QImage& shot, int right);

// The player's scope box in its window's client area.
inline const QRect PlayerScopeBox(74, 2, 122, 22);
// The white pixels of the trace in the player's scope box, when every other pixel of it is black;
// -1 otherwise (before the first buffer is drawn, the box shows the window's background).
long ScopeTracePixels(const QImage& shot);

}  // namespace torvtest
