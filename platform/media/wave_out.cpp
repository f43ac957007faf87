#include "wave_out.h"
#include "wave_out_testing.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <optional>

#include <pulse/pulseaudio.h>

#include <QCoreApplication>
#include <QTimer>

#include "platform/core/log.h"
#include "platform/core/messages.h"
#include "platform/core/release_order.h"
#include "movies.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// What the sound server holds ahead of what is heard. It is part of the queue: a buffer counts as
// finished only once the server has played it, so this only decides how long the program may be
// held up before the sound breaks.
constexpr int ServerBufferMilliseconds = 200;
// The soonest a completion check follows the one before, whatever the stream's clock says.
constexpr auto ShortestCheckWait = std::chrono::milliseconds(2);
// Every wake-up of the GUI thread costs far more than the report it makes, so buffers that finish
// close together are reported together: a report waits for the later buffers that will have played
// within this much of its own buffer's end. The timer's own lateness comes on top; the two together
// keep a report within 80 ms of its buffer's end.
constexpr auto BatchWindow = std::chrono::milliseconds(50);

constexpr std::uint32_t FullVolume = 0xffff'ffffu;

// The sound server's own thread (libpulse's threaded main loop) feeds the stream when the server
// asks for more. Buffers are queued on the GUI thread, written there while the server has room,
// and reported there by a timer set for the moment the stream's clock will have passed the next
// one's end.
//
// The server holds the stream back until its buffer is full, or until told to start when the queue
// is all written, and stops it when it runs dry: so nothing written is ever skipped and the
// stream's clock stands still while nothing plays. When it runs dry the clock stops short of the
// end by what the sink still holds; the server says where it ran dry, and all before is done.
struct Sent {
    WaveHeader* header;
    std::uint64_t endByte;  // where the buffer ends in the stream
};

struct Device {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    // Everything below is guarded by the loop's lock.
    pa_stream* stream = nullptr;
    std::uint64_t dryIndex = 0;  // where the stream last ran dry: everything before it was heard
    // From running dry until the server has said where the stream stands after it started again:
    // meanwhile the clock ran on from before.
    bool clockHeld = false;
    bool playing = false;  // started by the server and not run dry since
    pa_sample_spec spec{};
    int window = -1;
    std::deque<WaveHeader*> queue;   // not yet written whole to the server
    std::deque<Sent> sent;           // written whole, not yet reported
    std::uint32_t frontOffset = 0;   // bytes of the first queued buffer already written
    std::uint64_t bytesWritten = 0;  // since the stream started
};

Device g_device;
std::atomic<std::uint32_t> g_volume{FullVolume};
int g_completionsToFollow = 0;  // while a batch is dispatched; on the GUI thread
QTimer* g_completionTimer = nullptr;  // on the GUI thread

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

// The sound server's own reason for the last failure on the connection. With the lock.
const char* ServerReason() { return pa_strerror(pa_context_errno(g_device.context)); }

void WakeWaiter(pa_context*, void*) { pa_threaded_mainloop_signal(g_device.loop, 0); }
void WakeStreamWaiter(pa_stream*, void*) { pa_threaded_mainloop_signal(g_device.loop, 0); }

// Connects to the sound server once; true while the connection stands. With the lock.
bool Connect() {
    if (g_device.context && pa_context_get_state(g_device.context) == PA_CONTEXT_READY) return true;
    if (g_device.context) {  // a connection that failed or was lost: start afresh
        pa_context_set_state_callback(g_device.context, nullptr, nullptr);
        pa_context_disconnect(g_device.context);
        pa_context_unref(g_device.context);
    }
    g_device.context = pa_context_new(pa_threaded_mainloop_get_api(g_device.loop), "TORVView");
    if (!g_device.context) {
        qCWarning(SoundLog, "no connection to the sound server could be made (out of memory)");
        return false;
    }
    pa_context_set_state_callback(g_device.context, WakeWaiter, nullptr);
    if (pa_context_connect(g_device.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        qCWarning(SoundLog, "cannot connect to the sound server: %s", ServerReason());
        return false;
    }
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(g_device.context);
        if (state == PA_CONTEXT_READY) return true;
        if (!PA_CONTEXT_IS_GOOD(state)) {
            qCWarning(SoundLog, "the sound server refused the connection: %s", ServerReason());
            return false;
        }
        pa_threaded_mainloop_wait(g_device.loop);
    }
}

// Starts the sound server's thread once. Without the lock.
bool StartLoop() {
    if (g_device.loop) return true;
    g_device.loop = pa_threaded_mainloop_new();
    if (!g_device.loop) {
        qCWarning(SoundLog, "the sound server's main loop could not be made");
        return false;
    }
    pa_threaded_mainloop_set_name(g_device.loop, "sound");
    if (pa_threaded_mainloop_start(g_device.loop) < 0) {
        qCWarning(SoundLog, "the sound server's thread could not be started");
        pa_threaded_mainloop_free(g_device.loop);
        g_device.loop = nullptr;
        return false;
    }
    return true;
}

bool StreamReady() { return g_device.stream && pa_stream_get_state(g_device.stream) == PA_STREAM_READY; }

void OnWritable(pa_stream*, std::size_t, void*);
void OnRanDry(pa_stream*, void*);
void OnStarted(pa_stream*, void*);

void DropStream() {
    if (!g_device.stream) return;
    pa_stream_set_write_callback(g_device.stream, nullptr, nullptr);
    pa_stream_set_underflow_callback(g_device.stream, nullptr, nullptr);
    pa_stream_set_started_callback(g_device.stream, nullptr, nullptr);
    pa_stream_set_state_callback(g_device.stream, nullptr, nullptr);
    pa_stream_disconnect(g_device.stream);
    pa_stream_unref(g_device.stream);
    g_device.stream = nullptr;
}

// Replaces the stream with a new one in the device's format. With the lock.
bool OpenStream() {
    DropStream();
    g_device.bytesWritten = 0;
    g_device.dryIndex = 0;
    g_device.clockHeld = false;
    g_device.playing = false;
    if (!Connect()) return false;
    pa_stream* stream = pa_stream_new(g_device.context, "sound", &g_device.spec, nullptr);
    if (!stream) {
        qCWarning(SoundLog, "no stream for the sound server: %s", ServerReason());
        return false;
    }
    pa_stream_set_state_callback(stream, WakeStreamWaiter, nullptr);
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.tlength =
        static_cast<std::uint32_t>(pa_usec_to_bytes(ServerBufferMilliseconds * PA_USEC_PER_MSEC, &g_device.spec));
    // Playing starts with a full buffer, or when the queue is all written (see Feed).
    attributes.prebuf = static_cast<std::uint32_t>(-1);
    // When to ask for more is the server's choice: a larger request would mean fewer wake-ups here,
    // but the server would then run the whole sink at its smallest latency, waking every other
    // client of the sink far more often.
    attributes.minreq = static_cast<std::uint32_t>(-1);
    attributes.fragsize = static_cast<std::uint32_t>(-1);
    // The clock may go back: after the stream ran dry it had run on past the end.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                                      PA_STREAM_NOT_MONOTONIC);
    if (pa_stream_connect_playback(stream, nullptr, &attributes, flags, nullptr, nullptr) < 0) {
        qCWarning(SoundLog, "the stream could not be offered to the sound server: %s", ServerReason());
        pa_stream_unref(stream);
        return false;
    }
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (state == PA_STREAM_READY) break;
        if (!PA_STREAM_IS_GOOD(state)) {
            qCWarning(SoundLog, "the sound server refused the stream: %s", ServerReason());
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_unref(stream);
            return false;
        }
        pa_threaded_mainloop_wait(g_device.loop);
    }
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_write_callback(stream, OnWritable, nullptr);
    pa_stream_set_underflow_callback(stream, OnRanDry, nullptr);
    pa_stream_set_started_callback(stream, OnStarted, nullptr);
    g_device.stream = stream;
    return true;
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
// timing reports) or where it last ran dry. A stream that is gone plays nothing more: all of it
// counts as heard.
std::uint64_t PlayedBytes() {
    if (!StreamReady()) return UINT64_MAX;
    pa_usec_t time = 0;
    const std::uint64_t clock = g_device.clockHeld || pa_stream_get_time(g_device.stream, &time) < 0
                                    ? 0
                                    : pa_usec_to_bytes(time, &g_device.spec);
    return std::max(clock, g_device.dryIndex);
}

// Moves the buffers at the front of the queue that are written whole to the sent ones.
void RetireWrittenBuffers() {
    while (!g_device.queue.empty() && g_device.frontOffset == g_device.queue.front()->dwBufferLength) {
        g_device.sent.push_back({g_device.queue.front(), g_device.bytesWritten});
        g_device.queue.pop_front();
        g_device.frontOffset = 0;
    }
}

// The bytes of the queue not yet written, counted up to `limit`.
std::size_t QueuedBytesUpTo(std::size_t limit) {
    std::size_t bytes = 0;
    std::uint32_t offset = g_device.frontOffset;
    for (const WaveHeader* header : g_device.queue) {
        bytes += header->dwBufferLength - offset;
        offset = 0;
        if (bytes >= limit) return limit;
    }
    return bytes;
}

// Writes up to `size` bytes from the front of the queue, whole frames, in one block in place in
// the server's memory, and takes them off the queue; the bytes written. One block for all the
// buffers the room takes means one message to the server, which would otherwise be woken for each.
std::size_t WriteToServer(std::size_t size) {
    void* target = nullptr;
    std::size_t room = size;
    if (pa_stream_begin_write(g_device.stream, &target, &room) < 0 || !target) {
        qCWarning(SoundLog, "the sound server gave no room to write to: %s", ServerReason());
        return 0;
    }
    size = std::min(size, room);
    size -= size % pa_frame_size(&g_device.spec);
    if (size == 0) {
        pa_stream_cancel_write(g_device.stream);
        return 0;
    }
    auto* bytes = static_cast<char*>(target);
    std::size_t copied = 0;
    std::uint32_t offset = g_device.frontOffset;
    for (auto header = g_device.queue.begin(); copied < size; ++header, offset = 0) {
        const std::size_t part = std::min<std::size_t>((*header)->dwBufferLength - offset, size - copied);
        std::memcpy(bytes + copied, (*header)->lpData + offset, part);
        copied += part;
    }
    ApplyVolume(target, size, g_device.spec.channels);
    if (pa_stream_write(g_device.stream, target, size, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
        qCWarning(SoundLog, "the sound server refused %zu bytes: %s", size, ServerReason());
        return 0;
    }
    for (std::size_t left = size; left > 0;) {
        WaveHeader* header = g_device.queue.front();
        const std::size_t part = std::min<std::size_t>(header->dwBufferLength - g_device.frontOffset, left);
        g_device.frontOffset += static_cast<std::uint32_t>(part);
        g_device.bytesWritten += part;
        left -= part;
        RetireWrittenBuffers();
    }
    return size;
}

void ScheduleCompletionCheck();
void StartIfWaiting();

// Writes as much of the queue as the server has room for. With the lock, on either thread.
void Feed() {
    if (!StreamReady()) return;
    const std::size_t frame = pa_frame_size(&g_device.spec);
    std::size_t room = pa_stream_writable_size(g_device.stream);
    if (room == static_cast<std::size_t>(-1)) return;
    room -= room % frame;
    const bool nothingSent = g_device.sent.empty();
    const std::uint64_t before = g_device.bytesWritten;
    RetireWrittenBuffers();  // empty buffers
    while (room > 0) {
        const std::size_t wanted = QueuedBytesUpTo(room);
        if (wanted == 0) break;
        const std::size_t written = WriteToServer(wanted);
        if (written == 0) break;
        room -= written;
    }
    // A queue shorter than the server's buffer plays all the same, once the caller has queued all
    // it had at hand: the start is left to the GUI thread's next turn.
    if (g_device.queue.empty() && g_device.bytesWritten > before && !g_device.playing)
        QMetaObject::invokeMethod(QCoreApplication::instance(), StartIfWaiting, Qt::QueuedConnection);
    // The GUI thread sets its timer when it queues; a first buffer sent from here sets it from there.
    if (nothingSent && !g_device.sent.empty())
        QMetaObject::invokeMethod(QCoreApplication::instance(), ScheduleCompletionCheck, Qt::QueuedConnection);
}

void OnWritable(pa_stream*, std::size_t, void*) { Feed(); }

void OnFreshTiming(pa_stream* stream, int, void*) {
    if (stream != g_device.stream) return;
    g_device.clockHeld = false;
    if (!g_device.sent.empty())
        QMetaObject::invokeMethod(QCoreApplication::instance(), ScheduleCompletionCheck, Qt::QueuedConnection);
}

// Playing again after running dry: the clock is trusted once the server has said where it stands.
void OnStarted(pa_stream* stream, void*) {
    g_device.playing = true;
    if (!g_device.clockHeld) return;
    if (pa_operation* operation = pa_stream_update_timing_info(stream, OnFreshTiming, nullptr))
        pa_operation_unref(operation);
    else
        g_device.clockHeld = false;
}

// The report may come after new sound was written: where it ran dry comes from the server.
void OnRanDry(pa_stream* stream, void*) {
    const std::int64_t dryAt = pa_stream_get_underflow_index(stream);
    const std::uint64_t dry = dryAt >= 0 ? std::min<std::uint64_t>(static_cast<std::uint64_t>(dryAt), g_device.bytesWritten)
                                         : g_device.bytesWritten;
    g_device.dryIndex = std::max(g_device.dryIndex, dry);
    g_device.clockHeld = true;
    g_device.playing = false;
    if (!g_device.sent.empty())
        QMetaObject::invokeMethod(QCoreApplication::instance(), ScheduleCompletionCheck, Qt::QueuedConnection);
}

void MarkDone(WaveHeader* header) { header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE; }

// On the GUI thread: a stream still waiting for a full buffer, with the whole queue written to it,
// starts.
void StartIfWaiting() {
    if (!g_device.loop) return;
    LoopLock lock;
    if (!StreamReady() || g_device.playing || !g_device.queue.empty() || g_device.bytesWritten == g_device.dryIndex) return;
    if (pa_operation* operation = pa_stream_trigger(g_device.stream, nullptr, nullptr)) pa_operation_unref(operation);
}

// On the GUI thread: reports, in queue order, the buffers that have been heard, then sets the
// timer for the next one.
void CheckCompletions() {
    if (!g_device.loop) return;
    std::vector<WaveHeader*> played;
    int window = -1;
    {
        LoopLock lock;
        window = g_device.window;
        const std::uint64_t playedBytes = PlayedBytes();
        while (!g_device.sent.empty() && g_device.sent.front().endByte <= playedBytes) {
            played.push_back(g_device.sent.front().header);
            g_device.sent.pop_front();
        }
    }
    // A caller that resets the device from one of these reports has its buffers reported after
    // these, as they are queued after them.
    for (std::size_t i = 0; i < played.size(); ++i) {
        MarkDone(played[i]);
        g_completionsToFollow = static_cast<int>(played.size() - i - 1);
        DispatchMessage(window, MM_WOM_DONE, 1, reinterpret_cast<std::intptr_t>(played[i]));
    }
    g_completionsToFollow = 0;
    ScheduleCompletionCheck();
}

// On the GUI thread: sets the timer for the end of the last buffer written to the server that
// ends within BatchWindow of the first one's end.
void ScheduleCompletionCheck() {
    if (!g_device.loop) return;
    std::optional<Clock::duration> wait;
    {
        LoopLock lock;
        if (!g_device.sent.empty()) {
            const std::uint64_t played = PlayedBytes();
            const std::uint64_t window = pa_usec_to_bytes(
                static_cast<pa_usec_t>(std::chrono::microseconds(BatchWindow).count()), &g_device.spec);
            const std::uint64_t last = g_device.sent.front().endByte + window;
            std::uint64_t end = g_device.sent.front().endByte;
            for (const Sent& sent : g_device.sent) {
                if (sent.endByte > last) break;
                end = sent.endByte;
            }
            wait = end > played ? std::chrono::microseconds(pa_bytes_to_usec(end - played, &g_device.spec))
                                : Clock::duration::zero();
        }
    }
    if (!wait) {
        if (g_completionTimer) g_completionTimer->stop();
        return;
    }
    if (!g_completionTimer) {
        g_completionTimer = new QTimer;
        g_completionTimer->setSingleShot(true);
        g_completionTimer->setTimerType(Qt::PreciseTimer);
        QObject::connect(g_completionTimer, &QTimer::timeout, CheckCompletions);
    }
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(std::max<Clock::duration>(*wait, ShortestCheckWait));
    g_completionTimer->start(static_cast<int>(std::min<std::chrono::milliseconds::rep>(milliseconds.count(), 60'000)));
}

// With the lock: hands every buffer back, those the server holds first; with `report`, each as a
// completion, in queue order. A buffer handed back is done at once, and its report carries only
// its address, so the caller may free it before the report arrives.
void DropAll(bool report) {
    const auto release = [&](WaveHeader* header) {
        if (!report) {
            header->dwFlags &= ~WHDR_INQUEUE;
            return;
        }
        MarkDone(header);
        PostMessage(g_device.window, MM_WOM_DONE, 1, reinterpret_cast<std::intptr_t>(header));
    };
    for (const Sent& sent : g_device.sent) release(sent.header);
    for (WaveHeader* header : g_device.queue) release(header);
    g_device.sent.clear();
    g_device.queue.clear();
    g_device.frontOffset = 0;
}

}  // namespace

bool WaveOutOpen(int window, const WaveFormatEx& format) {
    if (g_completionTimer) g_completionTimer->stop();
    if (!StartLoop()) return false;
    LoopLock lock;
    DropAll(false);
    DropStream();
    if (!AcceptedFormat(format)) {
        qCWarning(SoundLog,
                  "format refused: tag %u, %u channels, %u bits, %u samples a second, %u bytes a frame "
                  "(only 16-bit PCM in one or two channels is played)",
                  unsigned{format.wFormatTag}, unsigned{format.nChannels}, unsigned{format.wBitsPerSample},
                  unsigned{format.nSamplesPerSec}, unsigned{format.nBlockAlign});
        return false;
    }
    g_device.spec = pa_sample_spec{PA_SAMPLE_S16LE, format.nSamplesPerSec, static_cast<std::uint8_t>(format.nChannels)};
    if (!OpenStream()) return false;
    g_device.window = window;
    return true;
}

bool WaveOutPrepareHeader(WaveHeader* header) {
    if (!header || !header->lpData) {
        qCWarning(SoundLog, "a buffer without data cannot be prepared");
        return false;
    }
    int blockAlign = 1;
    if (g_device.loop) {
        LoopLock lock;
        if (g_device.stream) blockAlign = static_cast<int>(pa_frame_size(&g_device.spec));
    }
    if (header->dwBufferLength % blockAlign != 0) {
        qCWarning(SoundLog, "a buffer of %u bytes is not made of whole %d-byte frames",
                  unsigned{header->dwBufferLength}, blockAlign);
        return false;
    }
    header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_PREPARED;
    return true;
}

bool WaveOutWrite(WaveHeader* header) {
    if (!header || !(header->dwFlags & WHDR_PREPARED) || (header->dwFlags & WHDR_INQUEUE)) {
        qCWarning(SoundLog, "a buffer that is %s cannot be queued",
                  !header ? "missing" : header->dwFlags & WHDR_INQUEUE ? "already queued" : "not prepared");
        return false;
    }
    if (!g_device.loop) {
        qCWarning(SoundLog, "a buffer cannot be queued: the device is not open");
        return false;
    }
    {
        LoopLock lock;
        if (!g_device.stream) {
            qCWarning(SoundLog, "a buffer cannot be queued: the device is not open");
            return false;
        }
        header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
        g_device.queue.push_back(header);
        Feed();
    }
    if (!g_completionTimer || !g_completionTimer->isActive()) ScheduleCompletionCheck();
    return true;
}

void WaveOutReset() {
    if (!g_device.loop) return;
    {
        LoopLock lock;
        DropAll(true);
    }
    if (g_completionTimer) g_completionTimer->stop();
}

bool WaveOutGetVolume(std::uint32_t* volume) {
    if (!volume || !StartLoop()) return false;
    LoopLock lock;
    if (!Connect()) return false;
    *volume = g_volume;
    return true;
}

void WaveOutSetVolume(std::uint32_t volume) {
    g_volume = volume;
    SetMoviesVolume(volume);
}

int WaveOutCompletionsToFollow() { return g_completionsToFollow; }

std::vector<const WaveHeader*> WaveOutQueue() {
    std::vector<const WaveHeader*> queued;
    if (!g_device.loop) return queued;
    LoopLock lock;
    for (const Sent& sent : g_device.sent) queued.push_back(sent.header);
    queued.insert(queued.end(), g_device.queue.begin(), g_device.queue.end());
    return queued;
}

namespace {

void ReleaseWaveOut() {
    delete g_completionTimer;
    g_completionTimer = nullptr;
    if (!g_device.loop) return;
    {
        LoopLock lock;
        DropAll(false);
        DropStream();
        if (g_device.context) {
            pa_context_set_state_callback(g_device.context, nullptr, nullptr);
            pa_context_disconnect(g_device.context);
            pa_context_unref(g_device.context);
            g_device.context = nullptr;
        }
    }
    pa_threaded_mainloop_stop(g_device.loop);
    pa_threaded_mainloop_free(g_device.loop);
    g_device = Device{};
}

// Signed up as the program starts: only a program that links this file can hold what it frees.
[[maybe_unused]] const bool g_releaseSignedUp = ReleaseWith(ReleaseStep::SoundDevice, ReleaseWaveOut);

}  // namespace

}  // namespace platform
