// The browser started as a user starts it: without a file, in a folder of the test's, on a private X
// server; its window found, photographed and driven with the keyboard and the mouse.
#pragma once

#include <sys/types.h>

#include <string>

#include <QImage>
#include <gtest/gtest.h>

#include "x_display.h"

namespace torvtest {

inline constexpr const char* BrowserTitle = "TORVView Vantle";

// Starts the built program without a file with `folder` as its working directory, `home` as its
// home, data and runtime directory and sound going to `soundServer`. When run by root, the
// program loses what lets root read any file, so that file permissions hold for it as for a user.
pid_t StartBrowserIn(const XDisplay& display, const std::string& folder, const std::string& home,
                     const std::string& soundServer);

// The browser's window once it is visible (message boxes are smaller than 300 pixels wide or
// titled otherwise); with width > 0, once its client area has that size. Empty id after the
// time-out.
WindowGeometry WaitForBrowser(const XDisplay& display, int timeoutMilliseconds, int width = 0, int height = 0);

// The window's client area as the screen shows it.
QImage Screenshot(const XDisplay& display, const WindowGeometry& window, const std::string& file);

// Where the preview's picture lies in the client area.
inline constexpr int PreviewX = 202, PreviewY = 29;
// Pixels of the preview area of a screenshot that differ from `picture` scrolled by `offset` rows,
// over `height` rows of the area; rows outside the picture must be black.
long PreviewDifferences(const QImage& shot, const QImage& picture, int offset, int height);
// Pixels of the status bar that stand out from its background: the ink of its text.
long StatusInk(const QImage& shot);

// Activates the window and types keys ("Down Return").
void PressKeys(const XDisplay& display, const WindowGeometry& window, const std::string& keys);
// Clicks (or, with clicks 2, double-clicks) at client coordinates.
void ClickAt(const XDisplay& display, const WindowGeometry& window, int x, int y, int clicks = 1);

// The middle row of the folder tree's selection band on a screenshot: the rows where the tree's
// right part (far from icons and names) has a colour other than the tree's background. -1 when
// there is no such band.
int SelectedTreeRow(const QImage& shot);

// The visible window titled `title` that appeared within the time-out; empty id when none.
WindowGeometry WaitForWindowTitled(const XDisplay& display, const std::string& title, int timeoutMilliseconds);

// Pixels of the rectangle that differ between two images.
long DifferingPixels(const QImage& a, const QImage& b, int x, int y, int width, int height);

// Reads the message box titled `title` when one comes within the time-out, answers it with OK and
// returns its text; empty when none came.
std::string AnswerBoxIfShown(const XDisplay& display, const std::string& title, int timeoutMilliseconds);

// One display for the suite, ended in the suite's tear-down; the private sound server; a home and
// a folder of the test's own.
class BrowserOnDisplayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    static XDisplay* display_;
    std::string home_;
    std::string folder_;
};

}  // namespace torvtest
