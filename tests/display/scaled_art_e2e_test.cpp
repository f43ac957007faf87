// Art on a screen scaled by the toolkit (QT_SCALE_FACTOR, QT_SCREEN_SCALE_FACTORS), read off the X
// server as the user sees it: the viewer's page, the browser's preview and the splash's picture
// show each of their pixels as a block of the screen's pixels, never blended with its neighbours;
// the pack icon's fastener at scale 2 is the scale-1 fastener doubled.
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <QImage>
#include <QPointF>
#include <QRect>

#include <gtest/gtest.h>

#include "app/install_font.h"
#include "platform/draw/images.h"
#include "pack_fixtures.h"
#include "polling.h"
#include "program_launcher.h"
#include "screen_area.h"
#include "sound_server.h"
#include "test_support.h"
#include "textart/page_geometry.h"
#include "textart/page_renderer.h"
#include "textart/page_renderer_testing.h"
#include "textart/text_cursor.h"
#include "x_display.h"

extern "C" const unsigned char SplashImage[];
extern const std::size_t SplashImageSize;

namespace torvtest {
namespace {

constexpr const char* Title = "TORVView Vantle";

// Shade characters in several colours: the light shade is a one-pixel dither, which any smoothing
// turns into a blend of its two colours.
std::string DitherPage() {
    std::string page;
    const char* colours[] = {"\x1b[0;1;34;41m", "\x1b[0;32;40m", "\x1b[0;33;44m", "\x1b[0;1;37;45m"};
    for (int row = 0; row < 12; ++row) {
        page += colours[row % 4];
        page += std::string(79, "\xb0\xb1\xb2"[row % 3]);
        page += "\r\n";
    }
    return page;
}

// The page as this build renders it, cut to what the viewer's window shows.
QImage RenderedPage(const std::string& path) {
    InstallTextFont();
    ResetPageState();
    if (RenderPage(path) == 0) return {};
    const int rows = std::max<int>(Cursor.row, 25);
    return platform::ImagePixels(PageImage)->copy(0, 0, 720, rows * 16).convertToFormat(QImage::Format_RGB32);
}

// Pixels of the screenshot that show none of the picture's pixels they cover, where the picture's
// rectangle `from` is drawn with its top left corner at `at` of the shot, both in the window's
// logical pixels, and a logical pixel is `scale` screen pixels. Drawn without smoothing, each screen
// pixel has the colour of one picture pixel under it: at an integer scale every n x n block has the
// one colour of its picture pixel, and at any scale only the picture's colours are present. Screen
// pixels only partly over the picture are left out. `firstOff` is where the first one lies.
long PixelsNotFromThePicture(const QImage& shot, QPointF at, const QImage& picture, const QRect& from, double scale,
                             QPoint& firstOff) {
    const double left = at.x() * scale, top = at.y() * scale;
    // The picture pixels under screen pixel d, along one side: those in [d, d + 1) of the screen.
    const auto covered = [scale](int d, double origin, int first, int last) {
        const int low = first + static_cast<int>(std::floor((d - origin) / scale));
        const int high = first + static_cast<int>(std::ceil((d + 1 - origin) / scale)) - 1;
        return std::make_pair(std::clamp(low, first, last), std::clamp(high, first, last));
    };
    long off = 0;
    double right = left + from.width() * scale, bottom = top + from.height() * scale;
    // A window at a fractional scale may be a pixel short of its logical size on the screen.
    if (scale != std::floor(scale)) {
        right = std::min<double>(right, shot.width());
        bottom = std::min<double>(bottom, shot.height());
    }
    for (int y = static_cast<int>(std::ceil(top)); y < std::floor(bottom); ++y) {
        const auto [firstRow, lastRow] = covered(y, top, from.top(), from.bottom());
        for (int x = static_cast<int>(std::ceil(left)); x < std::floor(right); ++x) {
            if (!shot.valid(x, y)) {
                if (off++ == 0) firstOff = QPoint(x, y);
                continue;
            }
            const QRgb seen = shot.pixel(x, y) & 0xFFFFFF;
            const auto [firstColumn, lastColumn] = covered(x, left, from.left(), from.right());
            bool found = false;
            for (int py = firstRow; py <= lastRow && !found; ++py)
                for (int px = firstColumn; px <= lastColumn && !found; ++px)
                    found = (picture.pixel(px, py) & 0xFFFFFF) == seen;
            if (!found && off++ == 0) firstOff = QPoint(x, y);
        }
    }
    return off;
}

// Distinct colours of the screenshot's rectangle, for the failure message.
std::size_t ColoursIn(const QImage& shot, const QRect& rect) {
    std::map<QRgb, int> colours;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (shot.valid(x, y)) ++colours[shot.pixel(x, y) & 0xFFFFFF];
    return colours.size();
}

struct Scaling {
    const char* name;
    const char* setting;  // the toolkit's variable
    double scale;
};
constexpr Scaling Scalings[] = {
    {"QT_SCALE_FACTOR=2", "QT_SCALE_FACTOR=2", 2},
    {"QT_SCREEN_SCALE_FACTORS=2", "QT_SCREEN_SCALE_FACTORS=2", 2},
    {"QT_SCALE_FACTOR=1.5", "QT_SCALE_FACTOR=1.5", 1.5},
};

// A program that a failed expectation left running is ended with the test.
struct EndedAtLast {
    pid_t program;
    ~EndedAtLast() {
        if (IsRunning(program)) kill(program, SIGKILL);
        WaitForExit(program, 5);
    }
};

// A screen large enough for the browser at twice its size.
class ScaledArtTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { display_ = new XDisplay("2560x1600x24"); }
    static void TearDownTestSuite() {
        delete display_;
        display_ = nullptr;
    }
    void SetUp() override {
        ASSERT_FALSE(BuiltProgram().empty());
        ASSERT_TRUE(display_->ready) << display_->failure;
        std::string failure;
        ASSERT_FALSE(PrivateSoundServer(&failure).empty()) << failure;
        home_ = PrivateHome();
        folder_ = TemporaryDirectory();
        // The pointer away from every window: a row under it would be drawn hovered.
        RunOnDisplay(*display_, "xdotool mousemove 2550 1590");
    }

    // The program in the test's folder, its sound on the private sound server.
    pid_t Start(const std::vector<std::string>& arguments, const char* scaling) const {
        return StartProgramOnDisplay(*display_, home_, {.arguments = arguments, .folder = folder_,
                                                        .soundServer = PrivateSoundServer(),
                                                        .environment = {scaling}});
    }

    // The program's window of the title and logical client size, once it is visible; empty id when
    // none came. At a fractional scale the toolkit rounds the size's two edges on the screen, which
    // may take a pixel from it or give one.
    WindowGeometry WaitForWindow(int width, int height, double scale) const {
        const int slack = scale == std::floor(scale) ? 0 : 1;
        const auto near = [&](int seen, int logical) { return std::abs(seen - logical * scale) <= slack + 0.5; };
        return WaitForWindowTitled(*display_, Title, 30000, [&](const WindowGeometry& found) {
            return near(found.width, width) && near(found.height, height);
        });
    }

    void Close(const WindowGeometry& window, pid_t program) const {
        EXPECT_TRUE(PressUntilEnded(*display_, window.id, "alt+F4", program));
        EXPECT_EQ(WaitForExit(program, 10), 0);
    }

    static inline XDisplay* display_ = nullptr;
    std::string home_;
    std::string folder_;
};

TEST_F(ScaledArtTest, TheViewerShowsEveryPixelOfThePageAsABlockOfOneOfItsColours) {
    const std::string file = folder_ + "/dither.ans";
    WriteFile(file, DitherPage());
    const QImage page = RenderedPage(file);
    ASSERT_EQ(page.size(), QSize(720, 400));

    for (const Scaling& scaling : Scalings) {
        SCOPED_TRACE(scaling.name);
        const pid_t program = Start({file}, scaling.setting);
        ASSERT_GT(program, 0);
        const EndedAtLast guard{program};
        const WindowGeometry window = WaitForWindow(720, 400, scaling.scale);
        ASSERT_FALSE(window.id.empty()) << "no viewer window of the page's size";

        QImage shot;
        long off = -1;
        QPoint firstOff;
        const bool crisp = PollUntil([&] {
            shot = ScreenArea(*display_, window);
            off = PixelsNotFromThePicture(shot, QPointF(0, 0), page, page.rect(), scaling.scale, firstOff);
            return off == 0;
        });
        EXPECT_TRUE(crisp) << off << " of the window's pixels show no pixel of the page, the first at (" << firstOff.x()
                           << ", " << firstOff.y() << "); it has "
                           << ColoursIn(shot, shot.rect()) << " colours, the page "
                           << ColoursIn(page, page.rect());
        Close(window, program);
    }
}

TEST_F(ScaledArtTest, TheBrowsersPreviewShowsEveryPixelOfThePageAsABlockOfOneOfItsColours) {
    const std::string file = folder_ + "/dither.ans";
    WriteFile(file, DitherPage());
    const QImage page = RenderedPage(file);
    ASSERT_EQ(page.width(), 720);

    for (const Scaling& scaling : {Scalings[0], Scalings[2]}) {
        SCOPED_TRACE(scaling.name);
        const pid_t program = Start({}, scaling.setting);
        ASSERT_GT(program, 0);
        const EndedAtLast guard{program};
        WindowGeometry window = WaitForWindow(842, 529, scaling.scale);
        ASSERT_FALSE(window.id.empty()) << "no browser window";
        // The start folder is selected: its first entry is the page.
        PressKeys(*display_, window, "Down Return");
        window = WaitForWindow(922, 529, scaling.scale);
        ASSERT_FALSE(window.id.empty()) << "the page did not open as a standard page";

        // The preview's picture lies at (202, 29) of the client area: its 480 rows of the page.
        const QRect shown(0, 0, 720, 480);
        QImage shot;
        long off = -1;
        QPoint firstOff;
        const bool crisp = PollUntil([&] {
            shot = ScreenArea(*display_, window);
            off = PixelsNotFromThePicture(shot, QPointF(202, 29), page, shown.intersected(page.rect()), scaling.scale,
                                          firstOff);
            return off == 0;
        });
        EXPECT_TRUE(crisp) << off << " of the preview's pixels show no pixel of the page, the first at ("
                           << firstOff.x() << ", " << firstOff.y() << ")";
        Close(window, program);
    }
}

// The program's window that keeps off the task bar, once it is visible; empty when none came.
std::string FindSplash(const XDisplay& display, pid_t program) {
    std::string splash;
    PollUntil([&] {
        for (const std::string& window : VisibleWindowIds(display, program))
            if (RunOnDisplay(display, "xprop -id " + window + " _NET_WM_STATE").find("_NET_WM_STATE_SKIP_TASKBAR") !=
                std::string::npos)
                splash = window;
        return !splash.empty() || !IsRunning(program);
    }, GenerousDeadline, std::chrono::milliseconds(5));
    return splash;
}

TEST_F(ScaledArtTest, TheSplashShowsEveryPixelOfItsPictureAsABlockOfOneColour) {
    const QImage picture =
        QImage::fromData(SplashImage, static_cast<int>(SplashImageSize)).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(picture.size(), QSize(263, 161));
    const std::string file = folder_ + "/dither.ans";
    WriteFile(file, DitherPage());

    for (const Scaling& scaling : {Scalings[0], Scalings[2]}) {
        SCOPED_TRACE(scaling.name);
        const pid_t program = Start({file}, scaling.setting);
        ASSERT_GT(program, 0);
        const EndedAtLast guard{program};
        const std::string splash = FindSplash(*display_, program);
        ASSERT_FALSE(splash.empty()) << "no splash";
        const WindowGeometry geometry = WindowGeometryOf(*display_, splash);
        EXPECT_NEAR(geometry.width, 263 * scaling.scale, 1.5);
        EXPECT_NEAR(geometry.height, 161 * scaling.scale, 1.5);

        // Inside the rounded region, clear of its corners. The splash stays up for the half second
        // of its hold and the fade; the program is stopped while its window is read, so that it
        // is read whole however slow the machine.
        const QRect inside(12, 12, 240, 138);
        QImage shot;
        long off = -1;
        QPoint firstOff;
        const bool crisp = PollUntil([&] {
            kill(program, SIGSTOP);
            shot = ScreenArea(*display_, geometry);
            kill(program, SIGCONT);
            off = PixelsNotFromThePicture(shot, inside.topLeft(), picture, inside, scaling.scale, firstOff);
            const std::vector<std::string> shown = VisibleWindowIds(*display_, program);
            return off == 0 || std::find(shown.begin(), shown.end(), splash) == shown.end();
        });
        EXPECT_TRUE(crisp && off == 0) << off << " of the splash's pixels show no pixel of its picture, the first at ("
                                        << firstOff.x() << ", " << firstOff.y() << ")";

        const WindowGeometry viewer = WaitForWindow(720, 400, scaling.scale);
        ASSERT_FALSE(viewer.id.empty()) << "no viewer after the splash";
        Close(viewer, program);
    }
}

// What the pack icon adds to the folder icon in the browser's tree: the pixels where the row of a
// pack differs from the row of a folder above it, within the icon's columns. The start folder is
// selected and holds the folder "a" and the pack "a.zip", its first two rows; their names begin
// alike, so the rows differ only in the icon and after the "a". Pixels as offsets from the top
// left of what differs, with their colours; empty when the rows were not found.
std::map<std::pair<int, int>, QRgb> PackIconMarks(const QImage& shot, double scale) {
    // The selection band: the rows where the tree's right part, right of short names, is not the
    // tree's background.
    const int column = static_cast<int>(178 * scale);
    if (shot.width() <= column) return {};
    std::map<QRgb, int> counts;
    for (int y = 0; y < shot.height(); ++y) ++counts[shot.pixel(column, y) & 0xFFFFFF];
    const QRgb background = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                                return a.second < b.second;
                            })->first;
    int bandTop = -1, bandEnd = -1;
    for (int y = static_cast<int>(30 * scale); y < shot.height() && bandEnd < 0; ++y) {
        const bool marked = (shot.pixel(column, y) & 0xFFFFFF) != background;
        if (marked && bandTop < 0) bandTop = y;
        if (!marked && bandTop >= 0) {
            if (y - bandTop >= 15 * scale) bandEnd = y;
            else bandTop = -1;
        }
    }
    if (bandEnd < 0) return {};
    const int rowHeight = bandEnd - bandTop;
    std::vector<std::pair<int, int>> differing;
    for (int y = 0; y < rowHeight; ++y)
        for (int x = 0; x < column; ++x)
            if (shot.valid(x, bandEnd + 2 * rowHeight - 1) &&
                shot.pixel(x, bandEnd + y) != shot.pixel(x, bandEnd + rowHeight + y))
                differing.push_back({x, y});
    if (differing.empty()) return {};
    // The fastener and its tab lie within six logical columns; the names differ further right.
    int left = column, top = rowHeight;
    for (const auto& [x, y] : differing) left = std::min(left, x);
    std::erase_if(differing, [&](const auto& p) { return p.first >= left + 6 * scale; });
    for (const auto& [x, y] : differing) top = std::min(top, y);
    std::map<std::pair<int, int>, QRgb> marks;
    for (const auto& [x, y] : differing)
        marks[{x - left, y - top}] = shot.pixel(x, bandEnd + rowHeight + y) & 0xFFFFFF;
    return marks;
}

TEST_F(ScaledArtTest, ThePackIconsFastenerAtScaleTwoIsTheOneAtScaleOneDoubled) {
    ASSERT_EQ(mkdir((folder_ + "/a").c_str(), 0755), 0);
    WriteFile(folder_ + "/a.zip", ZipBytes({{"page.ans", DitherPage()}}));

    std::map<std::pair<int, int>, QRgb> marks[2];
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        const pid_t program = Start({}, scale == 1.0 ? "QT_SCALE_FACTOR=1" : "QT_SCALE_FACTOR=2");
        ASSERT_GT(program, 0);
        const EndedAtLast guard{program};
        const WindowGeometry window = WaitForWindow(842, 529, scale);
        ASSERT_FALSE(window.id.empty()) << "no browser window";
        std::map<std::pair<int, int>, QRgb>& found = marks[scale == 1.0 ? 0 : 1];
        // The tree lists its start folder's entries and draws their icons soon after the window shows.
        EXPECT_TRUE(PollUntil([&] {
            found = PackIconMarks(ScreenArea(*display_, window), scale);
            return found.size() > 10;
        })) << "no pack icon beside the folder's";
        Close(window, program);
    }
    ASSERT_FALSE(marks[0].empty());
    std::map<std::pair<int, int>, QRgb> doubled;
    for (const auto& [at, colour] : marks[0])
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx) doubled[{2 * at.first + dx, 2 * at.second + dy}] = colour;
    EXPECT_EQ(marks[1], doubled) << marks[0].size() << " marked pixels at scale 1, " << marks[1].size()
                                 << " at scale 2";
}

}  // namespace
}  // namespace torvtest
