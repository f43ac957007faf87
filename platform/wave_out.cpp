#include "wave_out.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>

#include <pulse/pulseaudio.h>

#include <QCoreApplication>

#include "internal.h"
#include "messages.h"

namespace platform {
namespace {

// What the sound server holds ahead of what is heard. It is part of the queue: a buffer counts as
// finished only once the server has played it, so this only decides how long the program may be
// held up before the sound breaks.
constexpr int ServerBufferMilliseconds = 200;
// The soonest a completion check follows the one before, whatever the stream's clock says.
constexpr pa_usec_t ShortestCheckWait = 2 * PA_USEC_PER_MSEC;

constexpr std::uint32_t FullVolume = 0xffff'ffffu;

// The sound server's own thread (its threaded main loop) feeds the stream when the server asks for
// data and reports played buffers when a timer says the next one has been heard. The GUI thread
// queues and drops buffers under the loop's lock, and feeds the stream itself when the server has
// room, so most buffers need no other thread at all.
struct Sent {
    WaveHeader* header;
    std::uint64_t endByte;  // where the buffer ends in the stream
};

struct Device {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    // Everything below is guarded by the loop's lock.
    pa_stream* stream = nullptr;
    pa_time_event* completionCheck = nullptr;
    pa_sample_spec spec{};
    int window = -1;
    std::deque<WaveHeader*> queue;   // not yet written whole to the server
    std::deque<Sent> sent;           // written whole, not yet played
    // Played, their reports on the way to the GUI thread: still queued until a report arrives, so
    // that the queue empties only once the GUI thread has heard of every buffer in it.
    std::deque<WaveHeader*> reported;
    std::uint32_t frontOffset = 0;   // bytes of the first queued buffer already written
    std::uint64_t bytesWritten = 0;  // since the stream started
    // After the stream has run dry its clock runs on until the server next says where the stream
    // stands; until then what was played is what had been written when it ran dry.
    bool clockTrusted = false;
    bool timingAsked = false;
    std::uint64_t playedWhenDry = 0;
};

Device g_device;
std::atomic<std::uint32_t> g_volume{FullVolume};

class LoopLock {
public:
    LoopLock() { pa_threaded_mainloop_lock(g_device.loop); }
    ~LoopLock() { pa_threaded_mainloop_unlock(g_device.loop); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;
};

bool AcceptedFormat(const WaveFormatEx& format) {
    return format.wFormatTag == WAVE_FORMAT_PCM && (format.nChannels == 1 || format.nChannels == 2) &&
           format.wBitsPerSample == 16 && format.nSamplesPerSec > 0 && format.nSamplesPerSec <= PA_RATE_MAX &&
           format.nBlockAlign == format.nChannels * 2;
}

int BlockAlign() { return g_device.stream ? static_cast<int>(pa_frame_size(&g_device.spec)) : 1; }

void WakeWaiter(pa_context*, void*) { pa_threaded_mainloop_signal(g_device.loop, 0); }
void WakeStreamWaiter(pa_stream*, void*) { pa_threaded_mainloop_signal(g_device.loop, 0); }

// Connects to the sound server once; true while the connection stands. Without the lock.
bool Connect() {
    if (!g_device.loop) {
        g_device.loop = pa_threaded_mainloop_new();
        if (!g_device.loop) return false;
        pa_threaded_mainloop_set_name(g_device.loop, "sound");
        if (pa_threaded_mainloop_start(g_device.loop) < 0) {
            pa_threaded_mainloop_free(g_device.loop);
            g_device.loop = nullptr;
            return false;
        }
    }
    LoopLock lock;
    if (g_device.context && pa_context_get_state(g_device.context) == PA_CONTEXT_READY) return true;
    if (g_device.context) {  // a connection that failed or was lost: start afresh
        pa_context_disconnect(g_device.context);
        pa_context_unref(g_device.context);
    }
    g_device.context = pa_context_new(pa_threaded_mainloop_get_api(g_device.loop), "TORVView");
    if (!g_device.context) return false;
    pa_context_set_state_callback(g_device.context, WakeWaiter, nullptr);
    if (pa_context_connect(g_device.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(g_device.context);
        if (state == PA_CONTEXT_READY) return true;
        if (!PA_CONTEXT_IS_GOOD(state)) return false;
        pa_threaded_mainloop_wait(g_device.loop);
    }
}

// Scales 16-bit samples by the channel's level; full volume leaves the data alone.
void ApplyVolume(void* bytes, std::size_t size, int channels) {
    const std::uint32_t level = g_volume;
    if (level == FullVolume) return;
    const std::int32_t levels[2] = {static_cast<std::int32_t>(level & 0xffffu), static_cast<std::int32_t>(level >> 16)};
    auto* samples = static_cast<std::int16_t*>(bytes);
    const std::size_t count = size / 2;
    for (std::size_t i = 0; i < count; ++i) {
        const std::int32_t channelLevel = levels[channels == 2 ? i % 2 : 0];
        samples[i] = static_cast<std::int16_t>(samples[i] * channelLevel / 65535);
    }
}

// Bytes of the stream heard so far, by the stream's clock (interpolated between the server's
// timing reports).
std::uint64_t PlayedBytes() {
    if (!g_device.clockTrusted) return g_device.playedWhenDry;
    pa_usec_t time = 0;
    if (pa_stream_get_time(g_device.stream, &time) < 0) return 0;
    return pa_usec_to_bytes(time, &g_device.spec);
}

void MarkDone(WaveHeader* header) { header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE; }

// On the GUI thread: the header is the GUI thread's to touch, so its flags change there, just
// before the completion is dispatched. A reset in between has already marked it done.
void Complete(int window, WaveHeader* header) {
    bool stillQueued = false;
    if (g_device.loop) {
        pa_threaded_mainloop_lock(g_device.loop);
        auto& reported = g_device.reported;
        if (!reported.empty() && reported.front() == header) {
            reported.pop_front();
            stillQueued = true;
        }
        pa_threaded_mainloop_unlock(g_device.loop);
    }
    if (stillQueued) MarkDone(header);
    DispatchMessage(window, MM_WOM_DONE, 1, reinterpret_cast<std::intptr_t>(header));
}

void ScheduleCompletionCheck();
void AskTimingWhenPlaying();

// Reports, in order and with one wake-up of the GUI thread, the buffers the server has played.
void ReportPlayed() {
    if (g_device.sent.empty()) return;
    const std::uint64_t played = PlayedBytes();
    std::vector<WaveHeader*> played_buffers;
    while (!g_device.sent.empty() && g_device.sent.front().endByte <= played) {
        played_buffers.push_back(g_device.sent.front().header);
        g_device.reported.push_back(g_device.sent.front().header);
        g_device.sent.pop_front();
    }
    if (played_buffers.empty()) return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [window = g_device.window, buffers = std::move(played_buffers)] {
            for (WaveHeader* header : buffers) Complete(window, header);
        },
        Qt::QueuedConnection);
}

void OnCompletionCheck(pa_mainloop_api*, pa_time_event*, const struct timeval*, void*) {
    if (!g_device.stream) return;
    ReportPlayed();
    ScheduleCompletionCheck();
}

// Sets the timer for when the first buffer not yet reported will have been heard.
void ScheduleCompletionCheck() {
    if (g_device.sent.empty()) {
        if (g_device.completionCheck) pa_context_rttime_restart(g_device.context, g_device.completionCheck, PA_USEC_INVALID);
        return;
    }
    const std::uint64_t played = PlayedBytes();
    const std::uint64_t end = g_device.sent.front().endByte;
    const pa_usec_t wait =
        std::max(end > played ? pa_bytes_to_usec(end - played, &g_device.spec) : 0, ShortestCheckWait);
    const pa_usec_t when = pa_rtclock_now() + wait;
    if (g_device.completionCheck)
        pa_context_rttime_restart(g_device.context, g_device.completionCheck, when);
    else
        g_device.completionCheck = pa_context_rttime_new(g_device.context, when, OnCompletionCheck, nullptr);
}

// Writes as much of the queue as the server has room for, in place in the server's memory.
void Feed() {
    pa_stream* stream = g_device.stream;
    if (!stream || pa_stream_get_state(stream) != PA_STREAM_READY) return;
    const std::size_t frame = pa_frame_size(&g_device.spec);
    std::size_t room = pa_stream_writable_size(stream);
    if (room == static_cast<std::size_t>(-1)) return;
    const bool nothingSent = g_device.sent.empty();
    while (!g_device.queue.empty()) {
        WaveHeader* header = g_device.queue.front();
        const std::size_t left = header->dwBufferLength - g_device.frontOffset;
        if (left > 0) {
            std::size_t size = std::min(left, room);
            size -= size % frame;
            if (size == 0) break;
            void* data = nullptr;
            if (pa_stream_begin_write(stream, &data, &size) < 0 || !data) break;
            size = std::min(size, left);
            size -= size % frame;
            if (size == 0) {
                pa_stream_cancel_write(stream);
                break;
            }
            std::memcpy(data, header->lpData + g_device.frontOffset, size);
            ApplyVolume(data, size, g_device.spec.channels);
            if (pa_stream_write(stream, data, size, nullptr, 0, PA_SEEK_RELATIVE) < 0) break;
            g_device.frontOffset += static_cast<std::uint32_t>(size);
            g_device.bytesWritten += size;
            room -= size;
        }
        if (g_device.frontOffset == header->dwBufferLength) {
            g_device.queue.pop_front();
            g_device.frontOffset = 0;
            g_device.sent.push_back({header, g_device.bytesWritten});
        }
    }
    AskTimingWhenPlaying();
    // The check waits for the first buffer sent; setting it again would wake the sound thread.
    if (nothingSent && !g_device.sent.empty()) ScheduleCompletionCheck();
}

void OnWritable(pa_stream*, std::size_t, void*) { Feed(); }

void OnTiming(pa_stream*, int success, void*) {
    g_device.timingAsked = false;
    if (!g_device.stream) return;
    if (success) g_device.clockTrusted = true;
    ReportPlayed();
    ScheduleCompletionCheck();
}

// Asks where the stream stands once it plays again, so that its clock is trusted from then on.
void AskTimingWhenPlaying() {
    if (g_device.clockTrusted || g_device.timingAsked || (g_device.sent.empty() && g_device.frontOffset == 0)) return;
    pa_operation* operation = pa_stream_update_timing_info(g_device.stream, OnTiming, nullptr);
    if (!operation) return;
    pa_operation_unref(operation);
    g_device.timingAsked = true;
}

// The server has played everything written: the stream's clock stops short of the end, by what
// the sink still held, so the last buffers are reported from here.
void OnRanDry(pa_stream* stream, void*) {
    // The report may come after new sound was written: what had been played is what had been
    // written where the stream ran dry.
    const std::int64_t dryAt = pa_stream_get_underflow_index(stream);
    g_device.clockTrusted = false;
    g_device.playedWhenDry =
        dryAt >= 0 ? std::min<std::uint64_t>(static_cast<std::uint64_t>(dryAt), g_device.bytesWritten)
                   : g_device.bytesWritten;
    ReportPlayed();
    AskTimingWhenPlaying();
    ScheduleCompletionCheck();
}

// With the lock: hands every buffer back, those the server still holds first; with `report`, each
// as a completion, in queue order. The completions posted here follow those the sound thread
// posted before, so all keep queue order.
void DropAll(bool report) {
    const int window = g_device.window;
    // On the GUI thread: a buffer handed back is done at once, and its report carries only its
    // address, so the caller may free it before the report arrives.
    const auto release = [&](WaveHeader* header) {
        if (!report) {
            header->dwFlags &= ~WHDR_INQUEUE;
            return;
        }
        MarkDone(header);
        PostMessage(window, MM_WOM_DONE, 1, reinterpret_cast<std::intptr_t>(header));
    };
    // Reports already on their way keep their place in front; their buffers are done from now.
    for (WaveHeader* header : g_device.reported) {
        if (report)
            MarkDone(header);
        else
            header->dwFlags &= ~WHDR_INQUEUE;
    }
    g_device.reported.clear();
    for (const Sent& sent : g_device.sent) release(sent.header);
    for (WaveHeader* header : g_device.queue) release(header);
    g_device.sent.clear();
    g_device.queue.clear();
    g_device.frontOffset = 0;
    if (g_device.completionCheck)
        pa_context_rttime_restart(g_device.context, g_device.completionCheck, PA_USEC_INVALID);
}

// Drops the queue without telling anyone, for a device that is replaced or closed. With the lock.
void CloseStream() {
    DropAll(false);
    if (g_device.completionCheck) {
        pa_threaded_mainloop_get_api(g_device.loop)->time_free(g_device.completionCheck);
        g_device.completionCheck = nullptr;
    }
    if (g_device.stream) {
        pa_stream_set_write_callback(g_device.stream, nullptr, nullptr);
        pa_stream_set_underflow_callback(g_device.stream, nullptr, nullptr);
        pa_stream_set_state_callback(g_device.stream, nullptr, nullptr);
        pa_stream_disconnect(g_device.stream);
        pa_stream_unref(g_device.stream);
        g_device.stream = nullptr;
    }
    g_device.bytesWritten = 0;
}

}  // namespace

bool WaveOutOpen(int window, const WaveFormatEx& format) {
    if (g_device.loop) {
        LoopLock lock;
        CloseStream();
    }
    if (!AcceptedFormat(format) || !Connect()) return false;

    LoopLock lock;
    pa_sample_spec spec{PA_SAMPLE_S16LE, format.nSamplesPerSec, static_cast<std::uint8_t>(format.nChannels)};
    pa_stream* stream = pa_stream_new(g_device.context, "sound", &spec, nullptr);
    if (!stream) return false;
    pa_stream_set_state_callback(stream, WakeStreamWaiter, nullptr);
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(ServerBufferMilliseconds * PA_USEC_PER_MSEC, &spec));
    // Playing starts with the first frame: a queue shorter than the server's buffer still plays.
    attributes.prebuf = static_cast<std::uint32_t>(pa_frame_size(&spec));
    // The server's choice of when to ask for more. A larger request size would mean fewer wake-ups
    // here, but the server would then run the whole sink at its smallest latency, waking every other
    // client of the sink far more often.
    attributes.minreq = static_cast<std::uint32_t>(-1);
    attributes.fragsize = static_cast<std::uint32_t>(-1);
    const auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
    if (pa_stream_connect_playback(stream, nullptr, &attributes, flags, nullptr, nullptr) < 0) {
        pa_stream_unref(stream);
        return false;
    }
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (state == PA_STREAM_READY) break;
        if (!PA_STREAM_IS_GOOD(state)) {
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_unref(stream);
            return false;
        }
        pa_threaded_mainloop_wait(g_device.loop);
    }
    g_device.stream = stream;
    g_device.spec = spec;
    g_device.window = window;
    g_device.bytesWritten = 0;
    g_device.clockTrusted = false;
    g_device.timingAsked = false;
    g_device.playedWhenDry = 0;
    pa_stream_set_write_callback(stream, OnWritable, nullptr);
    pa_stream_set_underflow_callback(stream, OnRanDry, nullptr);
    return true;
}

bool WaveOutIsOpen() {
    if (!g_device.loop) return false;
    LoopLock lock;
    return g_device.stream != nullptr;
}

bool WaveOutPrepareHeader(WaveHeader* header) {
    if (!header || !header->lpData) return false;
    int blockAlign = 1;
    if (g_device.loop) {
        LoopLock lock;
        blockAlign = BlockAlign();
    }
    if (header->dwBufferLength % blockAlign != 0) return false;
    header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_PREPARED;
    return true;
}

bool WaveOutWrite(WaveHeader* header) {
    if (!g_device.loop || !header || !(header->dwFlags & WHDR_PREPARED) || (header->dwFlags & WHDR_INQUEUE))
        return false;
    LoopLock lock;
    if (!g_device.stream) return false;
    header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    g_device.queue.push_back(header);
    Feed();
    return true;
}

void WaveOutReset() {
    if (!g_device.loop) return;
    LoopLock lock;
    if (g_device.stream) DropAll(true);
}

bool WaveOutGetVolume(std::uint32_t* volume) {
    if (!volume || !Connect()) return false;
    *volume = g_volume;
    return true;
}

void WaveOutSetVolume(std::uint32_t volume) { g_volume = volume; }

std::vector<const WaveHeader*> WaveOutQueue() {
    std::vector<const WaveHeader*> queued;
    if (!g_device.loop) return queued;
    LoopLock lock;
    queued.insert(queued.end(), g_device.reported.begin(), g_device.reported.end());
    for (const Sent& sent : g_device.sent) queued.push_back(sent.header);
    queued.insert(queued.end(), g_device.queue.begin(), g_device.queue.end());
    return queued;
}

void ReleaseWaveOut() {
    if (!g_device.loop) return;
    {
        LoopLock lock;
        CloseStream();
        if (g_device.context) {
            pa_context_disconnect(g_device.context);
            pa_context_unref(g_device.context);
            g_device.context = nullptr;
        }
    }
    pa_threaded_mainloop_stop(g_device.loop);
    pa_threaded_mainloop_free(g_device.loop);
    g_device = Device{};
}

}  // namespace platform
