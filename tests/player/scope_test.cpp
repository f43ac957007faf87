// The oscilloscope on a real window's drawing surface: the exact pixels of known buffers in the
// three layouts, and when a trace connects to the previous drawing. Which of the ring's buffers it
// is given is the ring's (sound_ring_test.cpp).
#include <cstdint>
#include <string>
#include <vector>

#include <QImage>

#include "modplay/scope.h"
#include "platform/draw/drawing.h"
#include "platform/draw/images.h"
#include "platform/ui/windows.h"
#include "platform/ui/windows_testing.h"
#include "test_support.h"

namespace {

using namespace torvtest;

constexpr int ScopeWindowNumber = 6;
constexpr int ExpectedImage = 7;
constexpr std::uint32_t Transparent = 0x00000000u;

// What the unplotted slots of a buffer hold (right channel, skipped frames): plotted, it would move
// the trace far off.
constexpr std::int16_t SkippedSampleDecoy = 20000;

// The ring's buffer sizes: 40 ms in the player, 20 ms in the browser.
constexpr std::uint32_t PlayerBufferBytes = 7056;
constexpr std::uint32_t BrowserBufferBytes = 3528;

struct Segment {
    int x1, y1, x2, y2;
};

struct Spike {
    int point;
    std::int16_t sample;
};

// A buffer of the ring's size for the layout with the plotted samples (0 but for the spikes), and
// decoys everywhere else.
std::vector<std::int16_t> Buffer(const ScopeLayout& layout, const std::vector<Spike>& spikes,
                                 std::uint32_t bytes = 0) {
    if (bytes == 0) bytes = layout.stride == PlayerScope.stride ? PlayerBufferBytes : BrowserBufferBytes;
    std::vector<std::int16_t> samples(bytes / 2, SkippedSampleDecoy);
    for (int k = 0; k <= layout.lastIndex; ++k) samples[k * layout.stride / 2] = 0;
    for (const Spike& spike : spikes) samples[spike.point * layout.stride / 2] = spike.sample;
    return samples;
}

void Draw(const std::vector<std::int16_t>& samples, const ScopeLayout& layout, int window = ScopeWindowNumber) {
    DrawScope({reinterpret_cast<const char*>(samples.data()), samples.size() * 2}, window, layout);
}

class ScopeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearRecordedBoxes();
        ASSERT_TRUE(platform::OpenWindow(ScopeWindowNumber, 0, 0, 860, 520, "scope", 0));
    }

    // The window's surface as it should look: a black box with the segments drawn in white by the
    // platform's line primitive, nothing anywhere else.
    static QImage Expected(const ScopeLayout& layout, const std::vector<Segment>& segments) {
        platform::CreateImage(ExpectedImage, 860, 520);  // black
        platform::StartImageDrawing(ExpectedImage);
        platform::FrontColor(platform::Rgb(255, 255, 255));
        for (const Segment& segment : segments) platform::LineTo(segment.x1, segment.y1, segment.x2, segment.y2);
        platform::StopDrawing();
        const QImage lines = platform::ImagePixels(ExpectedImage)->convertToFormat(QImage::Format_ARGB32);
        QImage expected(lines.size(), QImage::Format_ARGB32);
        for (int y = 0; y < expected.height(); ++y) {
            for (int x = 0; x < expected.width(); ++x) {
                const bool inBox = x >= layout.left && x < layout.left + layout.boxWidth && y >= layout.top &&
                                   y < layout.top + layout.boxHeight;
                const bool onLine = lines.pixel(x, y) == 0xFFFFFFFFu;
                expected.setPixel(x, y, onLine ? 0xFFFFFFFFu : inBox ? 0xFF000000u : Transparent);
            }
        }
        return expected;
    }

    static void ExpectBox(const ScopeLayout& layout, const std::vector<Segment>& segments) {
        const QImage surface = platform::WindowSurfacePixels(ScopeWindowNumber)->convertToFormat(QImage::Format_ARGB32);
        const QImage expected = Expected(layout, segments);
        ASSERT_EQ(surface.size(), expected.size());
        int wrong = 0;
        for (int y = 0; y < surface.height(); ++y) {
            for (int x = 0; x < surface.width(); ++x) {
                if (surface.pixel(x, y) != expected.pixel(x, y) && ++wrong <= 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << surface.pixel(x, y)
                                  << ", expected " << expected.pixel(x, y);
            }
        }
        EXPECT_EQ(wrong, 0);
    }
};

struct LayoutCase {
    const char* name;
    ScopeLayout layout;
    std::vector<Spike> spikes;
    std::vector<Segment> segments;  // worked out by hand from the spikes
};

// Spikes at points 10, 20, 30 and 40; every other plotted sample is 0, on the zero line.
// Player and small browser scope (divisor 2731, zero line 12, box rows 2 to 24):
//   5462 -> y 10; -30041 -> y 23, still connected; 30041 -> y 1, above the box, so the next point
//   starts a new trace; -5461 -> y 13 (the division truncates toward zero; rounding down gives 14).
// Large browser scope (divisor 137, zero line 268, box rows 29 to 509):
//   274 -> y 266; -32768 -> y 507; 32767 -> y 29, the box's top row, still connected; -273 -> 269.
const LayoutCase LayoutCases[] = {
    {"player", PlayerScope,
     {{10, 5462}, {20, -30041}, {30, 30041}, {40, -5461}},
     {{74, 12, 84, 12}, {84, 12, 85, 10}, {85, 10, 86, 12}, {86, 12, 94, 12}, {94, 12, 95, 23}, {95, 23, 96, 12},
      {96, 12, 104, 12}, {104, 12, 105, 1}, {105, 12, 114, 12}, {114, 12, 115, 13}, {115, 13, 116, 12},
      {116, 12, 195, 12}}},
    {"browser small", BrowserSmallScope,
     {{10, 5462}, {20, -30041}, {30, 30041}, {40, -5461}},
     {{121, 12, 131, 12}, {131, 12, 132, 10}, {132, 10, 133, 12}, {133, 12, 141, 12}, {141, 12, 142, 23},
      {142, 23, 143, 12}, {143, 12, 151, 12}, {151, 12, 152, 1}, {152, 12, 161, 12}, {161, 12, 162, 13},
      {162, 13, 163, 12}, {163, 12, 242, 12}}},
    {"browser large", BrowserLargeScope,
     {{10, 274}, {20, -32768}, {30, 32767}, {40, -273}},
     {{201, 268, 211, 268}, {211, 268, 212, 266}, {212, 266, 213, 268}, {213, 268, 221, 268}, {221, 268, 222, 507},
      {222, 507, 223, 268}, {223, 268, 231, 268}, {231, 268, 232, 29}, {232, 29, 233, 268}, {233, 268, 241, 268},
      {241, 268, 242, 269}, {242, 269, 243, 268}, {243, 268, 840, 268}}},
};

TEST_F(ScopeTest, DrawsTheBufferExactlyInEachLayout) {
    for (const LayoutCase& test : LayoutCases) {
        SCOPED_TRACE(test.name);
        platform::ClearWindowSurface(ScopeWindowNumber);
        ScopePrevY = 0;  // as at start: above every box, so the first point starts the trace
        Draw(Buffer(test.layout, test.spikes), test.layout);
        ExpectBox(test.layout, test.segments);
        EXPECT_EQ(ScopePrevY, test.layout.centre);
    }
}

TEST_F(ScopeTest, TheFirstSegmentStartsAtTheLastPointWhenItLiesWithinTheBoxRows) {
    // Every plotted sample -27310 puts the trace at y 22 in the player's box. Its rows are 2 to 23, but
    // a previous point counts as within from row 2 to row 24, and is then joined even from there.
    struct Case {
        std::int16_t previousY;
        bool connects;
    };
    for (const Case& test : {Case{1, false}, Case{2, true}, Case{12, true}, Case{24, true}, Case{25, false},
                             Case{268, false}}) {
        SCOPED_TRACE("previous y " + std::to_string(test.previousY));
        platform::ClearWindowSurface(ScopeWindowNumber);
        std::vector<Spike> spikes;
        for (int k = 0; k <= PlayerScope.lastIndex; ++k) spikes.push_back({k, -27310});
        ScopePrevY = test.previousY;
        Draw(Buffer(PlayerScope, spikes), PlayerScope);
        const int firstY = test.connects ? test.previousY : 22;
        ExpectBox(PlayerScope, {{74, firstY, 75, 22}, {75, 22, 195, 22}});
        EXPECT_EQ(ScopePrevY, 22);
    }
}

TEST_F(ScopeTest, SuccessiveDrawingsConnectWithinALayoutAndStartAfreshAcrossLayouts) {
    // Two player drawings: the second begins where the first ended.
    ScopePrevY = 0;
    Draw(Buffer(PlayerScope, {{PlayerScope.lastIndex, 10924}}), PlayerScope);  // last point at y 8
    EXPECT_EQ(ScopePrevY, 8);
    platform::ClearWindowSurface(ScopeWindowNumber);
    Draw(Buffer(PlayerScope, {}), PlayerScope);
    ExpectBox(PlayerScope, {{74, 8, 75, 12}, {75, 12, 195, 12}});

    // The large browser scope ends on its zero line, y 268, far below the small scope's box.
    Draw(Buffer(BrowserLargeScope, {}), BrowserLargeScope);
    EXPECT_EQ(ScopePrevY, 268);
    platform::ClearWindowSurface(ScopeWindowNumber);
    Draw(Buffer(BrowserSmallScope, {{0, -13655}}), BrowserSmallScope);  // first point at y 17
    ExpectBox(BrowserSmallScope, {{121, 17, 122, 17}, {122, 17, 123, 12}, {123, 12, 242, 12}});
}

TEST_F(ScopeTest, ALayoutReachingPastTheBufferPlotsOnlyWhatTheBufferHolds) {
    // The player's layout on the browser's 3,528-byte buffers: points 0 to 73 lie in the buffer.
    platform::ClearWindowSurface(ScopeWindowNumber);
    ScopePrevY = 0;
    Draw(Buffer({2731, 74, 12, 48, 2, 122, 22, 73}, {}, BrowserBufferBytes), PlayerScope);
    ExpectBox(PlayerScope, {{74, 12, 148, 12}});
}

TEST_F(ScopeTest, AWindowWithoutSurfaceEndsTheProcess) {
    EXPECT_THROW(Draw(Buffer(PlayerScope, {}), PlayerScope, 42), ProcessEnded);  // no such window
    EXPECT_EQ(RecordedBoxes(), (std::vector<RecordedBox>{{"Error", "Could not draw to Window"}}));
}

}  // namespace
