/*
 * Plays one stream of sound through libpulse and works out how much of it has been heard. All
 * state sits in g_server, shared by the calls from outside and by libpulse's callbacks, which run
 * on the loop's thread with its lock already held. The thread must be started first, then the lock
 * taken, then a stream opened, which connects by itself. Writing raises bytesWritten, running dry
 * raises dryIndex and holds the clock, and fresh timing after a new start releases it;
 * StreamBytesHeard draws its answer from these.
 */
#include "sound_connection.h"

#include <algorithm>
#include <climits>

#include <pulse/pulseaudio.h>

#include "platform/core/log.h"

namespace platform {
namespace {

struct Connection {
    // Doubles as the sign that the thread runs, and so that the lock can be taken.
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    // Everything below is guarded by the loop's lock.
    pa_stream* stream = nullptr;
    // Zero until the first OpenSoundStream and kept after a drop, so the conversions between bytes
    // and time answer in the last format opened.
    pa_sample_spec spec{};
    StreamEvents events{};
    std::uint64_t bytesWritten = 0;  // since the stream started
    std::uint64_t dryIndex = 0;      // where the stream last ran dry: everything before it was heard
    // From running dry until the server has said where the stream stands after it started again:
    // meanwhile the clock ran on from before.
    bool clockHeld = false;
    bool playing = false;  // started by the server and not run dry since
};

Connection g_server;

// The sound server's own reason for the last failure on the connection.
const char* ServerReason() { return pa_strerror(pa_context_errno(g_server.context)); }

// The 0 lets the callback go on without waiting for the woken thread, which reads the state anew
// by itself.
void WakeWaiter(pa_context*, void*) { pa_threaded_mainloop_signal(g_server.loop, 0); }
void WakeStreamWaiter(pa_stream*, void*) { pa_threaded_mainloop_signal(g_server.loop, 0); }

// The byte count offered is ignored, as the handler asks StreamRoom. The handler may write at once
// but must not take SoundServerLock, since this thread holds the lock already.
void OnWritable(pa_stream*, std::size_t, void*) { g_server.events.writable(); }

void OnFreshTiming(pa_stream* stream, int, void*) {
    // An answer for a stream dropped meanwhile must not release the clock of its successor.
    if (stream != g_server.stream) return;
    g_server.clockHeld = false;
    g_server.events.clockMoved();
}

// Playing again after running dry: the clock is trusted once the server has said where it stands.
void OnStarted(pa_stream* stream, void*) {
    g_server.playing = true;
    if (!g_server.clockHeld) return;
    if (pa_operation* operation = pa_stream_update_timing_info(stream, OnFreshTiming, nullptr))
        pa_operation_unref(operation);
    else
        g_server.clockHeld = false;
}

// The report may come after new sound was written: where it ran dry comes from the server.
void OnRanDry(pa_stream* stream, void*) {
    const std::int64_t dryAt = pa_stream_get_underflow_index(stream);
    // With 48000 bytes written and an underflow index of 38400, 38400 counts as heard; a negative
    // index means the place is unknown, and all 48000 count.
    const std::uint64_t dry = dryAt >= 0 ? std::min<std::uint64_t>(static_cast<std::uint64_t>(dryAt), g_server.bytesWritten)
                                         : g_server.bytesWritten;
    // A later report can only raise the mark, so sound once counted as heard stays so.
    g_server.dryIndex = std::max(g_server.dryIndex, dry);
    g_server.clockHeld = true;
    g_server.playing = false;
    g_server.events.clockMoved();
}

// Needs a context. The callback comes off first because disconnecting changes the state itself,
// and the pointer is cleared because callers test it to see whether there is a connection to end.
void Disconnect() {
    pa_context_set_state_callback(g_server.context, nullptr, nullptr);
    pa_context_disconnect(g_server.context);
    pa_context_unref(g_server.context);
    g_server.context = nullptr;
}

}  // namespace

const std::uint32_t HighestSoundRate = PA_RATE_MAX;

SoundServerLock::SoundServerLock() { pa_threaded_mainloop_lock(g_server.loop); }
SoundServerLock::~SoundServerLock() { pa_threaded_mainloop_unlock(g_server.loop); }

bool StartSoundServerThread() {
    if (g_server.loop) return true;
    g_server.loop = pa_threaded_mainloop_new();
    if (!g_server.loop) {
        qCWarning(SoundLog, "the sound server's main loop could not be made");
        return false;
    }
    pa_threaded_mainloop_set_name(g_server.loop, "sound");
    if (pa_threaded_mainloop_start(g_server.loop) < 0) {
        qCWarning(SoundLog, "the sound server's thread could not be started");
        // Cleared again, so that SoundServerThreadRuns stays false and a later call can try
        // afresh.
        pa_threaded_mainloop_free(g_server.loop);
        g_server.loop = nullptr;
        return false;
    }
    return true;
}

bool SoundServerThreadRuns() { return g_server.loop != nullptr; }

// Blocks until the server accepts or refuses. A context that failed is left in place, where
// ServerReason can still read its error, and the next call replaces it.
bool ConnectToSoundServer() {
    if (g_server.context && pa_context_get_state(g_server.context) == PA_CONTEXT_READY) return true;
    if (g_server.context) Disconnect();  // a connection that failed or was lost: start afresh
    g_server.context = pa_context_new(pa_threaded_mainloop_get_api(g_server.loop), "TORVView");
    if (!g_server.context) {
        qCWarning(SoundLog, "no connection to the sound server could be made (out of memory)");
        return false;
    }
    pa_context_set_state_callback(g_server.context, WakeWaiter, nullptr);
    // No server name means the default one; without autospawn, a server that is not running is a
    // failure and is not started from here.
    if (pa_context_connect(g_server.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        qCWarning(SoundLog, "cannot connect to the sound server: %s", ServerReason());
        return false;
    }
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(g_server.context);
        if (state == PA_CONTEXT_READY) return true;
        if (!PA_CONTEXT_IS_GOOD(state)) {
            qCWarning(SoundLog, "the sound server refused the connection: %s", ServerReason());
            return false;
        }
        // Waiting gives up the lock while asleep, without which the loop's thread could not
        // advance the state, and holds it again on return.
        pa_threaded_mainloop_wait(g_server.loop);
    }
}

bool OpenSoundStream(std::uint32_t rate, std::uint8_t channels, int bufferMilliseconds, StreamEvents events) {
    DropSoundStream();
    g_server.spec = pa_sample_spec{PA_SAMPLE_S16LE, rate, channels};
    g_server.events = events;
    g_server.bytesWritten = 0;
    g_server.dryIndex = 0;
    g_server.clockHeld = false;
    g_server.playing = false;
    if (!ConnectToSoundServer()) return false;
    pa_stream* stream = pa_stream_new(g_server.context, "sound", &g_server.spec, nullptr);
    if (!stream) {
        qCWarning(SoundLog, "no stream for the sound server: %s", ServerReason());
        return false;
    }
    pa_stream_set_state_callback(stream, WakeStreamWaiter, nullptr);
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    // For 200 ms of 44100 Hz stereo this is 8820 frames of 4 bytes, 35280 bytes.
    attributes.tlength =
        static_cast<std::uint32_t>(pa_usec_to_bytes(static_cast<pa_usec_t>(bufferMilliseconds) * PA_USEC_PER_MSEC, &g_server.spec));
    // Playing starts with a full buffer, or when the device starts it (StartSoundStream).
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
        pa_threaded_mainloop_wait(g_server.loop);
    }
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    // The lock is held from here until the stream is stored, so none of these callbacks can run
    // while g_server.stream is still null.
    pa_stream_set_write_callback(stream, OnWritable, nullptr);
    pa_stream_set_underflow_callback(stream, OnRanDry, nullptr);
    pa_stream_set_started_callback(stream, OnStarted, nullptr);
    g_server.stream = stream;
    return true;
}

// Callbacks come off before the disconnect, so none runs for a stream being torn down. The
// counters stay as they were until the next open.
void DropSoundStream() {
    if (!g_server.stream) return;
    pa_stream_set_write_callback(g_server.stream, nullptr, nullptr);
    pa_stream_set_underflow_callback(g_server.stream, nullptr, nullptr);
    pa_stream_set_started_callback(g_server.stream, nullptr, nullptr);
    pa_stream_set_state_callback(g_server.stream, nullptr, nullptr);
    pa_stream_disconnect(g_server.stream);
    pa_stream_unref(g_server.stream);
    g_server.stream = nullptr;
}

bool HasSoundStream() { return g_server.stream != nullptr; }

// After a lost connection the stream can still be held yet no longer be ready, so this can be
// false where HasSoundStream is true.
bool SoundStreamReady() { return g_server.stream && pa_stream_get_state(g_server.stream) == PA_STREAM_READY; }

std::size_t StreamFrameBytes() { return pa_frame_size(&g_server.spec); }

std::optional<std::size_t> StreamRoom() {
    const std::size_t room = pa_stream_writable_size(g_server.stream);
    if (room == static_cast<std::size_t>(-1)) return std::nullopt;
    // A room of 1023 bytes with 4-byte frames gives 1020.
    return room - room % StreamFrameBytes();
}

std::size_t WriteToSoundStream(std::size_t size, void (*fill)(char* target, std::size_t size)) {
    void* target = nullptr;
    std::size_t room = size;
    if (pa_stream_begin_write(g_server.stream, &target, &room) < 0 || !target) {
        qCWarning(SoundLog, "the sound server gave no room to write to: %s", ServerReason());
        return 0;
    }
    // The server may grant less than was asked: 10000 bytes wanted and 4098 granted make 4096 with
    // 4-byte frames.
    size = std::min(size, room);
    size -= size % StreamFrameBytes();
    if (size == 0) {
        // A block that was begun must be either written or cancelled.
        pa_stream_cancel_write(g_server.stream);
        return 0;
    }
    fill(static_cast<char*>(target), size);
    if (pa_stream_write(g_server.stream, target, size, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
        qCWarning(SoundLog, "the sound server refused %zu bytes: %s", size, ServerReason());
        return 0;
    }
    // Counted only once accepted, so the buffer ends that the device reckons from this count match
    // the stream.
    g_server.bytesWritten += size;
    return size;
}

std::uint64_t StreamBytesWritten() { return g_server.bytesWritten; }

std::uint64_t StreamBytesHeard() {
    // The largest value lies past every buffer's end, so buffers sent to a lost stream are still
    // reported and do not wait forever.
    if (!SoundStreamReady()) return UINT64_MAX;
    pa_usec_t time = 0;
    // A held or unknown clock counts as 0, which leaves dryIndex to decide below: at 38400 the
    // answer is 38400 until the clock is released and passes it.
    const std::uint64_t clock = g_server.clockHeld || pa_stream_get_time(g_server.stream, &time) < 0
                                    ? 0
                                    : pa_usec_to_bytes(time, &g_server.spec);
    return std::max(clock, g_server.dryIndex);
}

bool StreamPlaying() { return g_server.playing; }

bool StreamWaitsToStart() {
    // Equal counts mean that all written was heard before the stream ran dry, or that nothing was
    // written yet, so there is nothing to start.
    return SoundStreamReady() && !g_server.playing && g_server.bytesWritten != g_server.dryIndex;
}

void StartSoundStream() {
    if (pa_operation* operation = pa_stream_trigger(g_server.stream, nullptr, nullptr)) pa_operation_unref(operation);
}

std::uint64_t StreamBytesOf(std::chrono::microseconds duration) {
    // Rounds down to whole frames: 50 ms at 22050 Hz mono is 1102 frames, 2204 bytes. The duration
    // must not be negative, as the cast would make it huge.
    return pa_usec_to_bytes(static_cast<pa_usec_t>(duration.count()), &g_server.spec);
}

std::chrono::microseconds StreamDurationOf(std::uint64_t bytes) {
    return std::chrono::microseconds(pa_bytes_to_usec(bytes, &g_server.spec));
}

void CloseSoundServer() {
    if (!g_server.loop) return;
    {
        const SoundServerLock lock;
        DropSoundStream();
        if (g_server.context) Disconnect();
    }
    // The lock must be free by now: stopping waits for the loop's thread to end, and that thread
    // may need the lock to get there.
    pa_threaded_mainloop_stop(g_server.loop);
    pa_threaded_mainloop_free(g_server.loop);
    // Clears the freed loop's pointer with the rest, so the thread can be started again later.
    g_server = Connection{};
}

}  // namespace platform
