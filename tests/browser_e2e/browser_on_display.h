// The browser started as a user starts it: without a file, in a folder of the test's, on a private X
// server with sound on the private sound server; its window found, its folder tree's selection read
// off a screenshot, its message boxes answered.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include <QImage>
#include <gtest/gtest.h>

#include "on_display_test.h"
#include "screenshots.h"
#include "sound_recorder.h"

namespace torvtest {

inline constexpr const char* BrowserTitle = "TORVView Vantle";

// The browser's window once it is visible (message boxes are smaller than 300 pixels wide or
// titled otherwise); with width > 0, once its client area has that size. Empty id after the
// time-out.
WindowGeometry WaitForBrowser(const XDisplay& display, int timeoutMilliseconds, int width = 0, int height = 0);

// Where the preview's picture lies in the client area.
inline constexpr int PreviewX = 202, PreviewY = 29;
// Pixels of the preview area of a screenshot that differ from `picture` scrolled by `offset` rows,
// over `height` rows of the area; rows outside the picture must be black.
long PreviewDifferences(const QImage& shot, const QImage& picture, int offset, int height);
// Pixels of the status bar that stand out from its background: the ink of its text.
long StatusInk(const QImage& shot);

// The middle row of the folder tree's selection band on a screenshot: the rows where the tree's
// right part (far from icons and names) has a colour other than the tree's background. -1 when
// there is no such band.
int SelectedTreeRow(const QImage& shot);

// Reads the message box titled `title` when one comes within the time-out, answers it with OK and
// returns its text; empty when none came.
std::string AnswerBoxIfShown(const XDisplay& display, const std::string& title, int timeoutMilliseconds);

// The levels of the sink's monitor that count as sound and as silence.
inline constexpr int LoudPeak = 500;  // the test modules and clips never get this quiet while they play
inline constexpr int SilentPeak = 8;

// Whether the sink's monitor heard a loud block that arrived after `after`, within the time-out.
bool WaitForLoudSound(const SoundRecorder& recorder, std::chrono::steady_clock::time_point after, int timeoutSeconds);
// The sink heard nothing from 1.5 s after `moment` for one second.
::testing::AssertionResult SilentAfter(const SoundRecorder& recorder, std::chrono::steady_clock::time_point moment);

// The suite's display and the test's home, the private sound server, and a folder of the test's
// own for the browser to start in.
class BrowserOnDisplayTest : public OnDisplayTest {
protected:
    void SetUp() override;
    // The built program without a file in folder_, its sound going to the private server.
    pid_t StartBrowser() const;
    // Where a screenshot named `name` is kept: in the test's home.
    std::string Shot(const char* name) const { return home_ + "/" + name + ".png"; }
    // The centres of the tool bar's buttons (Previous, Play, Pause, Stop and Next), read off a
    // screenshot of the window named "start".
    std::vector<int> ToolBarButtons(const WindowGeometry& window) const;

    std::string folder_;
};

}  // namespace torvtest
