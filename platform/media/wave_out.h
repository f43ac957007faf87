// The wave-out device: 16-bit PCM played from a queue of caller-owned buffers on the default
// sound output, with WINMM's model. The caller prepares headers, queues them in order, and learns
// of each buffer the device has played through MM_WOM_DONE (wParam 1, lParam the header's
// address), posted to the window that opened the device and dispatched on the GUI thread in
// queue order. A buffer stays queued until it has been heard, so the queue is all the sound
// still to come. Buffers that finish within a few tens of milliseconds of each other are reported
// in one batch, back to back in one turn of the GUI thread, each at most 80 ms after it was heard.
// There is one device per process.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

// WAVEFORMATEX.
struct WaveFormatEx {
    std::uint16_t wFormatTag = 0;
    std::uint16_t nChannels = 0;
    std::uint32_t nSamplesPerSec = 0;
    std::uint32_t nAvgBytesPerSec = 0;
    std::uint16_t nBlockAlign = 0;
    std::uint16_t wBitsPerSample = 0;
    std::uint16_t cbSize = 0;
};
constexpr std::uint16_t WAVE_FORMAT_PCM = 1;

// WAVEHDR. The data block stays the caller's; the device keeps only the header's address.
struct WaveHeader {
    char* lpData = nullptr;
    std::uint32_t dwBufferLength = 0;
    std::uint32_t dwBytesRecorded = 0;
    std::uintptr_t dwUser = 0;
    std::uint32_t dwFlags = 0;
    std::uint32_t dwLoops = 0;
    WaveHeader* lpNext = nullptr;
    std::uintptr_t reserved = 0;
};
constexpr std::uint32_t WHDR_DONE = 0x01;
constexpr std::uint32_t WHDR_PREPARED = 0x02;
constexpr std::uint32_t WHDR_INQUEUE = 0x10;

// Opens the default output in the given format (16-bit PCM, mono or stereo) and sends completions
// to `window`. False when there is no output or it refuses the format. Opening again drops the
// buffers still queued, without completions, and uses the new window.
bool WaveOutOpen(int window, const WaveFormatEx& format);

// Marks a header prepared; false for a header without data or a length that is not whole frames.
bool WaveOutPrepareHeader(WaveHeader* header);
// Queues a prepared buffer behind the others. False, and nothing queued, when the device is not
// open, the header is not prepared or it is queued already.
bool WaveOutWrite(WaveHeader* header);
// Drops every queued buffer; each is reported as finished, in queue order. What the sound server
// already holds (up to 200 ms) still plays.
void WaveOutReset();

// Volume of the default output: left level in the low 16 bits, right level in the high 16 bits,
// 0 (silent) to 65535 (full, the level at start). Reading fails when there is no output at all.
// The volume covers everything the process plays: the movies' sound follows it too.
bool WaveOutGetVolume(std::uint32_t* volume);
void WaveOutSetVolume(std::uint32_t volume);

// While a completion is dispatched: how many completions of the same batch follow it. 0 for the
// last of a batch, for a reset's completions and outside a dispatch. Lets a caller do once per
// batch what it need not do for every buffer.
int WaveOutCompletionsToFollow();

}  // namespace platform
