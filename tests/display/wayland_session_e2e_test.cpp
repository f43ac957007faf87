// The program started in a Wayland session, as GNOME and KDE offer one, with a headless compositor
// read through its screenshots: with an X server beside it (XWayland's DISPLAY) the program runs
// on X and shows nothing on the compositor; with the compositor alone the splash's corners are
// transparent and its picture fades into what lies behind, step by step.
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <QImage>
#include <QRect>

#include <gtest/gtest.h>

#include "on_display_test.h"
#include "polling.h"
#include "test_support.h"
#include "weston.h"
#include "x_display.h"

extern "C" const unsigned char SplashImage[];
extern const std::size_t SplashImageSize;

namespace torvtest {
namespace {

constexpr const char* Title = "TORVView Vantle";

// A program that a failed expectation left running is ended with the test.
struct EndedAtLast {
    pid_t program;
    ~EndedAtLast() {
        if (IsRunning(program)) kill(program, SIGKILL);
        WaitForExit(program, 5);
    }
};

long PixelsOtherThan(const QImage& shot, QRgb colour) {
    long other = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) other += (shot.pixel(x, y) & 0xFFFFFF) != colour;
    return other;
}

// The rectangle of the pixels that are not the compositor's background; empty for none.
QRect DrawnArea(const QImage& shot) {
    QRect area;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if ((shot.pixel(x, y) & 0xFFFFFF) != WestonBackground) area |= QRect(x, y, 1, 1);
    return area;
}

bool Near(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Points of the picture, from its top left: outside the rounded region the compositor shows its
// background, inside it the picture (the region leaves out 3 pixels at the left and top).
struct Point {
    int x, y;
    bool shown;
};
constexpr Point RegionPoints[] = {
    {0, 0, false},   {2, 20, false},  {20, 2, false},   {3, 3, false},    {9, 3, false},   {3, 9, false},
    {262, 3, false}, {256, 3, false}, {3, 160, false},  {262, 160, false}, {3, 154, false}, {262, 154, false},
    {10, 3, true},   {3, 10, true},   {255, 3, true},   {262, 10, true},  {3, 153, true},  {262, 153, true},
    {10, 160, true}, {255, 160, true}, {20, 20, true},  {240, 140, true},
};

// How opaque the picture is drawn over the background at its point (x, y), 0 to 255: the blend
// seen = background + alpha * (picture - background), solved over the three channels.
double AlphaAt(QRgb seen, QRgb picture) {
    const int bg[] = {qRed(WestonBackground), qGreen(WestonBackground), qBlue(WestonBackground)};
    const int pic[] = {qRed(picture), qGreen(picture), qBlue(picture)};
    const int got[] = {qRed(seen), qGreen(seen), qBlue(seen)};
    double along = 0, length = 0;
    for (int c = 0; c < 3; ++c) {
        along += double(got[c] - bg[c]) * (pic[c] - bg[c]);
        length += double(pic[c] - bg[c]) * (pic[c] - bg[c]);
    }
    return 255 * along / length;
}

// The splash's opacity as a screenshot shows it, from the points of the picture that stand out from
// the background; -1 when those points disagree by more than a rounding, as they do once something
// else than the splash covers them.
int SplashAlphaIn(const QImage& shot, const QPoint& origin, const QImage& picture) {
    std::vector<double> alphas;
    for (int y = 20; y < 150; y += 7)
        for (int x = 20; x < 245; x += 9) {
            const QRgb pic = picture.pixel(x, y);
            const int distance = std::abs(qRed(pic) - qRed(WestonBackground)) +
                                 std::abs(qGreen(pic) - qGreen(WestonBackground)) +
                                 std::abs(qBlue(pic) - qBlue(WestonBackground));
            if (distance < 120 || !shot.valid(origin.x() + x, origin.y() + y)) continue;
            alphas.push_back(AlphaAt(shot.pixel(origin.x() + x, origin.y() + y), pic));
        }
    if (alphas.size() < 20) return -1;
    std::sort(alphas.begin(), alphas.end());
    if (alphas.back() - alphas.front() > 20) return -1;
    return static_cast<int>(std::lround(alphas[alphas.size() / 2]));
}

class WaylandSessionTest : public OnDisplayTest {
protected:
    void SetUp() override {
        OnDisplayTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(weston_.ready) << weston_.failure;
        page_ = SourcePath("samples/torv.ans");
    }

    Weston weston_;
    std::string page_;
};

TEST_F(WaylandSessionTest, WithAnXServerBesideTheCompositorTheProgramRunsOnX) {
    std::vector<std::string> environment = WaylandEnvironment(weston_);
    environment.insert(environment.end(), {"QT_QPA_PLATFORM", "XDG_SESSION_TYPE=wayland"});
    const pid_t program = StartProgram({.arguments = {page_}, .environment = environment});
    ASSERT_GT(program, 0);
    const EndedAtLast guard{program};

    const WindowGeometry viewer = WaitForWindowTitled(*display_, Title, 30000, [](const WindowGeometry& found) {
        return found.width == 720;
    });
    ASSERT_FALSE(viewer.id.empty()) << "no viewer window on the X server";
    const QImage compositor = CompositorScreenshot(weston_);
    ASSERT_FALSE(compositor.isNull());
    EXPECT_EQ(PixelsOtherThan(compositor, WestonBackground), 0) << "the compositor shows a window of the program";

    EXPECT_TRUE(PressUntilEnded(*display_, viewer.id, "alt+F4", program));
    EXPECT_EQ(WaitForExit(program, 10), 0);
}

TEST_F(WaylandSessionTest, OnTheCompositorAloneTheSplashHasTransparentCornersAndFadesIntoWhatLiesBehind) {
    const QImage picture =
        QImage::fromData(SplashImage, static_cast<int>(SplashImageSize)).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(picture.size(), QSize(263, 161));
    std::vector<std::string> environment = WaylandEnvironment(weston_);
    environment.insert(environment.end(), {"QT_QPA_PLATFORM", "DISPLAY"});
    const pid_t program = StartProgram({.arguments = {page_}, .environment = environment});
    ASSERT_GT(program, 0);
    const EndedAtLast guard{program};

    // The program is stopped while the compositor's output is read, and runs a little between two
    // reads: the 5 ms steps of the fade are seen however slow the reading.
    const auto look = [&] {
        kill(program, SIGSTOP);
        QImage shot = CompositorScreenshot(weston_);
        kill(program, SIGCONT);
        return shot;
    };
    QImage first;
    ASSERT_TRUE(PollUntil([&] {
        first = look();
        return !first.isNull() && PixelsOtherThan(first, WestonBackground) > 0;
    })) << "nothing of the program appeared on the compositor";

    // The picture where the compositor placed it, cut to its region; the rest of its window is
    // transparent and shows the background.
    const QRect drawn = DrawnArea(first);
    ASSERT_EQ(drawn.size(), QSize(260, 158)) << "the splash's shape on the compositor";
    const QPoint origin = drawn.topLeft() - QPoint(3, 3);
    for (const Point& point : RegionPoints) {
        const QRgb seen = first.pixel(origin.x() + point.x, origin.y() + point.y) & 0xFFFFFF;
        if (point.shown)
            EXPECT_TRUE(Near(seen, picture.pixel(point.x, point.y), 2))
                << point.x << "," << point.y << " shows " << std::hex << seen << " instead of the picture's "
                << picture.pixel(point.x, point.y);
        else
            EXPECT_EQ(seen, WestonBackground) << point.x << "," << point.y << " is not transparent";
    }

    // Its opacity as it is seen, until the splash has gone or another window covers its place.
    std::vector<int> alphas{SplashAlphaIn(first, origin, picture)};
    std::vector<QImage> fading;
    PollUntil([&] {
        const QImage shot = look();
        const int alpha = SplashAlphaIn(shot, origin, picture);
        if (alpha < 0) return true;
        if (alpha != alphas.back()) fading.push_back(shot);
        alphas.push_back(alpha);
        return alpha <= 2;
    }, GenerousDeadline, std::chrono::milliseconds(2));
    std::ostringstream seen;
    for (int alpha : alphas) seen << " " << alpha;
    SCOPED_TRACE("opacity seen:" + seen.str());
    ::testing::Test::RecordProperty("opacity", seen.str());  // in the test's XML report

    EXPECT_GE(alphas.front(), 250) << "the splash appeared faded";
    for (std::size_t i = 1; i < alphas.size(); ++i)
        EXPECT_LE(alphas[i], alphas[i - 1] + 6) << "the splash grew more opaque at step " << i;
    const long between = std::count_if(alphas.begin(), alphas.end(), [](int a) { return a > 20 && a < 235; });
    EXPECT_GE(between, 5) << "few steps between opaque and transparent: no fade";
    EXPECT_LE(*std::min_element(alphas.begin(), alphas.end()), 60) << "the fade never came near transparent";
    // The corners stay transparent all through the fade.
    for (const QImage& shot : fading) {
        for (const Point& point : RegionPoints) {
            if (point.shown) continue;
            EXPECT_EQ(shot.pixel(origin.x() + point.x, origin.y() + point.y) & 0xFFFFFF, WestonBackground)
                << point.x << "," << point.y;
        }
    }
}

}  // namespace
}  // namespace torvtest
