#include "wave_out.h"
#include "wave_out_testing.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <optional>

#include <QCoreApplication>
#include <QTimer>

#include "platform/core/log.h"
#include "platform/core/messages.h"
#include "platform/core/release_order.h"
#include "movies.h"
#include "sound_connection.h"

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

// The sound server's thread (sound_connection.h) feeds the stream when the server asks for more.
// Buffers are queued on the GUI thread, written there while the server has room, and reported
// there by a timer set for the moment the stream's clock will have passed the next one's end.
struct Sent {
    WaveHeader* header;
    std::uint64_t endByte;  // where the buffer ends in the stream
};

// Guarded by the sound server's lock.
struct Device {
    int window = -1;
    std::deque<WaveHeader*> queue;  // not yet written whole to the server
    std::deque<Sent> sent;          // written whole, not yet reported
    std::uint32_t frontOffset = 0;  // bytes of the first queued buffer already written
};

Device g_device;
std::atomic<std::uint32_t> g_volume{FullVolume};
int g_completionsToFollow = 0;  // while a batch is dispatched; on the GUI thread
QTimer* g_completionTimer = nullptr;  // on the GUI thread

bool AcceptedFormat(const WaveFormatEx& format) {
    return format.wFormatTag == WAVE_FORMAT_PCM && (format.nChannels == 1 || format.nChannels == 2) &&
           format.wBitsPerSample == 16 && format.nSamplesPerSec > 0 && format.nSamplesPerSec <= HighestSoundRate &&
           format.nBlockAlign == format.nChannels * 2;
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

// Moves the buffers at the front of the queue that are written whole, up to `endByte` of the
// stream, to the sent ones.
void RetireWrittenBuffers(std::uint64_t endByte) {
    while (!g_device.queue.empty() && g_device.frontOffset == g_device.queue.front()->dwBufferLength) {
        g_device.sent.push_back({g_device.queue.front(), endByte});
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

// Copies the front of the queue into the server's block, at the volume.
void FillFromQueue(char* target, std::size_t size) {
    std::size_t copied = 0;
    std::uint32_t offset = g_device.frontOffset;
    for (auto header = g_device.queue.begin(); copied < size; ++header, offset = 0) {
        const std::size_t part = std::min<std::size_t>((*header)->dwBufferLength - offset, size - copied);
        std::memcpy(target + copied, (*header)->lpData + offset, part);
        copied += part;
    }
    ApplyVolume(target, size, static_cast<int>(StreamFrameBytes() / 2));
}

// Writes up to `size` bytes from the front of the queue, whole frames, and takes them off the
// queue; the bytes written. One block for all the buffers the room takes means one message to the
// server, which would otherwise be woken for each.
std::size_t WriteQueue(std::size_t size) {
    std::uint64_t at = StreamBytesWritten();
    const std::size_t written = WriteToSoundStream(size, FillFromQueue);
    for (std::size_t left = written; left > 0;) {
        WaveHeader* header = g_device.queue.front();
        const std::size_t part = std::min<std::size_t>(header->dwBufferLength - g_device.frontOffset, left);
        g_device.frontOffset += static_cast<std::uint32_t>(part);
        at += part;
        left -= part;
        RetireWrittenBuffers(at);
    }
    return written;
}

void ScheduleCompletionCheck();
void StartIfWaiting();

// Writes as much of the queue as the server has room for. With the lock, on either thread.
void Feed() {
    if (!SoundStreamReady()) return;
    const std::optional<std::size_t> free = StreamRoom();
    if (!free) return;
    std::size_t room = *free;
    const bool nothingSent = g_device.sent.empty();
    const std::uint64_t before = StreamBytesWritten();
    RetireWrittenBuffers(before);  // empty buffers
    while (room > 0) {
        const std::size_t wanted = QueuedBytesUpTo(room);
        if (wanted == 0) break;
        const std::size_t written = WriteQueue(wanted);
        if (written == 0) break;
        room -= written;
    }
    // A queue shorter than the server's buffer plays all the same, once the caller has queued all
    // it had at hand: the start is left to the GUI thread's next turn.
    if (g_device.queue.empty() && StreamBytesWritten() > before && !StreamPlaying())
        QMetaObject::invokeMethod(QCoreApplication::instance(), StartIfWaiting, Qt::QueuedConnection);
    // The GUI thread sets its timer when it queues; a first buffer sent from here sets it from there.
    if (nothingSent && !g_device.sent.empty())
        QMetaObject::invokeMethod(QCoreApplication::instance(), ScheduleCompletionCheck, Qt::QueuedConnection);
}

// The clock jumped: the next report may be due sooner or later than the timer says.
void ClockMoved() {
    if (!g_device.sent.empty())
        QMetaObject::invokeMethod(QCoreApplication::instance(), ScheduleCompletionCheck, Qt::QueuedConnection);
}

void MarkDone(WaveHeader* header) { header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE; }

// On the GUI thread: a stream still waiting for a full buffer, with the whole queue written to it,
// starts.
void StartIfWaiting() {
    if (!SoundServerThreadRuns()) return;
    const SoundServerLock lock;
    if (g_device.queue.empty() && StreamWaitsToStart()) StartSoundStream();
}

// On the GUI thread: reports, in queue order, the buffers that have been heard, then sets the
// timer for the next one.
void CheckCompletions() {
    if (!SoundServerThreadRuns()) return;
    std::vector<WaveHeader*> played;
    int window = -1;
    {
        const SoundServerLock lock;
        window = g_device.window;
        const std::uint64_t playedBytes = StreamBytesHeard();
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
    if (!SoundServerThreadRuns()) return;
    std::optional<Clock::duration> wait;
    {
        const SoundServerLock lock;
        if (!g_device.sent.empty()) {
            const std::uint64_t played = StreamBytesHeard();
            const std::uint64_t last = g_device.sent.front().endByte + StreamBytesOf(BatchWindow);
            std::uint64_t end = g_device.sent.front().endByte;
            for (const Sent& sent : g_device.sent) {
                if (sent.endByte > last) break;
                end = sent.endByte;
            }
            wait = end > played ? StreamDurationOf(end - played) : Clock::duration::zero();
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
    if (!StartSoundServerThread()) return false;
    const SoundServerLock lock;
    DropAll(false);
    DropSoundStream();
    if (!AcceptedFormat(format)) {
        qCWarning(SoundLog,
                  "format refused: tag %u, %u channels, %u bits, %u samples a second, %u bytes a frame "
                  "(only 16-bit PCM in one or two channels is played)",
                  unsigned{format.wFormatTag}, unsigned{format.nChannels}, unsigned{format.wBitsPerSample},
                  unsigned{format.nSamplesPerSec}, unsigned{format.nBlockAlign});
        return false;
    }
    if (!OpenSoundStream(format.nSamplesPerSec, static_cast<std::uint8_t>(format.nChannels), ServerBufferMilliseconds,
                         {&Feed, &ClockMoved}))
        return false;
    g_device.window = window;
    return true;
}

bool WaveOutPrepareHeader(WaveHeader* header) {
    if (!header || !header->lpData) {
        qCWarning(SoundLog, "a buffer without data cannot be prepared");
        return false;
    }
    int blockAlign = 1;
    if (SoundServerThreadRuns()) {
        const SoundServerLock lock;
        if (HasSoundStream()) blockAlign = static_cast<int>(StreamFrameBytes());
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
    if (!SoundServerThreadRuns()) {
        qCWarning(SoundLog, "a buffer cannot be queued: the device is not open");
        return false;
    }
    {
        const SoundServerLock lock;
        if (!HasSoundStream()) {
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
    if (!SoundServerThreadRuns()) return;
    {
        const SoundServerLock lock;
        DropAll(true);
    }
    if (g_completionTimer) g_completionTimer->stop();
}

bool WaveOutGetVolume(std::uint32_t* volume) {
    if (!volume || !StartSoundServerThread()) return false;
    const SoundServerLock lock;
    if (!ConnectToSoundServer()) return false;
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
    if (!SoundServerThreadRuns()) return queued;
    const SoundServerLock lock;
    for (const Sent& sent : g_device.sent) queued.push_back(sent.header);
    queued.insert(queued.end(), g_device.queue.begin(), g_device.queue.end());
    return queued;
}

namespace {

void ReleaseWaveOut() {
    delete g_completionTimer;
    g_completionTimer = nullptr;
    if (!SoundServerThreadRuns()) return;
    {
        const SoundServerLock lock;
        DropAll(false);
    }
    CloseSoundServer();
    g_device = Device{};
}

// Signed up as the program starts: only a program that links this file can hold what it frees.
[[maybe_unused]] const bool g_releaseSignedUp = ReleaseWith(ReleaseStep::SoundDevice, ReleaseWaveOut);

}  // namespace

}  // namespace platform
