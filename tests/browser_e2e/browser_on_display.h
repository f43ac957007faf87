// The browser started as a user starts it: without a file, in a start folder of the test's own, on
// a private X server with sound on the private sound server; its window found, its folder tree's
// selection read off a screenshot, its message boxes answered.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include <QImage>
#include <gtest/gtest.h>

#include "on_display_test.h"
#include "polling.h"
#include "screenshots.h"
#include "sound_recorder.h"

namespace torvtest {

inline constexpr const char* BrowserTitle = "TORVView Vantle";

// The browser's window once it is visible (message boxes are smaller than 300 pixels wide or
// titled otherwise); with width > 0, once its client area has that size. Empty id after the
// time-out; a window that took the size of the picture beside the start folder is reported as a
// failure of its own.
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
// The ink of the selected tree item's name: the band's rows around its middle, the `width` columns
// that end at the name's last column (names are left-aligned, so this is their end whatever their
// indentation). Null when the tree shows no selection.
QImage SelectedNameInk(const QImage& shot, int width);

// The tree's selection as the screen shows it: where its band is and what it holds (the item's
// icon and name), so that a move to another row, or another item under the band, shows.
struct TreeSelection {
    int row = -1;
    QImage band;
};
TreeSelection SelectionOf(const QImage& shot);
bool SameSelection(const TreeSelection& a, const TreeSelection& b);

// Waits for a message box titled `title`, reads its text, answers it with OK and waits until it
// has gone; returns its text, empty when no box came or it could not be read.
std::string AnswerBox(const XDisplay& display, const std::string& title);

// The levels of the sink's monitor that count as sound and as silence.
inline constexpr int LoudPeak = 500;  // the test modules and clips never get this quiet while they play
inline constexpr int SilentPeak = 8;

// Whether the sink's monitor heard a loud block that arrived after `after`, within the time-out.
bool WaitForLoudSound(const SoundRecorder& recorder, std::chrono::steady_clock::time_point after,
                      std::chrono::milliseconds timeout = GenerousDeadline);
// The sink heard nothing from 1.5 s after `moment` for one second (waits until it has recorded
// that second).
::testing::AssertionResult SilentAfter(const SoundRecorder& recorder, std::chrono::steady_clock::time_point moment);

// The suite's display and the test's home, the private sound server, and a start folder of the
// test's own for the browser.
class BrowserOnDisplayTest : public OnDisplayTest {
protected:
    void SetUp() override;
    // The built program without a file in folder_, its sound going to the private server.
    pid_t StartBrowser() const;
    // Where a screenshot named `name` is kept: in the test's home.
    std::string Shot(const char* name) const { return home_ + "/" + name + ".png"; }
    // The centres of the tool bar's buttons (Previous, Play, Pause, Stop and Next), read off a
    // screenshot of the window named "start" once it shows all five.
    std::vector<int> ToolBarButtons(const WindowGeometry& window) const;
    // Screenshots named `name` of the window until `shows` holds for one (see ScreenshotWhen).
    QImage ShotWhen(const WindowGeometry& window, const char* name,
                    const std::function<bool(const QImage&)>& shows) const {
        return ScreenshotWhen(*display_, window, Shot(name), shows);
    }
    // The tree's selection once it shows (the start folder's rows are read in the background).
    TreeSelection SelectionShown(const WindowGeometry& window) const;
    // Presses keys, then waits until the tree's selection shows other than `from`: the program
    // has handled the keys, and whatever came before them, as it handles its events in turn.
    TreeSelection SelectionAfter(const WindowGeometry& window, const std::string& keys, const TreeSelection& from) const;

    std::string folder_;
};

}  // namespace torvtest
