// The wave-out device's connection to the sound server: libpulse's threaded main loop (the
// server's own thread), the connection, one playback stream and its clock. What is queued and when
// a buffer counts as heard is the device's own (wave_out.cpp), which alone includes this.
//
// The server holds the stream back until its buffer is full, or until told to start, and stops it
// when it runs dry: so nothing written is ever skipped and the stream's clock stands still while
// nothing plays. When it runs dry the clock stops short of the end by what the sink still holds;
// the server says where it ran dry, and all before is heard.
//
// Unless said otherwise, every call here is made with the loop's lock held (SoundServerLock), on
// either thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace platform {

// The loop's lock, held while it lives.
class SoundServerLock {
public:
    SoundServerLock();
    ~SoundServerLock();
    SoundServerLock(const SoundServerLock&) = delete;
    SoundServerLock& operator=(const SoundServerLock&) = delete;
};

// The highest sample rate a stream may have.
extern const std::uint32_t HighestSoundRate;

// Starts the server's thread once; false when it cannot be started. Without the lock.
bool StartSoundServerThread();
// Whether the thread runs; taking the lock needs it. Without the lock.
bool SoundServerThreadRuns();

// Connects to the sound server once; true while the connection stands.
bool ConnectToSoundServer();

// What the stream tells the device, on the server's thread: it has room for more, and its clock
// has moved other than by playing (it ran dry, or its timing is known again after a new start).
struct StreamEvents {
    void (*writable)();
    void (*clockMoved)();
};

// Replaces the stream with a new one of 16-bit samples, little-endian, in the given rate and
// channels, holding about `bufferMilliseconds` ahead of what is heard.
bool OpenSoundStream(std::uint32_t rate, std::uint8_t channels, int bufferMilliseconds, StreamEvents events);
void DropSoundStream();
bool HasSoundStream();
// The stream is open and the server takes sound for it.
bool SoundStreamReady();

// Bytes of one frame of the stream's format.
std::size_t StreamFrameBytes();
// Whole frames of room the server has for the stream now; nothing when the server cannot say.
// Only for a ready stream.
std::optional<std::size_t> StreamRoom();
// Writes `size` bytes, or as many whole frames as the server has room for, in one block in place
// in the server's memory, which `fill` fills; the bytes written, 0 on a refusal (logged).
std::size_t WriteToSoundStream(std::size_t size, void (*fill)(char* target, std::size_t size));
// Bytes written since the stream was opened.
std::uint64_t StreamBytesWritten();
// Bytes of the stream heard so far, by the stream's clock (interpolated between the server's
// timing reports) or where it last ran dry. A stream that is gone plays nothing more: all of it
// counts as heard.
std::uint64_t StreamBytesHeard();
// Started by the server and not run dry since.
bool StreamPlaying();
// The stream holds sound not yet heard and does not play it: it waits for a full buffer.
bool StreamWaitsToStart();
// Has the server play what the stream holds, full buffer or not.
void StartSoundStream();

// The stream's bytes that play in `duration`, and the time `bytes` take to play.
std::uint64_t StreamBytesOf(std::chrono::microseconds duration);
std::chrono::microseconds StreamDurationOf(std::uint64_t bytes);

// Drops the stream and the connection and stops the server's thread. Without the lock.
void CloseSoundServer();

}  // namespace platform
