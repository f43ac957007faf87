#include "browser_on_display.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>
#include <vector>

#include "sound_server.h"
#include "test_support.h"

namespace torvtest {

WindowGeometry WaitForBrowser(const XDisplay& display, int timeoutMilliseconds, int width, int height) {
    return WaitForWindowTitled(display, BrowserTitle, timeoutMilliseconds, [&](const WindowGeometry& found) {
        return found.width >= 300 && (width == 0 || (found.width == width && found.height == height));
    });
}

// Pixels of the preview area of a screenshot that differ from `picture` scrolled by `offset` rows,
// over `height` rows of the area; rows outside the picture must be black.
long PreviewDifferences(const QImage& shot, const QImage& picture, int offset, int height) {
    long differing = 0;
    for (int y = 0; y < height; ++y) {
        const int source = y + offset;
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb expected = source >= 0 && source < picture.height() ? picture.pixel(x, source) & 0xFFFFFF : 0;
            if (!shot.valid(PreviewX + x, PreviewY + y) || (shot.pixel(PreviewX + x, PreviewY + y) & 0xFFFFFF) != expected)
                ++differing;
        }
    }
    return differing;
}

// The bottom 16 rows of the client area, below the edges of the tree and the preview frame, left
// of the size grip's place.
long StatusInk(const QImage& shot) {
    const QRgb background = shot.pixel(shot.width() - 30, shot.height() - 4) & 0xFFFFFF;
    long ink = 0;
    for (int y = shot.height() - 16; y < shot.height(); ++y)
        for (int x = 0; x < shot.width() - 40; ++x) {
            const QRgb p = shot.pixel(x, y);
            const int distance = std::abs(qRed(p) - qRed(background)) + std::abs(qGreen(p) - qGreen(background)) +
                                 std::abs(qBlue(p) - qBlue(background));
            ink += distance > 150;
        }
    return ink;
}

int SelectedTreeRow(const QImage& shot) {
    // Column 178 of the tree: right of short names, left of the tree's vertical scroll bar.
    constexpr int Column = 178;
    if (shot.width() <= Column || shot.height() < 60) return -1;
    std::map<QRgb, int> counts;
    for (int y = 30; y < shot.height() - 30; ++y) ++counts[shot.pixel(Column, y) & 0xFFFFFF];
    QRgb background = 0;
    int most = 0;
    for (const auto& [colour, count] : counts)
        if (count > most) most = count, background = colour;
    // The selection band is a row's full height; the ink of a long name is a few rows at most.
    int first = -1;
    for (int y = 30; y <= shot.height() - 30; ++y) {
        const bool marked = y < shot.height() - 30 && (shot.pixel(Column, y) & 0xFFFFFF) != background;
        if (marked && first < 0) first = y;
        if (!marked && first >= 0) {
            if (y - first >= 15) return (first + y - 1) / 2;
            first = -1;
        }
    }
    return -1;
}

std::string AnswerBoxIfShown(const XDisplay& display, const std::string& title, int timeoutMilliseconds) {
    const WindowGeometry box = WaitForWindowTitled(display, title, timeoutMilliseconds);
    if (box.id.empty()) return {};
    const std::string text = ReadMessageText(display, box.id);
    for (int attempt = 0; attempt < 10 && !VisibleWindowsTitled(display, title).empty(); ++attempt) {
        RunOnDisplay(display, "xdotool windowactivate --sync " + box.id + " key Return");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return text;
}

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// What the sink's monitor recorded, as blocks of 10 ms with their arrival times.
struct Heard {
    std::vector<std::int16_t> samples;
    std::vector<Clock::time_point> times;

    explicit Heard(const SoundRecorder& recorder) : samples(recorder.Samples()), times(recorder.BlockTimes()) {}
    std::size_t Blocks() const { return std::min(times.size(), samples.size() / (2 * SoundRecorder::FramesPerBlock)); }
    int Peak(std::size_t block) const {
        return PeakLevel(samples, block * SoundRecorder::FramesPerBlock, SoundRecorder::FramesPerBlock);
    }
    // The loudest block that arrived between the two moments; -1 when none did.
    int PeakBetween(Clock::time_point from, Clock::time_point to) const {
        int peak = -1;
        for (std::size_t b = 0; b < Blocks(); ++b)
            if (times[b] >= from && times[b] < to) peak = std::max(peak, Peak(b));
        return peak;
    }
};

}  // namespace

bool WaitForLoudSound(const SoundRecorder& recorder, Clock::time_point after, int timeoutSeconds) {
    const auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
    while (Clock::now() < deadline) {
        if (Heard(recorder).PeakBetween(after, Clock::now() + 1h) > LoudPeak) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

::testing::AssertionResult SilentAfter(const SoundRecorder& recorder, Clock::time_point moment) {
    std::this_thread::sleep_until(moment + 2600ms);
    const int peak = Heard(recorder).PeakBetween(moment + 1500ms, moment + 2500ms);
    if (peak < 0) return ::testing::AssertionFailure() << "the sink's monitor recorded nothing";
    if (peak > SilentPeak) return ::testing::AssertionFailure() << "sound of peak " << peak << " went on";
    return ::testing::AssertionSuccess();
}

void BrowserOnDisplayTest::SetUp() {
    OnDisplayTest::SetUp();
    if (HasFatalFailure()) return;
    std::string failure;
    ASSERT_FALSE(PrivateSoundServer(&failure).empty()) << failure;
    folder_ = TemporaryDirectory();
}

std::vector<int> BrowserOnDisplayTest::ToolBarButtons(const WindowGeometry& window) const {
    constexpr int ScopeLeft = 121;  // the buttons end before the small scope box
    return ToolBarButtonCentres(Screenshot(*display_, window, Shot("start")), ScopeLeft - 2);
}

pid_t BrowserOnDisplayTest::StartBrowser() const {
    return StartProgram({.folder = folder_, .soundServer = PrivateSoundServer()});
}

}  // namespace torvtest
