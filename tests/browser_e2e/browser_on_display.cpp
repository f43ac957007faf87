#include "browser_on_display.h"

#include <chrono>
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

void BrowserOnDisplayTest::SetUp() {
    OnDisplayTest::SetUp();
    if (HasFatalFailure()) return;
    std::string failure;
    ASSERT_FALSE(PrivateSoundServer(&failure).empty()) << failure;
    folder_ = TemporaryDirectory();
}

pid_t BrowserOnDisplayTest::StartBrowser() const {
    return StartProgram({.folder = folder_, .soundServer = PrivateSoundServer()});
}

}  // namespace torvtest
