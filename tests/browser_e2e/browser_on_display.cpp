#include "browser_on_display.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>
#include <vector>

#include "sound_server.h"
#include "test_support.h"

namespace torvtest {
namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

pid_t StartBrowserIn(const XDisplay& display, const std::string& folder, const std::string& home,
                     const std::string& soundServer) {
    // The shell changes into the folder and becomes the program, which has no argument.
    std::vector<std::string> command = {"/bin/sh", "-c", "cd \"$1\" && exec \"$2\"", "sh", folder, BuiltProgram()};
    if (geteuid() == 0)
        command.insert(command.begin(), {"setpriv", "--bounding-set=-dac_override,-dac_read_search", "--"});
    return StartProcess(command, {"DISPLAY=" + display.name, "QT_QPA_PLATFORM=xcb", "HOME=" + home,
                                  "XDG_DATA_HOME=" + home + "/data", "XDG_RUNTIME_DIR=" + home,
                                  "PULSE_SERVER=" + soundServer});
}

WindowGeometry WaitForBrowser(const XDisplay& display, int timeoutMilliseconds, int width, int height) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    do {
        for (const WindowGeometry& found : VisibleWindowsTitled(display, BrowserTitle)) {
            if (found.width < 300) continue;
            if (width == 0 || (found.width == width && found.height == height)) return found;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (Clock::now() < deadline);
    return {};
}

WindowGeometry WaitForWindowTitled(const XDisplay& display, const std::string& title, int timeoutMilliseconds) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    do {
        const std::vector<WindowGeometry> windows = VisibleWindowsTitled(display, title);
        if (!windows.empty()) return windows.front();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (Clock::now() < deadline);
    return {};
}

QImage Screenshot(const XDisplay& display, const WindowGeometry& window, const std::string& file) {
    RunOnDisplay(display, "import -window " + window.id + " png:" + file);
    const QImage shot(QString::fromStdString(file), "PNG");
    return shot.isNull() ? shot : shot.convertToFormat(QImage::Format_RGB32);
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

void PressKeys(const XDisplay& display, const WindowGeometry& window, const std::string& keys) {
    RunOnDisplay(display, "xdotool windowactivate --sync " + window.id + " key --delay 150 --clearmodifiers " + keys);
}

void ClickAt(const XDisplay& display, const WindowGeometry& window, int x, int y, int clicks) {
    RunOnDisplay(display, "xdotool windowactivate --sync " + window.id + " mousemove --window " + window.id + " " +
                              std::to_string(x) + " " + std::to_string(y) + " click --repeat " +
                              std::to_string(clicks) + " --delay 80 1");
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

long DifferingPixels(const QImage& a, const QImage& b, int x, int y, int width, int height) {
    long differing = 0;
    for (int row = y; row < y + height; ++row)
        for (int column = x; column < x + width; ++column) {
            const bool inA = a.valid(column, row), inB = b.valid(column, row);
            if (inA != inB || (inA && (a.pixel(column, row) & 0xFFFFFF) != (b.pixel(column, row) & 0xFFFFFF)))
                ++differing;
        }
    return differing;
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

XDisplay* BrowserOnDisplayTest::display_ = nullptr;

void BrowserOnDisplayTest::SetUpTestSuite() { display_ = new XDisplay; }

void BrowserOnDisplayTest::TearDownTestSuite() {
    delete display_;
    display_ = nullptr;
}

void BrowserOnDisplayTest::SetUp() {
    ASSERT_FALSE(BuiltProgram().empty());
    ASSERT_TRUE(display_->ready) << display_->failure;
    std::string failure;
    ASSERT_FALSE(PrivateSoundServer(&failure).empty()) << failure;
    home_ = PrivateHome();
    folder_ = TemporaryDirectory();
}

}  // namespace torvtest
