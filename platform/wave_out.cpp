#include "wave_out.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>
#include <QTimer>

#include "internal.h"
#include "messages.h"

namespace platform {
namespace {

// What the sound server holds ahead of what is heard. It is part of the queue: a buffer counts as
// finished only once the server has played it, so this only decides how long the sound thread may
// be held up before the sound breaks.
constexpr int ServerBufferMilliseconds = 200;
// How often a device whose queue has run dry looks whether the server has played the rest.
constexpr int DrainCheckMilliseconds = 20;

constexpr std::uint32_t FullVolume = 0xffff'ffffu;

// The sink pulls from this device on the sound thread; it serves the queued buffers in order. A
// buffer whose last byte the sink has taken waits in `sent_` until the server has played it, and is
// then reported as finished. The GUI thread queues and drops buffers, so both lists are guarded.
class QueuedBuffers : public QIODevice {
public:
    int window = -1;
    int blockAlign = 4;
    int channels = 2;
    qint64 bytesPerSecond = 176400;
    QAudioSink* sink = nullptr;
    std::atomic<std::uint32_t> volume{FullVolume};

    QueuedBuffers() {
        drainCheck_.setInterval(DrainCheckMilliseconds);
        connect(&drainCheck_, &QTimer::timeout, this, [this] {
            std::lock_guard lock(mutex_);
            ReportPlayed();
            if (sent_.empty()) drainCheck_.stop();
        });
    }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override {
        std::lock_guard lock(mutex_);
        qint64 bytes = -static_cast<qint64>(frontOffset_);
        for (const WaveHeader* header : queue_) bytes += header->dwBufferLength;
        return bytes + QIODevice::bytesAvailable();
    }

    void Append(WaveHeader* header) {
        std::lock_guard lock(mutex_);
        header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
        queue_.push_back(header);
    }
    // On the GUI thread: hands every buffer back, those the server still holds first; with
    // `report`, each as a completion, in queue order.
    void DropAll(bool report) {
        std::lock_guard lock(mutex_);
        for (const Sent& sent : sent_) Release(sent.header, report);
        for (WaveHeader* header : queue_) Release(header, report);
        sent_.clear();
        queue_.clear();
        frontOffset_ = 0;
    }
    std::vector<const WaveHeader*> Queued() const {
        std::lock_guard lock(mutex_);
        std::vector<const WaveHeader*> queued;
        for (const Sent& sent : sent_) queued.push_back(sent.header);
        queued.insert(queued.end(), queue_.begin(), queue_.end());
        return queued;
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        maxSize -= maxSize % blockAlign;  // whole frames, so channels stay in step
        qint64 copied = 0;
        std::lock_guard lock(mutex_);
        while (!queue_.empty() && copied < maxSize) {
            WaveHeader* header = queue_.front();
            const qint64 take = std::min<qint64>(header->dwBufferLength - frontOffset_, maxSize - copied);
            std::memcpy(data + copied, header->lpData + frontOffset_, static_cast<std::size_t>(take));
            ApplyVolume(data + copied, take);
            copied += take;
            frontOffset_ += static_cast<std::uint32_t>(take);
            if (frontOffset_ == header->dwBufferLength) {
                queue_.pop_front();
                frontOffset_ = 0;
                sent_.push_back({header, bytesTaken_ + copied});
            }
        }
        bytesTaken_ += copied;
        ReportPlayed();
        // With nothing left to take, the sink stops asking; the buffers still playing are looked
        // after by the timer.
        if (queue_.empty() && !sent_.empty() && !drainCheck_.isActive()) drainCheck_.start();
        return copied;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    struct Sent {
        WaveHeader* header;
        qint64 endByte;  // where the buffer ends in the stream
    };

    // Reports, in order, the buffers the server has played. Called on the sound thread with the
    // lists locked; the header is the GUI thread's to touch, so its flags change there, just
    // before the completion is dispatched.
    void ReportPlayed() {
        if (sent_.empty() || !sink) return;
        const qint64 played = sink->processedUSecs() * bytesPerSecond / 1'000'000;
        while (!sent_.empty() && sent_.front().endByte <= played) {
            WaveHeader* header = sent_.front().header;
            sent_.pop_front();
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [window = window, header] {
                    MarkDone(header);
                    DispatchMessage(window, MM_WOM_DONE, 1, reinterpret_cast<std::intptr_t>(header));
                },
                Qt::QueuedConnection);
        }
    }

    // On the GUI thread, with the lists locked: the completions posted here follow those the
    // sound thread posted before, so all keep queue order.
    void Release(WaveHeader* header, bool report) {
        if (!report) {
            header->dwFlags &= ~WHDR_INQUEUE;
            return;
        }
        MarkDone(header);
        PostMessage(window, MM_WOM_DONE, 1, reinterpret_cast<std::intptr_t>(header));
    }

    static void MarkDone(WaveHeader* header) { header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE; }

    // Scales 16-bit samples by the channel's level; full volume leaves the data alone.
    void ApplyVolume(char* bytes, qint64 size) const {
        const std::uint32_t level = volume;
        if (level == FullVolume) return;
        const std::uint32_t levels[2] = {level & 0xffffu, level >> 16};
        auto* samples = reinterpret_cast<std::int16_t*>(bytes);
        const qint64 count = size / 2;
        for (qint64 i = 0; i < count; ++i) {
            const std::uint32_t channelLevel = levels[channels == 2 ? i % 2 : 0];
            samples[i] = static_cast<std::int16_t>(samples[i] * static_cast<std::int32_t>(channelLevel) / 65535);
        }
    }

    mutable std::mutex mutex_;
    std::deque<WaveHeader*> queue_;  // not yet taken whole by the sink
    std::deque<Sent> sent_;          // taken whole, not yet played
    std::uint32_t frontOffset_ = 0;  // bytes of the first queued buffer already taken
    qint64 bytesTaken_ = 0;          // bytes the sink has taken since it started
    QTimer drainCheck_;
};

// The sink and its source live on a thread of their own, so the sound keeps flowing to the server
// while the GUI thread paints, waits for the X server or is held up by a message box.
struct Device {
    QThread* thread = nullptr;
    QObject* threadContext = nullptr;  // lives on `thread`; the target of calls made there
    QAudioSink* sink = nullptr;
    QueuedBuffers* buffers = nullptr;
};

Device g_device;
std::uint32_t g_volume = FullVolume;

bool AcceptedFormat(const WaveFormatEx& format) {
    return format.wFormatTag == WAVE_FORMAT_PCM && (format.nChannels == 1 || format.nChannels == 2) &&
           format.wBitsPerSample == 16 && format.nSamplesPerSec > 0 &&
           format.nBlockAlign == format.nChannels * 2;
}

// Runs `work` on the sound thread and waits for it.
template <typename Work>
void OnSoundThread(Work&& work) {
    QMetaObject::invokeMethod(g_device.threadContext, std::forward<Work>(work), Qt::BlockingQueuedConnection);
}

void StartSoundThread() {
    if (g_device.thread) return;
    g_device.thread = new QThread;
    g_device.thread->setObjectName("sound");
    g_device.threadContext = new QObject;
    g_device.threadContext->moveToThread(g_device.thread);
    g_device.thread->start(QThread::TimeCriticalPriority);
}

// Drops the queue without telling anyone, for a device that is replaced or closed.
void CloseDevice() {
    if (!g_device.sink) return;
    g_device.buffers->DropAll(false);
    OnSoundThread([] {
        delete g_device.sink;
        delete g_device.buffers;
    });
    g_device.sink = nullptr;
    g_device.buffers = nullptr;
}

}  // namespace

bool WaveOutOpen(int window, const WaveFormatEx& format) {
    CloseDevice();
    if (!AcceptedFormat(format)) return false;
    const QAudioDevice output = QMediaDevices::defaultAudioOutput();
    if (output.isNull()) return false;
    QAudioFormat qtFormat;
    qtFormat.setSampleRate(static_cast<int>(format.nSamplesPerSec));
    qtFormat.setChannelCount(format.nChannels);
    qtFormat.setSampleFormat(QAudioFormat::Int16);
    if (!output.isFormatSupported(qtFormat)) return false;

    StartSoundThread();
    bool started = false;
    OnSoundThread([&] {
        auto* buffers = new QueuedBuffers;
        buffers->window = window;
        buffers->blockAlign = format.nBlockAlign;
        buffers->channels = format.nChannels;
        buffers->volume = g_volume;
        buffers->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        auto* sink = new QAudioSink(output, qtFormat);
        buffers->sink = sink;
        buffers->bytesPerSecond = static_cast<qint64>(format.nSamplesPerSec) * format.nBlockAlign;
        sink->setBufferSize(static_cast<qsizetype>(format.nSamplesPerSec) * format.nBlockAlign *
                            ServerBufferMilliseconds / 1000);
        sink->start(buffers);
        if (sink->error() != QAudio::NoError || sink->state() == QAudio::StoppedState) {
            delete sink;
            delete buffers;
            return;
        }
        g_device.sink = sink;
        g_device.buffers = buffers;
        started = true;
    });
    return started;
}

bool WaveOutIsOpen() { return g_device.sink != nullptr; }

bool WaveOutPrepareHeader(WaveHeader* header) {
    if (!header || !header->lpData) return false;
    const int blockAlign = g_device.buffers ? g_device.buffers->blockAlign : 1;
    if (header->dwBufferLength % blockAlign != 0) return false;
    header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_PREPARED;
    return true;
}

bool WaveOutWrite(WaveHeader* header) {
    QueuedBuffers* buffers = g_device.buffers;
    if (!buffers || !header || !(header->dwFlags & WHDR_PREPARED) || (header->dwFlags & WHDR_INQUEUE))
        return false;
    buffers->Append(header);
    // The sink stops pulling when it finds the queue empty, until it hears of new data.
    QMetaObject::invokeMethod(buffers, [buffers] { emit buffers->readyRead(); }, Qt::QueuedConnection);
    return true;
}

void WaveOutReset() {
    if (g_device.buffers) g_device.buffers->DropAll(true);
}

bool WaveOutGetVolume(std::uint32_t* volume) {
    if (!volume || QMediaDevices::defaultAudioOutput().isNull()) return false;
    *volume = g_volume;
    return true;
}

void WaveOutSetVolume(std::uint32_t volume) {
    g_volume = volume;
    if (g_device.buffers) g_device.buffers->volume = volume;
}

std::vector<const WaveHeader*> WaveOutQueue() {
    return g_device.buffers ? g_device.buffers->Queued() : std::vector<const WaveHeader*>{};
}

void ReleaseWaveOut() {
    if (!g_device.thread) return;
    CloseDevice();
    g_device.thread->quit();
    g_device.thread->wait();
    delete g_device.threadContext;
    delete g_device.thread;
    g_device = Device{};
}

}  // namespace platform
