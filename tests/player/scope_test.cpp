// The oscilloscope on a real window's drawing surface: the exact pixels of known buffers in the
// three layouts, which buffer is drawn, and when a trace connects to the previous drawing.
#include <cstdint>
#include <string>
#include <vector>

#include <QImage>

#include "modplay/scope.h"
#include "modplay/sound_ring.h"
#include "platform/draw/drawing.h"
#include "platform/draw/images.h"
#include "platform/ui/windows.h"
#include "test_support.h"

namespace {

using namespace torvtest;

constexpr int ScopeWindowNumber = 6;
constexpr int ExpectedImage = 7;
constexpr std::uint32_t Transparent = 0x00000000u;

// Samples no layout should plot: the other buffers hold one, the unplotted slots of the drawn
// buffer (right channel, skipped frames) the other. Either would move the trace far off.
constexpr std::int16_t OtherBufferDecoy = -20000;
constexpr std::int16_t SkippedSampleDecoy = 20000;

struct Segment {
    int x1, y1, x2, y2;
};

struct Spike {
    int point;
    std::int16_t sample;
};

// Fills the buffer `index + 2` places on with the plotted samples (0 but for the spikes) and
// everything else in the ring with decoys.
void FillRing(int drawnIndex, const ScopeLayout& layout, const std::vector<Spike>& spikes) {
    for (int i = 0; i < SoundRingSize; ++i) {
        auto* samples = reinterpret_cast<std::int16_t*>(SoundRing[i].lpData);
        const bool drawn = i == (drawnIndex + 2) % SoundRingSize;
        for (std::uint32_t s = 0; s < BufferLength / 2; ++s) samples[s] = drawn ? SkippedSampleDecoy : OtherBufferDecoy;
        if (!drawn) continue;
        for (int k = 0; k <= layout.lastIndex; ++k) samples[k * layout.stride / 2] = 0;
        for (const Spike& spike : spikes) samples[spike.point * layout.stride / 2] = spike.sample;
    }
}

class ScopeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearRecordedBoxes();
        FillWaveFormat();
        ASSERT_TRUE(platform::OpenWindow(ScopeWindowNumber, 0, 0, 860, 520, "scope", 0));
        SoundWindow = ScopeWindowNumber;
    }

    static void Allocate(const ScopeLayout& layout) {
        AllocateSoundRing(layout.stride == PlayerScope.stride ? 0.04f : 0.02f);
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

TEST_F(ScopeTest, DrawsTheBufferTwoPlacesOnExactlyInEachLayout) {
    for (const LayoutCase& test : LayoutCases) {
        // Index 31 and 32 wrap round to buffers 0 and 1.
        for (int index : {0, 17, 31, 32}) {
            SCOPED_TRACE(std::string(test.name) + ", index " + std::to_string(index));
            Allocate(test.layout);
            platform::ClearWindowSurface(ScopeWindowNumber);
            FillRing(index, test.layout, test.spikes);
            ScopePrevY = 0;  // as at start: above every box, so the first point starts the trace
            DrawScope(index, test.layout);
            ExpectBox(test.layout, test.segments);
            EXPECT_EQ(ScopePrevY, test.layout.centre);
        }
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
        Allocate(PlayerScope);
        platform::ClearWindowSurface(ScopeWindowNumber);
        std::vector<Spike> spikes;
        for (int k = 0; k <= PlayerScope.lastIndex; ++k) spikes.push_back({k, -27310});
        FillRing(4, PlayerScope, spikes);
        ScopePrevY = test.previousY;
        DrawScope(4, PlayerScope);
        const int firstY = test.connects ? test.previousY : 22;
        ExpectBox(PlayerScope, {{74, firstY, 75, 22}, {75, 22, 195, 22}});
        EXPECT_EQ(ScopePrevY, 22);
    }
}

TEST_F(ScopeTest, SuccessiveDrawingsConnectWithinALayoutAndStartAfreshAcrossLayouts) {
    // Two player drawings: the second begins where the first ended.
    Allocate(PlayerScope);
    FillRing(0, PlayerScope, {{PlayerScope.lastIndex, 10924}});  // last point at y 8
    ScopePrevY = 0;
    DrawScope(0, PlayerScope);
    EXPECT_EQ(ScopePrevY, 8);
    platform::ClearWindowSurface(ScopeWindowNumber);
    FillRing(1, PlayerScope, {});
    DrawScope(1, PlayerScope);
    ExpectBox(PlayerScope, {{74, 8, 75, 12}, {75, 12, 195, 12}});

    // The large browser scope ends on its zero line, y 268, far below the small scope's box.
    Allocate(BrowserLargeScope);
    FillRing(2, BrowserLargeScope, {});
    DrawScope(2, BrowserLargeScope);
    EXPECT_EQ(ScopePrevY, 268);
    platform::ClearWindowSurface(ScopeWindowNumber);
    FillRing(3, BrowserSmallScope, {{0, -13655}});  // first point at y 17
    DrawScope(3, BrowserSmallScope);
    ExpectBox(BrowserSmallScope, {{121, 17, 122, 17}, {122, 17, 123, 12}, {123, 12, 242, 12}});
}

TEST_F(ScopeTest, ALayoutReachingPastTheBufferPlotsOnlyWhatTheBufferHolds) {
    // The player's layout on the browser's 3,528-byte buffers: points 0 to 73 lie in the buffer.
    AllocateSoundRing(0.02f);
    platform::ClearWindowSurface(ScopeWindowNumber);
    FillRing(0, {2731, 74, 12, 48, 2, 122, 22, 73}, {});
    ScopePrevY = 0;
    DrawScope(0, PlayerScope);
    ExpectBox(PlayerScope, {{74, 12, 148, 12}});
}

TEST_F(ScopeTest, AWindowWithoutSurfaceEndsTheProcess) {
    Allocate(PlayerScope);
    SoundWindow = 42;  // no such window
    EXPECT_THROW(DrawScope(0, PlayerScope), ProcessEnded);
    EXPECT_EQ(RecordedBoxes(), (std::vector<RecordedBox>{{"Error", "Could not draw to Window"}}));
}

}  // namespace
