/*
 * Reads fixed-size blocks from a PulseAudio stream on a background thread and appends them, with
 * their arrival times, to buffers that other threads copy out under a mutex. The constructor opens
 * the stream before starting the thread, and the destructor stops the thread before freeing the
 * stream.
 */
#include "sound_recorder.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <cstdlib>

namespace torvtest {

SoundRecorder::SoundRecorder(const std::string& address, const std::string& source) {
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_S16LE;
    spec.rate = 44100;
    spec.channels = 2;
    // Small fragments: a block arrives about as soon as it was played.
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    // In bytes: 441 frames of two 2-byte samples make 1764, the size of one read in Run.
    attributes.fragsize = FramesPerBlock * 4;
    int error = 0;
    pa_simple* stream = pa_simple_new(address.c_str(), "torv-test-recorder", PA_STREAM_RECORD, source.c_str(),
                                      "monitor", &spec, nullptr, &attributes, &error);
    if (!stream) {
        failure = std::string("cannot record ") + source + ": " + pa_strerror(error);
        return;
    }
    stream_ = stream;
    thread_ = std::thread([this] { Run(); });
}

SoundRecorder::~SoundRecorder() {
    stop_ = true;
    // The flag is checked only between reads, so this waits for the read in progress. Freeing the
    // stream before the join would pull it away from under Run. After a failed start there is
    // neither thread nor stream, and both steps are skipped.
    if (thread_.joinable()) thread_.join();
    if (stream_) pa_simple_free(static_cast<pa_simple*>(stream_));
}

void SoundRecorder::Run() {
    std::vector<std::int16_t> block(FramesPerBlock * 2);
    while (!stop_) {
        int error = 0;
        if (pa_simple_read(static_cast<pa_simple*>(stream_), block.data(), block.size() * 2, &error) < 0) break;
        // Taken before the lock, so a reader copying the samples cannot delay the time stamp.
        const auto now = Clock::now();
        // Both buffers grow under one lock: entry i of times_ belongs to the 882 samples starting
        // at i * 882.
        std::lock_guard lock(mutex_);
        samples_.insert(samples_.end(), block.begin(), block.end());
        times_.push_back(now);
    }
}

std::vector<std::int16_t> SoundRecorder::Samples() const {
    std::lock_guard lock(mutex_);
    return samples_;
}

std::vector<SoundRecorder::Clock::time_point> SoundRecorder::BlockTimes() const {
    std::lock_guard lock(mutex_);
    return times_;
}

std::size_t SoundRecorder::FramesRecorded() const {
    std::lock_guard lock(mutex_);
    return samples_.size() / 2;
}

int PeakLevel(const std::vector<std::int16_t>& samples, std::size_t firstFrame, std::size_t frameCount) {
    int peak = 0;
    const std::size_t end = std::min(samples.size(), (firstFrame + frameCount) * 2);
    // Widened to int first, so that -32768 gives 32768. A range starting past the end gives 0.
    for (std::size_t i = firstFrame * 2; i < end; ++i) peak = std::max(peak, std::abs(int{samples[i]}));
    return peak;
}

}  // namespace torvtest
