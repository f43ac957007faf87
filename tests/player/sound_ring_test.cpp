// The buffer ring with the real module engine and the real wave-out device: buffer sizes, priming,
// refilling in order, pausing, the fatal cases and the volume mapping.
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include <QCoreApplication>
#include <QImage>

#include "modplay/device_volume.h"
#include "modplay/module_library.h"
#include "modplay/sound_ring.h"
#include "platform/core/messages.h"
#include "platform/media/wave_out.h"
#include "platform/media/wave_out_testing.h"
#include "platform/ui/windows.h"
#include "platform/ui/windows_testing.h"
#include "player_test_support.h"
#include "sound_server.h"
#include "test_support.h"

namespace {

using namespace torvtest;
using platform::WaveHeader;

constexpr std::size_t PlayerFrames = 1764;  // 40 ms

// Block numbers of the module's sound, as the ring decodes them: block n is frames
// [n x 1764, (n + 1) x 1764) of the module.
struct RingLog {
    int nextBlock = 0;
    int blockIn[SoundRingSize] = {};
    std::vector<int> refilledBuffers;  // in the order of the completions that refilled
    int ignoredCompletions = 0;
};
RingLog g_log;

std::intptr_t RingCallback(int, unsigned message, std::uintptr_t, std::intptr_t lParam) {
    if (message != platform::MM_WOM_DONE) return platform::NotHandled;
    const auto* header = reinterpret_cast<const WaveHeader*>(lParam);
    const auto address = static_cast<std::uintptr_t>(lParam);
    const auto ring = reinterpret_cast<std::uintptr_t>(SoundRing.data());
    const bool inRing = address >= ring && address < ring + sizeof SoundRing;
    if (SoundPaused) {
        ++g_log.ignoredCompletions;
    } else if (inRing) {
        const int index = static_cast<int>(header - SoundRing.data());
        g_log.refilledBuffers.push_back(index);
        g_log.blockIn[index] = g_log.nextBlock++;
    }
    RefillSoundBuffer(header, PlayerScope);
    return 0;
}

std::vector<std::int16_t> BufferSamples(int index) {
    const auto* samples = reinterpret_cast<const std::int16_t*>(SoundRing[index].lpData);
    return {samples, samples + BufferLength / 2};
}

std::span<const char> Samples(int index) { return {SoundRing[index].lpData, BufferLength}; }

class SoundRingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { modulePath_ = WriteMelodyModule("ring.mod", "Ring Tune"); }

    void SetUp() override {
        ASSERT_TRUE(UsePrivateSoundServer());
        ClearRecordedBoxes();
        FillWaveFormat();
        platform::OpenWindow(0, 0, 0, 197, 78, "ring", 0);
        platform::SetWindowCallback(RingCallback);
        OpenWaveDevice(0);
        SoundPaused = 0;
        ASSERT_TRUE(StartEngine(modulePath_));
        AllocateSoundRing(0.04f);
        g_log = RingLog{};
    }

    void TearDown() override {
        SoundPaused = 1;
        platform::WaveOutReset();
        PumpFor(20);
        platform::SetWindowCallback(nullptr);
    }

    void Prime() {
        PrimeSoundRing(PlayerScope);
        for (int i = 0; i < SoundRingSize; ++i) g_log.blockIn[i] = i;
        g_log.nextBlock = SoundRingSize;
    }

    // The engine's own decoding of the module's first `blocks` blocks, from a fresh load.
    std::vector<std::int16_t> ReferenceBlocks(int blocks) {
        const std::string ringModule = modulePath_;
        // A second engine would share the first's state; decode through the same one, then reload.
        std::vector<std::int16_t> reference;
        if (StartEngine(ringModule)) reference = EngineDecode(PlayerFrames * static_cast<std::size_t>(blocks));
        return reference;
    }

    static std::vector<std::int16_t> Block(const std::vector<std::int16_t>& reference, int block) {
        const auto first = reference.begin() + static_cast<std::ptrdiff_t>(block * PlayerFrames * 2);
        return {first, first + static_cast<std::ptrdiff_t>(PlayerFrames * 2)};
    }

    static inline std::string modulePath_;
};

TEST_F(SoundRingTest, BufferLengthIsRoundedToWholeFrames) {
    // The single-precision durations lie just below 0.04 and 0.02: truncating would cut a byte.
    for (const auto& [duration, length] : {std::tuple{0.04f, 7056u}, std::tuple{0.02f, 3528u}}) {
        AllocateSoundRing(duration);
        EXPECT_EQ(BufferLength, length) << duration;
        for (int i = 0; i < SoundRingSize; ++i) {
            const WaveHeader& header = SoundRing[i];
            ASSERT_NE(header.lpData, nullptr);
            EXPECT_EQ(header.dwBufferLength, length);
            EXPECT_TRUE(header.dwFlags & platform::WHDR_PREPARED);
            EXPECT_EQ(BufferSamples(i), std::vector<std::int16_t>(length / 2, 0)) << "buffer " << i << " not zeroed";
        }
    }
}

TEST_F(SoundRingTest, PrimingDecodesConsecutiveBlocksAndQueuesThemInIndexOrder) {
    Prime();
    std::vector<const WaveHeader*> inOrder;
    for (const WaveHeader& header : SoundRing) inOrder.push_back(&header);
    EXPECT_EQ(platform::WaveOutQueue(), inOrder);

    std::vector<std::vector<std::int16_t>> primed;
    for (int i = 0; i < SoundRingSize; ++i) primed.push_back(BufferSamples(i));
    const std::vector<std::int16_t> reference = ReferenceBlocks(SoundRingSize);
    ASSERT_FALSE(reference.empty());
    for (int i = 0; i < SoundRingSize; ++i)
        EXPECT_LE(MaxDifference(primed[i], Block(reference, i)), DitherSpread) << "buffer " << i;

    // Each refill drew the scope: its box is on the window.
    const QImage* surface = platform::WindowSurfacePixels(0);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->pixel(PlayerScope.left + PlayerScope.boxWidth - 1, PlayerScope.top), 0xFF000000u);
}

TEST_F(SoundRingTest, CompletionsRefillTheBuffersInTheirOrderWithTheModulesNextBlocks) {
    Prime();
    std::vector<std::vector<std::int16_t>> blocks(80);
    for (int i = 0; i < SoundRingSize; ++i) blocks[i] = BufferSamples(i);
    // Keep each refill's sound as it is made, before the buffer is reused.
    std::size_t seen = 0;
    ASSERT_TRUE(PumpUntil(
        [&] {
            for (; seen < g_log.refilledBuffers.size(); ++seen) {
                const int index = g_log.refilledBuffers[seen];
                if (g_log.blockIn[index] < static_cast<int>(blocks.size()))
                    blocks[g_log.blockIn[index]] = BufferSamples(index);
            }
            return g_log.refilledBuffers.size() >= 40;
        },
        10000));
    for (int k = 0; k < 40; ++k) EXPECT_EQ(g_log.refilledBuffers[k], k % SoundRingSize) << "completion " << k;

    const std::vector<std::int16_t> reference = ReferenceBlocks(SoundRingSize + 40);
    ASSERT_FALSE(reference.empty());
    for (int block = 0; block < SoundRingSize + 40; ++block)
        EXPECT_LE(MaxDifference(blocks[block], Block(reference, block)), DitherSpread) << "block " << block;
}

// What one completion did to the scope.
struct ScopeStep {
    int toFollow;        // completions of its batch still to come
    bool drewNothing;    // the scope's box and last point are as before
    bool showsTwoOn;     // the box shows the buffer two places after the refilled one
};
std::vector<ScopeStep> g_scopeSteps;

QImage ScopeBox() {
    return platform::WindowSurfacePixels(0)->copy(PlayerScope.left, PlayerScope.top, PlayerScope.boxWidth,
                                                  PlayerScope.boxHeight + 1);
}

std::intptr_t ScopeStepCallback(int, unsigned message, std::uintptr_t, std::intptr_t lParam) {
    if (message != platform::MM_WOM_DONE) return platform::NotHandled;
    const auto* header = reinterpret_cast<const WaveHeader*>(lParam);
    const QImage before = ScopeBox();
    const std::int16_t previousY = ScopePrevY;
    const int toFollow = platform::WaveOutCompletionsToFollow();
    RefillSoundBuffer(header, PlayerScope);
    const QImage after = ScopeBox();
    const bool drewNothing = after == before && ScopePrevY == previousY;
    // Drawing the buffer two on again from the same last point gives the same pixels, and only it.
    const std::int16_t drawnY = ScopePrevY;
    ScopePrevY = previousY;
    DrawScope(Samples((static_cast<int>(header - SoundRing.data()) + 2) % SoundRingSize), 0, PlayerScope);
    const bool showsTwoOn = ScopeBox() == after && ScopePrevY == drawnY;
    g_scopeSteps.push_back({toFollow, drewNothing, showsTwoOn});
    return 0;
}

TEST_F(SoundRingTest, ABatchOfCompletionsDrawsTheScopeOnceWithTheBufferTwoAfterItsNewest) {
    Prime();
    g_scopeSteps.clear();
    platform::SetWindowCallback(ScopeStepCallback);
    ASSERT_TRUE(PumpUntil([] { return g_scopeSteps.size() >= 30; }, 10000));
    int batched = 0;
    for (std::size_t k = 0; k < g_scopeSteps.size(); ++k) {
        const ScopeStep& step = g_scopeSteps[k];
        if (step.toFollow > 0) {
            ++batched;
            EXPECT_TRUE(step.drewNothing) << "completion " << k << " drew though " << step.toFollow << " follow";
        } else {
            EXPECT_FALSE(step.drewNothing) << "the last completion of a batch, " << k << ", drew nothing";
            EXPECT_TRUE(step.showsTwoOn) << "completion " << k << " drew another buffer";
        }
    }
    EXPECT_GT(batched, 0) << "every completion came alone";
}

TEST_F(SoundRingTest, ARefillDrawsTheBufferTwoPlacesOnRoundTheRing) {
    // The buffer two on holds a level the scope draws at y 8, the others one it draws at y 16.
    constexpr int Row = 8, OtherRow = 16;
    const int column = PlayerScope.left + 60;
    for (int index : {0, 17, 31, 32}) {
        SCOPED_TRACE("buffer " + std::to_string(index));
        for (int i = 0; i < SoundRingSize; ++i) {
            auto* samples = reinterpret_cast<std::int16_t*>(SoundRing[i].lpData);
            std::fill(samples, samples + BufferLength / 2, i == (index + 2) % SoundRingSize ? 10924 : -10924);
        }
        platform::ClearWindowSurface(0);
        ScopePrevY = 0;
        RefillSoundBuffer(&SoundRing[index], PlayerScope);
        const QImage* surface = platform::WindowSurfacePixels(0);
        EXPECT_EQ(surface->pixel(column, Row), 0xFFFFFFFFu);
        EXPECT_EQ(surface->pixel(column, OtherRow), 0xFF000000u);
        // Each refill finds the device empty; the reset's completions wait for the tear-down.
        platform::WaveOutReset();
    }
}

TEST_F(SoundRingTest, ACompletionWhilePausedNeitherDecodesQueuesNorDraws) {
    Prime();
    SoundPaused = 1;
    const auto queued = platform::WaveOutQueue();
    const auto sound = BufferSamples(5);
    const QImage surface = platform::WindowSurfacePixels(0)->copy();

    WaveHeader stray;  // not even looked up while paused
    for (const WaveHeader* header : {static_cast<const WaveHeader*>(&SoundRing[5]), static_cast<const WaveHeader*>(&stray)})
        platform::DispatchMessage(0, platform::MM_WOM_DONE, 1, reinterpret_cast<std::intptr_t>(header));

    EXPECT_EQ(platform::WaveOutQueue(), queued);
    EXPECT_EQ(BufferSamples(5), sound);
    EXPECT_TRUE(*platform::WindowSurfacePixels(0) == surface);
    EXPECT_TRUE(RecordedBoxes().empty());
    // The engine did not move on: its next block is the one after the primed ones.
    const std::vector<std::int16_t> next = EngineDecode(PlayerFrames);
    const std::vector<std::int16_t> reference = ReferenceBlocks(SoundRingSize + 1);
    EXPECT_LE(MaxDifference(next, Block(reference, SoundRingSize)), DitherSpread);
}

TEST_F(SoundRingTest, AResetsCompletionsHandledAfterTheRingIsPrimedAgainChangeNothing) {
    // Stop or Pause, then Play, in one batch of events: the reset posts a completion for every
    // buffer, and priming has queued them all again before those completions are handled.
    Prime();
    SoundPaused = 1;
    platform::WaveOutReset();
    SoundPaused = 0;
    PrimeSoundRing(PlayerScope);
    ASSERT_EQ(platform::WaveOutQueue().size(), static_cast<std::size_t>(SoundRingSize));
    const auto queued = platform::WaveOutQueue();
    std::vector<std::vector<std::int16_t>> sound;
    for (int i = 0; i < SoundRingSize; ++i) sound.push_back(BufferSamples(i));
    platform::ClearWindowSurface(0);

    // Only the posted completions: no time passes for the device to finish a buffer of its own.
    QCoreApplication::sendPostedEvents();

    EXPECT_EQ(platform::WaveOutQueue(), queued);
    for (int i = 0; i < SoundRingSize; ++i) EXPECT_TRUE(BufferSamples(i) == sound[i]) << "buffer " << i << " decoded into again";
    EXPECT_EQ(platform::WindowSurfacePixels(0)->pixel(PlayerScope.left + PlayerScope.boxWidth - 1, PlayerScope.top), 0u)
        << "the scope was drawn";
    EXPECT_TRUE(RecordedBoxes().empty());
    // The engine did not move on: its next block follows the two primings' 66.
    const std::vector<std::int16_t> next = EngineDecode(PlayerFrames);
    const std::vector<std::int16_t> reference = ReferenceBlocks(2 * SoundRingSize + 1);
    ASSERT_FALSE(reference.empty());
    EXPECT_LE(MaxDifference(next, Block(reference, 2 * SoundRingSize)), DitherSpread);
}

TEST_F(SoundRingTest, PlayAfterPauseKeepsTheSoundStillQueuedAndAppendsTheRestInOrder) {
    Prime();
    ASSERT_TRUE(PumpUntil([] { return g_log.refilledBuffers.size() >= 3; }, 10000));
    SoundPaused = 1;
    ASSERT_TRUE(PumpUntil([] { return g_log.ignoredCompletions >= 3; }, 10000));

    const auto stillQueued = platform::WaveOutQueue();
    ASSERT_GT(stillQueued.size(), 20u);
    std::vector<std::vector<std::int16_t>> queuedSound;
    for (const WaveHeader* header : stillQueued) queuedSound.push_back(BufferSamples(static_cast<int>(header - SoundRing.data())));

    SoundPaused = 0;
    PrimeSoundRing(PlayerScope);
    const auto queue = platform::WaveOutQueue();
    ASSERT_EQ(queue.size(), static_cast<std::size_t>(SoundRingSize));
    // The buffers queued before the pause come first, untouched; the idle ones follow in index order.
    for (std::size_t i = 0; i < stillQueued.size(); ++i) {
        EXPECT_EQ(queue[i], stillQueued[i]);
        EXPECT_EQ(BufferSamples(static_cast<int>(queue[i] - SoundRing.data())), queuedSound[i]) << "queued buffer " << i;
    }
    for (std::size_t i = stillQueued.size() + 1; i < queue.size(); ++i) EXPECT_LT(queue[i - 1], queue[i]);

    // So the queue plays the module's blocks one after another, without a gap or a repeat.
    int lastBlock = g_log.blockIn[queue[0] - SoundRing.data()];
    int block = g_log.nextBlock;
    for (std::size_t i = stillQueued.size(); i < queue.size(); ++i) g_log.blockIn[queue[i] - SoundRing.data()] = block++;
    const std::vector<std::int16_t> reference = ReferenceBlocks(block);
    ASSERT_FALSE(reference.empty());
    for (std::size_t i = 0; i < queue.size(); ++i) {
        const int index = static_cast<int>(queue[i] - SoundRing.data());
        EXPECT_EQ(g_log.blockIn[index], lastBlock + static_cast<int>(i)) << "position " << i;
        EXPECT_LE(MaxDifference(BufferSamples(index), Block(reference, g_log.blockIn[index])), DitherSpread)
            << "position " << i;
    }
}

TEST_F(SoundRingTest, ACompletionForAHeaderOutsideTheRingEndsWithItsAddress) {
    Prime();
    WaveHeader stray;
    const auto address = reinterpret_cast<std::uintptr_t>(&stray);
    EXPECT_THROW(platform::DispatchMessage(0, platform::MM_WOM_DONE, 1, static_cast<std::intptr_t>(address)),
                 ProcessEnded);
    EXPECT_EQ(RecordedBoxes(), (std::vector<RecordedBox>{{"Error", "Unknown soundbuffer handle: " + std::to_string(address)}}));
}

TEST_F(SoundRingTest, ADecodeFailureWhilePrimingEndsAtTheFirstBuffer) {
    ModuleLibrary::MusicFree(ModuleLibraryNumber);  // the engine has nothing to decode
    EXPECT_THROW(PrimeSoundRing(PlayerScope), ProcessEnded);
    EXPECT_EQ(RecordedBoxes(), (std::vector<RecordedBox>{{"Error", "Could not write to buffer: 0"}}));
    EXPECT_TRUE(platform::WaveOutQueue().empty());
}

TEST_F(SoundRingTest, ABufferTheDeviceRefusesEndsWithItsIndex) {
    // 10 microseconds round to 2 bytes, half a frame, which the device does not take.
    EXPECT_THROW(AllocateSoundRing(0.00001f), ProcessEnded);
    EXPECT_EQ(BufferLength, 2u);
    EXPECT_EQ(RecordedBoxes(), (std::vector<RecordedBox>{{"Error", "Could not prepare handle for buffer: 0"}}));
}

TEST_F(SoundRingTest, VolumePositionsSetBothChannels) {
    for (const auto& [position, level] : {std::pair{1, 7u}, {2, 15u}, {4096, 32767u}, {8192, 65535u}}) {
        SetDeviceVolume(position);
        std::uint32_t volume = 0;
        ASSERT_TRUE(platform::WaveOutGetVolume(&volume));
        EXPECT_EQ(volume, level | (level << 16)) << "position " << position;
        EXPECT_EQ(ReadDeviceVolume(), position - 1) << "written and read back";
    }
}

TEST_F(SoundRingTest, TheDeviceVolumeReadsAsTheLeftLevelOverEight) {
    for (const auto& [volume, position] : {std::pair{0x0000FFFFu, 8191}, {0xFFFF0007u, 0}, {0x00000008u, 1},
                                           {0xFFFF0000u, 0}, {0x12344000u, 2048}}) {
        platform::WaveOutSetVolume(volume);
        EXPECT_EQ(ReadDeviceVolume(), position) << std::hex << volume;
    }
    platform::WaveOutSetVolume(0xFFFFFFFFu);
}

}  // namespace
