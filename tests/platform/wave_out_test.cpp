// The wave-out device on a real sound server: queued buffers are played in order and reported as
// finished on the GUI thread, reset hands every queued buffer back, the volume scales each channel.
#include <chrono>
#include <cstdint>
#include <fstream>
#include <optional>
#include <vector>

#include <QCoreApplication>
#include <QThread>

#include "platform/core/messages.h"
#include "platform/media/wave_out.h"
#include "platform/media/wave_out_testing.h"
#include "platform/ui/windows.h"
#include "sound_recorder.h"
#include "sound_server.h"
#include "test_support.h"

namespace {

using namespace torvtest;
using platform::WaveHeader;
using Clock = std::chrono::steady_clock;

constexpr platform::WaveFormatEx Stereo16{platform::WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
constexpr int Window = 3;
// When a stream starts again after running dry, the server moves its start earlier, and the sink's
// monitor misses the first few milliseconds of it. Tests that compare recorded sound frame by frame
// queue a silent lead-in first, which takes that loss.
constexpr int RecordedLossAtStart = 8820;

struct Completion {
    const WaveHeader* header;
    bool onGuiThread;
    Clock::time_point when;
    int toFollow;            // completions of the same batch still to come
    std::size_t framesHeard;  // by g_recorder when the completion arrived
    std::chrono::nanoseconds waited;  // the GUI thread's time runnable but kept off the CPU so far
};
std::vector<Completion> g_completions;
const SoundRecorder* g_recorder = nullptr;

// The calling thread's time spent ready to run while other work had the CPU, since it started.
std::chrono::nanoseconds TimeKeptWaiting() {
    std::ifstream schedstat("/proc/thread-self/schedstat");
    long long running = 0;
    long long waiting = 0;
    schedstat >> running >> waiting;
    return std::chrono::nanoseconds(waiting);
}

std::intptr_t RecordCompletion(int window, unsigned message, std::uintptr_t, std::intptr_t lParam) {
    if (message != platform::MM_WOM_DONE || window != Window) return platform::NotHandled;
    g_completions.push_back({reinterpret_cast<const WaveHeader*>(lParam),
                             QThread::currentThread() == QCoreApplication::instance()->thread(), Clock::now(),
                             platform::WaveOutCompletionsToFollow(), g_recorder ? g_recorder->FramesRecorded() : 0,
                             TimeKeptWaiting()});
    return 0;
}

// A buffer of `frames` frames holding one constant left and right sample.
struct Buffer {
    std::vector<std::int16_t> samples;
    WaveHeader header;
    Buffer(int frames, std::int16_t left, std::int16_t right) : samples(static_cast<std::size_t>(frames) * 2) {
        for (int i = 0; i < frames; ++i) {
            samples[2 * i] = left;
            samples[2 * i + 1] = right;
        }
        header.lpData = reinterpret_cast<char*>(samples.data());
        header.dwBufferLength = static_cast<std::uint32_t>(frames * 4);
    }
};

// When block `b` had been recorded at the latest. A recorder held up by a busy machine reads the
// blocks that piled up at once, all stamped late; a block it read on time later on bounds them all,
// each block being 10 ms of sound.
Clock::time_point RecordedBy(const std::vector<Clock::time_point>& times, std::size_t b) {
    Clock::time_point bound = times[b];
    for (std::size_t later = b + 1; later < times.size(); ++later)
        bound = std::min(bound, times[later] - std::chrono::milliseconds(10) * static_cast<int>(later - b));
    return bound;
}

class WaveOutTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string failure;
        ASSERT_FALSE(PrivateSoundServer(&failure).empty()) << failure;
        ASSERT_TRUE(UsePrivateSoundServer());
        platform::OpenWindow(Window, 0, 0, 100, 100, "device", platform::WindowHidden);
        platform::SetWindowCallback(RecordCompletion);
        ASSERT_TRUE(platform::WaveOutOpen(Window, Stereo16));
        platform::WaveOutSetVolume(0xFFFF'FFFFu);
        g_completions.clear();
    }
    void TearDown() override {
        platform::WaveOutReset();
        PumpFor(50);
        g_recorder = nullptr;
        platform::SetWindowCallback(nullptr);
        platform::CloseWindow(Window);
    }
    void Queue(std::vector<Buffer>& buffers) {
        for (Buffer& buffer : buffers) {
            ASSERT_TRUE(platform::WaveOutPrepareHeader(&buffer.header));
            ASSERT_TRUE(platform::WaveOutWrite(&buffer.header));
        }
    }
};

TEST_F(WaveOutTest, PlaysQueuedBuffersInOrderAndReportsEachOnTheGuiThread) {
    SoundRecorder recorder(PrivateSoundServer(), NullSinkMonitor);
    ASSERT_TRUE(recorder.Recording()) << recorder.failure;
    // Different lengths and levels, so both the order of the reports and of the sound show.
    std::vector<Buffer> buffers;
    buffers.emplace_back(RecordedLossAtStart, 0, 0);  // silent lead-in: see RecordedLossAtStart
    buffers.emplace_back(8820, 1000, -1000);
    buffers.emplace_back(2205, 2000, -2000);
    buffers.emplace_back(13230, 3000, -3000);
    Queue(buffers);
    EXPECT_EQ(platform::WaveOutQueue().size(), 4u);

    ASSERT_TRUE(PumpUntil([] { return g_completions.size() == 4; }, 10000));
    PumpFor(300);  // the recorder hears the last blocks a little after they were played

    for (std::size_t i = 0; i < buffers.size(); ++i) {
        EXPECT_EQ(g_completions[i].header, &buffers[i].header) << "completion " << i;
        EXPECT_TRUE(g_completions[i].onGuiThread);
        EXPECT_TRUE(buffers[i].header.dwFlags & platform::WHDR_DONE);
        EXPECT_FALSE(buffers[i].header.dwFlags & platform::WHDR_INQUEUE);
    }
    EXPECT_TRUE(platform::WaveOutQueue().empty());

    // The recording holds the three levels back to back, each for its buffer's length.
    const std::vector<std::int16_t> sound = recorder.Samples();
    std::vector<std::pair<std::int16_t, int>> runs;  // level, frames
    for (std::size_t i = 0; i + 1 < sound.size(); i += 2) {
        if (sound[i] == 0) continue;
        EXPECT_EQ(sound[i + 1], -sound[i]) << "frame " << i / 2;
        if (runs.empty() || runs.back().first != sound[i]) runs.push_back({sound[i], 0});
        ++runs.back().second;
    }
    const std::vector<std::pair<std::int16_t, int>> expected = {{1000, 8820}, {2000, 2205}, {3000, 13230}};
    EXPECT_EQ(runs, expected);
}

TEST_F(WaveOutTest, PlaysEveryFrameOnceInOrderWhereverTheServerTakesThePartsOfTheBuffers) {
    // Each frame holds its own number, over buffers longer and shorter than what the server takes
    // at a time: the server is handed parts of several buffers at once and the rest of one later,
    // and the recording must hold every frame once, in order, with nothing between.
    SoundRecorder recorder(PrivateSoundServer(), NullSinkMonitor);
    ASSERT_TRUE(recorder.Recording()) << recorder.failure;
    std::vector<Buffer> buffers;
    buffers.emplace_back(RecordedLossAtStart, 0, 0);  // silent lead-in: see RecordedLossAtStart
    std::int16_t number = 0;
    for (const int frames : {22050, 3001, 1, 9999, 4410, 2}) {
        Buffer& buffer = buffers.emplace_back(frames, 0, 0);
        for (int i = 0; i < frames; ++i) {
            number = static_cast<std::int16_t>(number % 30000 + 1);
            buffer.samples[2 * i] = number;
            buffer.samples[2 * i + 1] = static_cast<std::int16_t>(-number);
        }
    }
    Queue(buffers);
    ASSERT_TRUE(PumpUntil([&] { return g_completions.size() == buffers.size(); }, 10000));
    PumpFor(300);

    std::vector<std::int16_t> expected;
    for (std::size_t b = 1; b < buffers.size(); ++b)
        for (std::size_t i = 0; i < buffers[b].samples.size(); i += 2) expected.push_back(buffers[b].samples[i]);
    const std::vector<std::int16_t> sound = recorder.Samples();
    std::vector<std::int16_t> heard;
    std::size_t first = 0;
    while (first + 1 < sound.size() && sound[first] == 0) first += 2;
    for (std::size_t i = first; i + 1 < sound.size() && heard.size() < expected.size(); i += 2) {
        heard.push_back(sound[i]);
        ASSERT_EQ(sound[i + 1], -sound[i]) << "frame " << heard.size() - 1;
    }
    ASSERT_EQ(heard.size(), expected.size());
    for (std::size_t f = 0; f < expected.size(); ++f) ASSERT_EQ(heard[f], expected[f]) << "frame " << f;
}

TEST_F(WaveOutTest, ReportsEachBufferWhenItHasBeenPlayed) {
    // Twelve buffers of 100 ms at rising levels. The sound of buffer k has been played when the
    // first block of buffer k + 1 reaches the recorder; its report must not come much before that,
    // or the queue would not hold all the sound still to come, nor much after.
    SoundRecorder recorder(PrivateSoundServer(), NullSinkMonitor);
    ASSERT_TRUE(recorder.Recording()) << recorder.failure;
    std::vector<Buffer> buffers;
    buffers.emplace_back(RecordedLossAtStart, 0, 0);  // silent lead-in: see RecordedLossAtStart
    for (int k = 1; k <= 12; ++k) buffers.emplace_back(4410, static_cast<std::int16_t>(100 * k), 0);
    buffers.emplace_back(4410, 5000, 0);  // marks the end of the last level
    Queue(buffers);
    ASSERT_TRUE(PumpUntil([&] { return g_completions.size() == buffers.size(); }, 15000));
    PumpFor(300);

    const std::vector<std::int16_t> sound = recorder.Samples();
    const std::vector<Clock::time_point> times = recorder.BlockTimes();
    const auto firstBlockAt = [&](std::int16_t level) -> std::optional<Clock::time_point> {
        for (std::size_t b = 0; b < times.size(); ++b)
            for (std::size_t f = b * SoundRecorder::FramesPerBlock; f < (b + 1) * SoundRecorder::FramesPerBlock; ++f)
                if (2 * f < sound.size() && sound[2 * f] == level) return times[b];
        return std::nullopt;
    };
    for (std::size_t k = 1; k + 1 < buffers.size(); ++k) {
        const std::optional<Clock::time_point> nextHeard = firstBlockAt(buffers[k + 1].samples[0]);
        ASSERT_TRUE(nextHeard) << "buffer " << k + 1 << " was not recorded";
        const auto early = std::chrono::duration_cast<std::chrono::milliseconds>(*nextHeard - g_completions[k].when);
        EXPECT_LE(early.count(), 20) << "buffer " << k << " was reported before it was played";
        EXPECT_GE(early.count(), -150) << "buffer " << k << " was reported long after it was played";
    }
}

TEST_F(WaveOutTest, ReportsBuffersInBatchesInQueueOrderEachAfterItsSoundAndWithin80Milliseconds) {
    // The player's buffers of 40 ms and the browser's of 20 ms, at rising levels. A buffer's report
    // may wait for the later buffers that end soon after it, so that they are reported together,
    // but not for longer than 80 ms: by then the sound of the buffer 80 ms on has begun.
    for (const int frames : {1764, 882}) {
        SCOPED_TRACE(frames);
        g_completions.clear();
        SoundRecorder recorder(PrivateSoundServer(), NullSinkMonitor);
        ASSERT_TRUE(recorder.Recording()) << recorder.failure;
        g_recorder = &recorder;
        std::vector<Buffer> buffers;
        buffers.emplace_back(RecordedLossAtStart, 0, 0);  // silent lead-in: see RecordedLossAtStart
        for (int k = 1; k <= 40; ++k) buffers.emplace_back(frames, static_cast<std::int16_t>(100 * k), 0);
        Queue(buffers);
        ASSERT_TRUE(PumpUntil([&] { return g_completions.size() == buffers.size(); }, 15000));
        PumpFor(300);
        g_recorder = nullptr;

        const std::vector<std::int16_t> sound = recorder.Samples();
        const std::vector<Clock::time_point> times = recorder.BlockTimes();
        const auto firstFrameOf = [&](std::int16_t level) -> std::optional<std::size_t> {
            for (std::size_t f = 0; 2 * f < sound.size(); ++f)
                if (sound[2 * f] == level) return f;
            return std::nullopt;
        };
        const std::size_t reach = 80 * 44100 / 1000 / static_cast<std::size_t>(frames) + 1;
        int batches = 0;
        int heldUp = 0;  // completions whose lateness the machine's load may explain
        for (std::size_t k = 0; k < buffers.size(); ++k) {
            const Completion& completion = g_completions[k];
            EXPECT_EQ(completion.header, &buffers[k].header) << "completion " << k;
            if (completion.toFollow == 0) ++batches;
            if (k + 1 < buffers.size() && completion.toFollow > 0) {
                EXPECT_EQ(g_completions[k + 1].toFollow, completion.toFollow - 1) << "completion " << k;
            }
            if (k == 0 || k + 1 >= buffers.size()) continue;
            // Not before its sound was played: the next buffer's sound reached the monitor by then.
            const std::optional<std::size_t> next = firstFrameOf(buffers[k + 1].samples[0]);
            ASSERT_TRUE(next) << "buffer " << k + 1 << " was not recorded";
            const auto early = std::chrono::duration_cast<std::chrono::milliseconds>(
                RecordedBy(times, *next / SoundRecorder::FramesPerBlock) - completion.when);
            EXPECT_LE(early.count(), 20) << "buffer " << k << " was reported before it was played";
            // Within 80 ms: the monitor had not yet heard the buffer that begins 80 ms after this
            // one ends. Unless the machine kept this thread from running for a while since the
            // batch before: then the report is late through no fault of the device's.
            if (k + reach >= buffers.size()) continue;
            std::size_t batchBefore = k - 1;
            while (batchBefore > 0 && g_completions[batchBefore].toFollow > 0) --batchBefore;
            if (completion.waited - g_completions[batchBefore].waited > std::chrono::milliseconds(10)) {
                ++heldUp;
                continue;
            }
            const std::optional<std::size_t> later = firstFrameOf(buffers[k + reach].samples[0]);
            ASSERT_TRUE(later) << "buffer " << k + reach << " was not recorded";
            EXPECT_LE(completion.framesHeard, *later) << "buffer " << k << " was reported more than 80 ms late";
        }
        EXPECT_EQ(g_completions.back().toFollow, 0);
        EXPECT_LT(heldUp, static_cast<int>(buffers.size()) - static_cast<int>(reach) - 2)
            << "the machine kept the thread waiting at every report: lateness was not checked";
        // Reported together: far fewer turns of the GUI thread than buffers.
        EXPECT_LE(4 * batches, 3 * static_cast<int>(buffers.size())) << batches << " batches";
    }
}

TEST_F(WaveOutTest, RefusesBuffersItCannotTake) {
    Buffer unprepared(441, 0, 0);
    EXPECT_FALSE(platform::WaveOutWrite(&unprepared.header));

    Buffer noData(441, 0, 0);
    noData.header.lpData = nullptr;
    EXPECT_FALSE(platform::WaveOutPrepareHeader(&noData.header));

    Buffer partFrame(441, 0, 0);
    partFrame.header.dwBufferLength = 1762;  // not whole 4-byte frames
    EXPECT_FALSE(platform::WaveOutPrepareHeader(&partFrame.header));

    Buffer twice(44100, 0, 0);
    ASSERT_TRUE(platform::WaveOutPrepareHeader(&twice.header));
    EXPECT_TRUE(platform::WaveOutWrite(&twice.header));
    EXPECT_FALSE(platform::WaveOutWrite(&twice.header)) << "a buffer still queued is refused";
    EXPECT_EQ(platform::WaveOutQueue(), std::vector<const WaveHeader*>{&twice.header});
    platform::WaveOutReset();  // hand the buffer back before it goes out of scope
}

TEST_F(WaveOutTest, ResetHandsBackEveryQueuedBufferInOrderAndPlaysOnAfterwards) {
    std::vector<Buffer> buffers;
    for (int i = 0; i < 5; ++i) buffers.emplace_back(44100, 100, 100);  // 5 s in all
    Queue(buffers);
    platform::WaveOutReset();
    EXPECT_TRUE(platform::WaveOutQueue().empty());
    ASSERT_TRUE(PumpUntil([] { return g_completions.size() == 5; }, 2000)) << "reported " << g_completions.size();
    for (std::size_t i = 0; i < buffers.size(); ++i) {
        EXPECT_EQ(g_completions[i].header, &buffers[i].header);
        EXPECT_EQ(buffers[i].header.dwFlags & (platform::WHDR_DONE | platform::WHDR_INQUEUE), platform::WHDR_DONE);
    }

    // A buffer handed back may be queued again and is played.
    g_completions.clear();
    ASSERT_TRUE(platform::WaveOutWrite(&buffers[0].header));
    ASSERT_TRUE(PumpUntil([] { return g_completions.size() == 1; }, 5000));
    EXPECT_EQ(g_completions[0].header, &buffers[0].header);
}

// A reset while the server holds part of a long buffer: a buffer queued at once is heard whole,
// from its first frame, after what the server held of the old one.
TEST_F(WaveOutTest, ABufferQueuedRightAfterAResetIsHeardFromItsFirstFrame) {
    SoundRecorder recorder(PrivateSoundServer(), NullSinkMonitor);
    ASSERT_TRUE(recorder.Recording()) << recorder.failure;
    constexpr std::int16_t OldLevel = -5000;
    std::vector<Buffer> old;
    old.emplace_back(RecordedLossAtStart, 0, 0);  // silent lead-in: see RecordedLossAtStart
    old.emplace_back(5 * 44100, OldLevel, 5000);  // far longer than the server takes at a time
    Queue(old);
    const auto recordedLeft = [&](std::int16_t level) {
        const std::vector<std::int16_t> sound = recorder.Samples();
        for (std::size_t i = 0; i < sound.size(); i += 2)
            if (sound[i] == level) return true;
        return false;
    };
    ASSERT_TRUE(PumpUntil([&] { return recordedLeft(OldLevel); }, 10000)) << "the old buffer was never heard";
    platform::WaveOutReset();

    // Each frame holds its number, 1 to 30,000, on the left and its negative on the right.
    constexpr int Frames = 30000;
    Buffer next(Frames, 0, 0);
    for (int i = 0; i < Frames; ++i) {
        next.samples[2 * i] = static_cast<std::int16_t>(i + 1);
        next.samples[2 * i + 1] = static_cast<std::int16_t>(-(i + 1));
    }
    ASSERT_TRUE(platform::WaveOutPrepareHeader(&next.header));
    ASSERT_TRUE(platform::WaveOutWrite(&next.header));
    ASSERT_TRUE(PumpUntil([&] { return recordedLeft(Frames); }, 10000)) << "the new buffer's end was never heard";

    const std::vector<std::int16_t> sound = recorder.Samples();
    std::size_t first = 0;
    while (first < sound.size() && sound[first] <= 0) first += 2;  // silence, then the old buffer
    ASSERT_LT(first, sound.size());
    EXPECT_EQ(sound[first], 1) << "the new buffer was heard from frame " << sound[first] - 1;
    // Then every frame once, in order, to the last.
    int number = sound[first];
    for (std::size_t i = first; i + 1 < sound.size() && number <= Frames; i += 2, ++number) {
        ASSERT_EQ(sound[i], number) << "left, recorded frame " << i / 2;
        ASSERT_EQ(sound[i + 1], -number) << "right, recorded frame " << i / 2;
    }
    EXPECT_GT(number, Frames) << "the recording ends before the new buffer's last frame";
}

TEST_F(WaveOutTest, VolumeScalesEachChannelOfWhatIsPlayed) {
    SoundRecorder recorder(PrivateSoundServer(), NullSinkMonitor);
    ASSERT_TRUE(recorder.Recording()) << recorder.failure;
    platform::WaveOutSetVolume(16384u | (65535u << 16));  // left a quarter, right full
    std::uint32_t volume = 0;
    ASSERT_TRUE(platform::WaveOutGetVolume(&volume));
    EXPECT_EQ(volume, 16384u | (65535u << 16));

    std::vector<Buffer> buffers;
    buffers.emplace_back(RecordedLossAtStart, 0, 0);  // silent lead-in: see RecordedLossAtStart
    buffers.emplace_back(8820, 20000, 20000);
    Queue(buffers);
    ASSERT_TRUE(PumpUntil([] { return g_completions.size() == 2; }, 10000));
    PumpFor(300);

    const std::vector<std::int16_t> sound = recorder.Samples();
    int frames = 0;
    for (std::size_t i = 0; i + 1 < sound.size(); i += 2) {
        if (sound[i] == 0 && sound[i + 1] == 0) continue;
        ++frames;
        EXPECT_NEAR(sound[i], 20000 * 16384 / 65535, 1) << "left, frame " << i / 2;
        EXPECT_EQ(sound[i + 1], 20000) << "right, frame " << i / 2;
        if (HasFailure()) break;
    }
    EXPECT_EQ(frames, 8820);
}

}  // namespace
