// Records what a sound server's null sink plays, from its monitor source, as 16-bit stereo at
// 44,100 Hz, on a thread of its own. Every block keeps the time it arrived, so a test can tell when
// the sound stopped or started relative to something it did.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace torvtest {

class SoundRecorder {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int FramesPerBlock = 441;  // 10 ms

    // Starts recording `source` of the server at `address`; `failure` is set when it cannot.
    SoundRecorder(const std::string& address, const std::string& source);
    ~SoundRecorder();
    SoundRecorder(const SoundRecorder&) = delete;
    SoundRecorder& operator=(const SoundRecorder&) = delete;

    bool Recording() const { return failure.empty(); }
    std::string failure;

    // Copies of what was recorded so far: interleaved left/right samples, and the arrival time of
    // each block of FramesPerBlock frames.
    std::vector<std::int16_t> Samples() const;
    std::vector<Clock::time_point> BlockTimes() const;
    // Frames recorded so far, without copying them.
    std::size_t FramesRecorded() const;

private:
    void Run();

    void* stream_ = nullptr;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::int16_t> samples_;
    std::vector<Clock::time_point> times_;
    std::thread thread_;
};

// The largest absolute sample in frames [first, first + count) of interleaved stereo.
int PeakLevel(const std::vector<std::int16_t>& samples, std::size_t firstFrame, std::size_t frameCount);

}  // namespace torvtest
