#include "wave_out.h"

#include <algorithm>
#include <cstring>
#include <deque>

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QIODevice>
#include <QMediaDevices>
#include <QPointer>

#include "messages.h"

namespace platform {
namespace {

// What the sound server holds ahead of the queue. Small, so that a buffer reported finished is
// about to be heard, and stopping the queue stops the sound soon after.
constexpr int ServerBufferMilliseconds = 60;

constexpr std::uint32_t FullVolume = 0xffff'ffffu;

// The sink pulls from this device; it serves the queued buffers in order and reports each one
// as finished once the sink has taken its last byte.
class QueuedBuffers : public QIODevice {
public:
    int window = -1;
    int blockAlign = 4;
    int channels = 2;
    std::uint32_t volume = FullVolume;
    std::deque<WaveHeader*> queue;
    std::uint32_t frontOffset = 0;  // bytes of the first buffer already taken

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override {
        qint64 bytes = -static_cast<qint64>(frontOffset);
        for (const WaveHeader* header : queue) bytes += header->dwBufferLength;
        return bytes + QIODevice::bytesAvailable();
    }

    void Finish(WaveHeader* header) {
        header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
        PostMessage(window, MM_WOM_DONE, 1, reinterpret_cast<std::intptr_t>(header));
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        maxSize -= maxSize % blockAlign;  // whole frames, so channels stay in step
        qint64 copied = 0;
        while (!queue.empty() && copied < maxSize) {
            WaveHeader* header = queue.front();
            const qint64 take = std::min<qint64>(header->dwBufferLength - frontOffset, maxSize - copied);
            std::memcpy(data + copied, header->lpData + frontOffset, static_cast<std::size_t>(take));
            ApplyVolume(data + copied, take);
            copied += take;
            frontOffset += static_cast<std::uint32_t>(take);
            if (frontOffset == header->dwBufferLength) {
                queue.pop_front();
                frontOffset = 0;
                Finish(header);
            }
        }
        return copied;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    // Scales 16-bit samples by the channel's level; full volume leaves the data alone.
    void ApplyVolume(char* bytes, qint64 size) const {
        if (volume == FullVolume) return;
        const std::uint32_t levels[2] = {volume & 0xffffu, volume >> 16};
        auto* samples = reinterpret_cast<std::int16_t*>(bytes);
        const qint64 count = size / 2;
        for (qint64 i = 0; i < count; ++i) {
            const std::uint32_t level = levels[channels == 2 ? i % 2 : 0];
            samples[i] = static_cast<std::int16_t>(samples[i] * static_cast<std::int32_t>(level) / 65535);
        }
    }
};

struct Device {
    QPointer<QAudioSink> sink;
    QPointer<QueuedBuffers> buffers;
};

Device g_device;
std::uint32_t g_volume = FullVolume;

bool AcceptedFormat(const WaveFormatEx& format) {
    return format.wFormatTag == WAVE_FORMAT_PCM && (format.nChannels == 1 || format.nChannels == 2) &&
           format.wBitsPerSample == 16 && format.nSamplesPerSec > 0 &&
           format.nBlockAlign == format.nChannels * 2;
}

// Drops the queue without telling anyone, for a device that is replaced.
void CloseDevice() {
    if (g_device.buffers) {
        for (WaveHeader* header : g_device.buffers->queue) header->dwFlags &= ~WHDR_INQUEUE;
        g_device.buffers->queue.clear();
    }
    delete g_device.sink.data();
    delete g_device.buffers.data();
    g_device = Device{};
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

    // Both live as long as the application object, which deletes them when the process ends.
    auto* buffers = new QueuedBuffers;
    buffers->setParent(QCoreApplication::instance());
    buffers->window = window;
    buffers->blockAlign = format.nBlockAlign;
    buffers->channels = format.nChannels;
    buffers->volume = g_volume;
    buffers->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    auto* sink = new QAudioSink(output, qtFormat, QCoreApplication::instance());
    sink->setBufferSize(static_cast<qsizetype>(format.nSamplesPerSec) * format.nBlockAlign *
                        ServerBufferMilliseconds / 1000);
    sink->start(buffers);
    if (sink->error() != QAudio::NoError || sink->state() == QAudio::StoppedState) {
        delete sink;
        delete buffers;
        return false;
    }
    g_device.sink = sink;
    g_device.buffers = buffers;
    return true;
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
    header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    buffers->queue.push_back(header);
    // The sink stops pulling when it finds the queue empty, until it hears of new data.
    emit buffers->readyRead();
    return true;
}

void WaveOutReset() {
    QueuedBuffers* buffers = g_device.buffers;
    if (!buffers) return;
    std::deque<WaveHeader*> dropped;
    dropped.swap(buffers->queue);
    buffers->frontOffset = 0;
    for (WaveHeader* header : dropped) buffers->Finish(header);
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
    std::vector<const WaveHeader*> queued;
    if (g_device.buffers)
        for (const WaveHeader* header : g_device.buffers->queue) queued.push_back(header);
    return queued;
}

}  // namespace platform
