// The splash in the process: where it stands, what it shows, the shape of its region, the alphas
// its fade applies and when, and that its callback touches nothing but the splash.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlatformSurfaceEvent>
#include <QRegion>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include "app/splash.h"
#include "platform/codecs/image_loader.h"
#include "platform/core/messages.h"
#include "platform/core/timers.h"
#include "platform/draw/images.h"
#include "platform/ui/application.h"
#include "platform/ui/controls.h"
#include "platform/ui/windows.h"

extern "C" const unsigned char SplashImage[];
extern const std::size_t SplashImageSize;

namespace {

using Clock = std::chrono::steady_clock;

// Every opacity the splash's native window takes, with whether the window was visible and when.
struct AlphaChange {
    int alpha;
    bool visible;
    Clock::time_point at;
};

// Watches for the splash's native window being made and records each change of its opacity.
class AlphaRecorder : public QObject {
public:
    AlphaRecorder() { qApp->installEventFilter(this); }
    ~AlphaRecorder() override { qApp->removeEventFilter(this); }
    std::vector<AlphaChange> changes;
    std::vector<int> alphaWhenShown;  // each time a top-level widget is shown

    std::vector<int> Alphas() const {
        std::vector<int> alphas;
        for (const AlphaChange& change : changes) alphas.push_back(change.alpha);
        return alphas;
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (auto* widget = qobject_cast<QWidget*>(object); widget && widget->isWindow() && event->type() == QEvent::Show)
            alphaWhenShown.push_back(qRound(widget->windowOpacity() * 255));
        auto* window = qobject_cast<QWindow*>(object);
        if (window && event->type() == QEvent::PlatformSurface &&
            static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
                QPlatformSurfaceEvent::SurfaceCreated &&
            !watched_.contains(window)) {
            watched_.append(window);
            connect(window, &QWindow::opacityChanged, this, [this, window](qreal opacity) {
                changes.push_back({qRound(opacity * 255), window->isVisible(), Clock::now()});
            });
        }
        return false;
    }

private:
    QList<QWindow*> watched_;
};


// The top-level widget of the splash: the one visible frameless tool window.
QWidget* FindSplash() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && (widget->windowFlags() & Qt::FramelessWindowHint)) return widget;
    return nullptr;
}

// Runs the event loop for a while, counting the timer ticks that reach window 9.
int g_ticks = 0;
std::intptr_t CountTicks(int window, unsigned message, std::uintptr_t, std::intptr_t) {
    if (window == SplashWindow && message == platform::WM_TIMER) ++g_ticks;
    return platform::NotHandled;
}
int TicksWithin(int milliseconds) {
    g_ticks = 0;
    platform::SetWindowCallback(CountTicks);
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return g_ticks;
}

class SplashTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::UseSystemPictureDecoder();
        // The screen of this test's offscreen configuration.
        ASSERT_EQ(platform::ScreenWidth(), 1024);
        ASSERT_EQ(platform::ScreenHeight(), 768);
    }
    void TearDown() override {
        platform::KillTimer(SplashWindow, SplashTimer);
        platform::SetWindowCallback(nullptr);
        platform::CloseWindow(SplashWindow);
        platform::CloseWindow(OtherWindow);
        platform::FreeImage(SplashPicture);
        platform::ClearPendingEvents();
        SplashAlpha = 0;
    }
    static constexpr int OtherWindow = 3;
};

TEST_F(SplashTest, PictureIsAProgressive263By161JpegOfThreeComponentsThatTheSystemDecoderTakes) {
    const std::span<const std::uint8_t> bytes(SplashImage, SplashImageSize);
    // SOF2, the start of a progressive frame: precision, height, width, components.
    std::size_t frame = 0;
    for (std::size_t i = 0; i + 9 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC2) {
            frame = i;
            break;
        }
    ASSERT_NE(frame, 0u) << "no progressive frame";
    EXPECT_EQ(bytes[frame + 4], 8);
    EXPECT_EQ(bytes[frame + 5] << 8 | bytes[frame + 6], 161);
    EXPECT_EQ(bytes[frame + 7] << 8 | bytes[frame + 8], 263);
    EXPECT_EQ(bytes[frame + 9], 3);

    const auto decoded = platform::DecodePictureMemory(bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->decoder, "system");
    EXPECT_EQ(decoded->pixels.size(), QSize(263, 161));
}

TEST_F(SplashTest, ShowsThePictureOpaqueInTheMiddleOfTheScreenAboveOtherWindowsAndOffTheTaskBar) {
    AlphaRecorder recorder;
    ShowSplash();

    EXPECT_EQ(platform::WindowX(SplashWindow), 381);
    EXPECT_EQ(platform::WindowY(SplashWindow), 304);
    EXPECT_EQ(platform::WindowClientWidth(SplashWindow), 263);
    EXPECT_EQ(platform::WindowClientHeight(SplashWindow), 161);
    EXPECT_EQ(SplashAlpha, 255);
    EXPECT_EQ(platform::WindowAlpha(SplashWindow), 255);

    QWidget* splash = FindSplash();
    ASSERT_NE(splash, nullptr);
    ASSERT_TRUE(splash->windowHandle());
    EXPECT_TRUE(splash->windowHandle()->isExposed()) << "ShowSplash returned before the window was on screen";
    const Qt::WindowFlags flags = splash->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(splash->windowTitle().isEmpty());

    // Opaque from the moment it appears: it never fades in.
    EXPECT_EQ(recorder.alphaWhenShown, std::vector<int>{255});
    for (const AlphaChange& change : recorder.changes) EXPECT_EQ(change.alpha, 255);
    EXPECT_EQ(splash->windowHandle()->opacity(), 1.0);

    // The image control shows the decoded picture at the window's origin.
    ASSERT_TRUE(platform::IsControl(SplashView));
    const QImage shown = splash->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage* picture = platform::ImagePixels(SplashPicture);
    ASSERT_NE(picture, nullptr);
    ASSERT_EQ(shown.size(), picture->size());
    for (QPoint at : {QPoint(0, 0), QPoint(131, 50), QPoint(262, 160), QPoint(40, 110)})
        EXPECT_EQ(shown.pixel(at), picture->convertToFormat(QImage::Format_RGB32).pixel(at)) << at.x() << "," << at.y();
}

TEST_F(SplashTest, RegionKeepsColumns3To262AndRows3To160WithCornersCutByA20By20Ellipse) {
    ShowSplash();
    struct Case {
        int x, y;
        bool inside;
    };
    const Case cases[] = {
        // The straight edges: left and top cut by 3 pixels, right and bottom at the picture's edge.
        {3, 80, true},    {2, 80, false},   {262, 80, true},  {263, 80, false},
        {131, 3, true},   {131, 2, false},  {131, 160, true}, {131, 161, false},
        // The corners: the top row starts 7 pixels in, the bottom-right corner pixel is cut.
        {3, 3, false},    {9, 3, false},    {10, 3, true},    {255, 3, true},   {256, 3, false},
        {3, 9, false},    {3, 10, true},    {3, 153, true},   {3, 154, false},
        {262, 160, false}, {262, 153, true}, {262, 154, false}, {255, 160, true}, {256, 160, false},
        {0, 0, false},    {6, 6, true},     {5, 5, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::WindowRegionHolds(SplashWindow, c.x, c.y), c.inside) << c.x << "," << c.y;

    // Each corner is the mirror of the others.
    for (int y = 3; y < 161; ++y)
        for (int x = 3; x < 263; ++x) {
            const bool here = platform::WindowRegionHolds(SplashWindow, x, y);
            ASSERT_EQ(here, platform::WindowRegionHolds(SplashWindow, 265 - x, y)) << x << "," << y;
            ASSERT_EQ(here, platform::WindowRegionHolds(SplashWindow, x, 163 - y)) << x << "," << y;
        }
}

TEST(RoundRectRegionTest, SizesAndDegenerateEllipses) {
    struct Case {
        int left, top, right, bottom, ellipseWidth, ellipseHeight;
        QRect bounds;
        int pixelsCut;  // pixels of the bounding rectangle the corners leave out
    };
    const Case cases[] = {
        {3, 3, 263, 161, 20, 20, QRect(3, 3, 260, 158), -1},
        // An ellipse narrower or lower than 2 pixels leaves a plain rectangle.
        {0, 0, 10, 10, 1, 20, QRect(0, 0, 10, 10), 0},
        {0, 0, 10, 10, 20, 0, QRect(0, 0, 10, 10), 0},
        // Reversed corners are put in order; the ellipse is cut to the rectangle, making a disc.
        {10, 10, 0, 0, 100, 100, QRect(0, 0, 10, 10), -1},
    };
    for (const Case& c : cases) {
        const QRegion region =
            platform::RoundRectRegion(c.left, c.top, c.right, c.bottom, c.ellipseWidth, c.ellipseHeight);
        EXPECT_EQ(region.boundingRect(), c.bounds);
        int pixels = 0;
        for (const QRect& rect : region) pixels += rect.width() * rect.height();
        const int cut = c.bounds.width() * c.bounds.height() - pixels;
        if (c.pixelsCut >= 0) {
            EXPECT_EQ(cut, c.pixelsCut);
        } else {
            EXPECT_GT(cut, 0);
        }
    }
    // The disc of 10 x 10 loses a little more than its bounding square's corners: 100 - pi * 25.
    const QRegion disc = platform::RoundRectRegion(0, 0, 10, 10, 100, 100);
    int pixels = 0;
    for (const QRect& rect : disc) pixels += rect.width() * rect.height();
    EXPECT_NEAR(pixels, 78.5, 4);
    // 20 x 20 corners take away (4 - pi) * 10 * 10 pixels, about 86.
    const QRegion splash = platform::RoundRectRegion(3, 3, 263, 161, 20, 20);
    pixels = 0;
    for (const QRect& rect : splash) pixels += rect.width() * rect.height();
    EXPECT_NEAR(260 * 158 - pixels, 86, 8);
}

TEST_F(SplashTest, FadeHoldsHalfASecondThenStepsDownBy5To0AndClosesTheWindowOnTheNextTick) {
    AlphaRecorder recorder;
    ShowSplash();
    recorder.changes.clear();
    const Clock::time_point fadeStart = Clock::now();
    FadeOutSplash();

    std::vector<int> expected;
    for (int alpha = 250; alpha >= 0; alpha -= 5) expected.push_back(alpha);
    EXPECT_EQ(recorder.Alphas(), expected);
    ASSERT_EQ(recorder.changes.size(), 51u);
    // The first tick waits 5 ms, then holds the splash for 500 ms before lowering it.
    EXPECT_GE(recorder.changes.front().at - fadeStart, std::chrono::milliseconds(500));
    for (const AlphaChange& change : recorder.changes) EXPECT_TRUE(change.visible);

    EXPECT_EQ(SplashAlpha, -1);
    EXPECT_FALSE(platform::IsWindow(SplashWindow));
    EXPECT_FALSE(platform::IsControl(SplashView));
    EXPECT_TRUE(platform::IsImage(SplashPicture)) << "the picture stays until the process ends";
    EXPECT_EQ(platform::CurrentWindowCallback(), &SplashCallback);
    EXPECT_EQ(TicksWithin(60), 0) << "the timer was left running";
}

// What the program makes ready while the splash holds runs once, inside the half second, with
// the splash opaque on the screen; the half second is waited out after it, and work that takes
// longer than that is not waited after.
TEST_F(SplashTest, WorkWhileHeldRunsOnceInsideTheHalfSecondWithTheSplashOpaque) {
    struct Case {
        const char* name;
        int workMilliseconds;
        int firstStepAtLeast;
        int firstStepBefore;  // a wide bound: the work plus a whole hold would pass it
    };
    const Case cases[] = {{"work shorter than the hold", 400, 500, 800}, {"work longer than the hold", 700, 700, 1050}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AlphaRecorder recorder;
        ShowSplash();
        recorder.changes.clear();
        int runs = 0;
        bool opaqueOnScreen = false;
        Clock::time_point workStarted;
        const Clock::time_point fadeStart = Clock::now();
        FadeOutSplash([&] {
            ++runs;
            workStarted = Clock::now();
            opaqueOnScreen = FindSplash() != nullptr && SplashAlpha == 255 && platform::WindowAlpha(SplashWindow) == 255 &&
                             recorder.changes.empty();
            // The point: start-up's work, which takes this long while the splash holds.
            std::this_thread::sleep_for(std::chrono::milliseconds(c.workMilliseconds));
        });
        EXPECT_EQ(runs, 1);
        EXPECT_TRUE(opaqueOnScreen) << "the work ran with the splash not shown opaque";
        ASSERT_EQ(recorder.changes.size(), 51u);
        EXPECT_LT(workStarted - fadeStart, std::chrono::milliseconds(100)) << "the work waited for the hold";
        const auto firstStep = recorder.changes.front().at - fadeStart;
        EXPECT_GE(firstStep, std::chrono::milliseconds(c.firstStepAtLeast));
        EXPECT_LT(firstStep, std::chrono::milliseconds(c.firstStepBefore));
        EXPECT_EQ(SplashAlpha, -1);
    }
}

TEST_F(SplashTest, TheFiftySecondTickStopsTheTimerWithoutChangingTheAlpha) {
    ShowSplash();
    platform::SetTimer(SplashWindow, SplashTimer, 5);
    std::vector<int> applied;
    for (int tick = 1; tick <= 51; ++tick) {
        EXPECT_EQ(SplashCallback(SplashWindow, platform::WM_TIMER, SplashTimer, 0), 0);
        applied.push_back(platform::WindowAlpha(SplashWindow));
    }
    EXPECT_EQ(applied.front(), 250);
    EXPECT_EQ(applied.back(), 0);
    EXPECT_EQ(SplashAlpha, 0);
    EXPECT_GT(TicksWithin(40), 0) << "the timer runs until the 52nd tick";

    EXPECT_EQ(SplashCallback(SplashWindow, platform::WM_TIMER, SplashTimer, 0), 0);
    EXPECT_EQ(SplashAlpha, -1);
    EXPECT_EQ(platform::WindowAlpha(SplashWindow), 0);
    EXPECT_EQ(TicksWithin(60), 0);
}

TEST_F(SplashTest, TimerMessagesWithAnotherIdAreAnsweredAndChangeNothing) {
    ShowSplash();
    for (int before : {255, 100}) {
        SplashAlpha = before;
        platform::SetWindowAlpha(SplashWindow, before);
        for (std::uintptr_t id : {0u, 2u, 7u, 0xFFFFu}) {
            const Clock::time_point start = Clock::now();
            EXPECT_EQ(SplashCallback(SplashWindow, platform::WM_TIMER, id, 0), 0) << id;
            EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(400)) << "held the splash for timer " << id;
            EXPECT_EQ(SplashAlpha, before) << id;
            EXPECT_EQ(platform::WindowAlpha(SplashWindow), before) << id;
        }
    }
}

TEST_F(SplashTest, CallbackLeavesOtherWindowsAndOtherMessagesToThePlatform) {
    ShowSplash();
    platform::OpenWindow(OtherWindow, 0, 0, 100, 100, "other", platform::WindowCaption);
    SplashAlpha = 100;
    platform::SetWindowAlpha(SplashWindow, 100);

    struct Case {
        int window;
        unsigned message;
        std::uintptr_t wParam;
        std::intptr_t answer;
    };
    const Case cases[] = {
        {OtherWindow, platform::WM_TIMER, SplashTimer, platform::NotHandled},
        {OtherWindow, platform::WM_NCHITTEST, 0, platform::NotHandled},
        {OtherWindow, platform::WM_CLOSE, 0, platform::NotHandled},
        {SplashWindow, platform::WM_NCHITTEST, 0, platform::HTCAPTION},
        {SplashWindow, platform::WM_PAINT, 0, platform::NotHandled},
        {SplashWindow, platform::WM_CLOSE, 0, platform::NotHandled},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SplashCallback(c.window, c.message, c.wParam, 0), c.answer) << c.window << " " << c.message;
        EXPECT_EQ(SplashAlpha, 100);
        EXPECT_EQ(platform::WindowAlpha(SplashWindow), 100);
        EXPECT_EQ(platform::WindowAlpha(OtherWindow), 255);
    }
}

// A press on the picture, a move and a release, as the mouse would send them to the control.
void Drag(QWidget* target, QPoint from, QPoint by) {
    const QPoint global = target->mapToGlobal(from);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(from), QPointF(global), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(from + by), QPointF(global + by), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(from + by), QPointF(global + by), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

TEST_F(SplashTest, DraggingThePictureMovesTheSplashButNoWindowTheCallbackLeavesAlone) {
    ShowSplash();
    platform::SetWindowCallback(SplashCallback);
    QWidget* splash = FindSplash();
    ASSERT_NE(splash, nullptr);
    QWidget* picture = splash->childAt(50, 50);
    ASSERT_NE(picture, nullptr) << "no image control under the mouse";

    Drag(picture, QPoint(50, 50), QPoint(40, 25));
    EXPECT_EQ(platform::WindowX(SplashWindow), 381 + 40);
    EXPECT_EQ(platform::WindowY(SplashWindow), 304 + 25);

    platform::OpenWindow(OtherWindow, 100, 100, 100, 100, "other", platform::WindowCaption);
    QWidget* other = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->windowTitle() == "other") other = widget;
    ASSERT_NE(other, nullptr);
    const QPoint before = other->pos();
    Drag(other, QPoint(30, 30), QPoint(40, 25));
    EXPECT_EQ(other->pos(), before);
}

}  // namespace
