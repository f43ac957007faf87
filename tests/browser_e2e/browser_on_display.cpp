#include "browser_on_display.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <vector>

#include "program_launcher.h"
#include "sound_server.h"
#include "test_support.h"

namespace torvtest {

WindowGeometry WaitForBrowser(const XDisplay& display, int timeoutMilliseconds, int width, int height) {
    const WindowGeometry window =
        WaitForWindowTitled(display, BrowserTitle, timeoutMilliseconds, [&](const WindowGeometry& found) {
            return found.width >= 300 && (width == 0 || (found.width == width && found.height == height));
        });
    if (window.id.empty())
        for (const WindowGeometry& found : VisibleWindowsTitled(display, BrowserTitle))
            if (found.width == PastTheStartFolderWidth + 202 && found.height == PastTheStartFolderHeight + 49)
                ADD_FAILURE() << "a key walked out of the start folder: the browser opened the picture beside it";
    return window;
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

QImage SelectedNameInk(const QImage& shot, int width) {
    constexpr int BandColumn = 178, HalfBand = 6;
    const int row = SelectedTreeRow(shot);
    if (row < 0) return {};
    // The band's colour may change from row to row (a gradient, its edges), never along a row.
    int last = -1;
    for (int y = row - HalfBand; y <= row + HalfBand; ++y) {
        const QRgb band = shot.pixel(BandColumn, y) & 0xFFFFFF;
        for (int x = 0; x < BandColumn; ++x)
            if ((shot.pixel(x, y) & 0xFFFFFF) != band) last = std::max(last, x);
    }
    if (last < width) return {};
    return shot.copy(last - width + 1, row - HalfBand, width, 2 * HalfBand + 1);
}

TreeSelection SelectionOf(const QImage& shot) {
    constexpr int BandColumn = 178, HalfBand = 6;
    const int row = SelectedTreeRow(shot);
    if (row < 0) return {};
    return {row, shot.copy(0, row - HalfBand, BandColumn, 2 * HalfBand + 1)};
}

bool SameSelection(const TreeSelection& a, const TreeSelection& b) {
    return a.row == b.row && a.band.size() == b.band.size() &&
           DifferingPixels(a.band, b.band, 0, 0, a.band.width(), a.band.height()) == 0;
}

std::string AnswerBox(const XDisplay& display, const std::string& title) {
    const WindowGeometry box = WaitForWindowTitled(display, title, GenerousDeadline.count());
    if (box.id.empty()) return {};
    const std::string text = ReadMessageText(display, box.id);
    RunOnDisplay(display, "xdotool windowactivate --sync " + box.id + " key Return");
    PollUntil([&] { return VisibleWindowsTitled(display, title).empty(); });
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

bool WaitForLoudSound(const SoundRecorder& recorder, Clock::time_point after, std::chrono::milliseconds timeout) {
    return PollUntil([&] { return Heard(recorder).PeakBetween(after, Clock::now() + 1h) > LoudPeak; }, timeout);
}

::testing::AssertionResult SilentAfter(const SoundRecorder& recorder, Clock::time_point moment) {
    const auto from = moment + 1500ms, to = moment + 2500ms;
    // Until a block has arrived after the second listened to.
    PollUntil([&] {
        const std::vector<Clock::time_point> times = recorder.BlockTimes();
        return !times.empty() && times.back() >= to;
    });
    const int peak = Heard(recorder).PeakBetween(from, to);
    if (peak < 0) return ::testing::AssertionFailure() << "the sink's monitor recorded nothing";
    if (peak > SilentPeak) return ::testing::AssertionFailure() << "sound of peak " << peak << " went on";
    return ::testing::AssertionSuccess();
}

void BrowserOnDisplayTest::SetUp() {
    OnDisplayTest::SetUp();
    if (HasFatalFailure()) return;
    std::string failure;
    ASSERT_FALSE(PrivateSoundServer(&failure).empty()) << failure;
    folder_ = BrowserStartFolder();
}

std::vector<int> BrowserOnDisplayTest::ToolBarButtons(const WindowGeometry& window) const {
    constexpr int ScopeLeft = 121;  // the buttons end before the small scope box
    return ToolBarButtonCentres(
        ShotWhen(window, "start", [](const QImage& shot) { return ToolBarButtonCentres(shot, ScopeLeft - 2).size() == 5; }),
        ScopeLeft - 2);
}

TreeSelection BrowserOnDisplayTest::SelectionShown(const WindowGeometry& window) const {
    return SelectionOf(ShotWhen(window, "selection", [](const QImage& shot) { return SelectedTreeRow(shot) > 0; }));
}

TreeSelection BrowserOnDisplayTest::SelectionAfter(const WindowGeometry& window, const std::string& keys,
                                                   const TreeSelection& from) const {
    PressKeys(*display_, window, keys);
    return SelectionOf(ShotWhen(window, "selection", [&](const QImage& shot) {
        const TreeSelection now = SelectionOf(shot);
        return now.row > 0 && !SameSelection(now, from);
    }));
}

pid_t BrowserOnDisplayTest::StartBrowser() const {
    return StartProgram({.folder = folder_, .soundServer = PrivateSoundServer()});
}

}  // namespace torvtest
