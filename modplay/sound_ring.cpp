#include "sound_ring.h"

#include <cmath>
#include <new>
#include <span>
#include <string>

#include "modplay/module_library.h"
#include "shell/exit.h"

platform::WaveFormatEx WaveFormat;
std::array<platform::WaveHeader, SoundRingSize> SoundRing{};
std::uint32_t BufferLength = 0;
std::uint8_t SoundPaused = 0;
int SoundWindow = -1;

namespace {

std::span<const char> SamplesOf(const platform::WaveHeader& buffer) {
    return buffer.lpData ? std::span<const char>(buffer.lpData, buffer.dwBufferLength) : std::span<const char>();
}

}  // namespace

void FillWaveFormat() {
    WaveFormat.wFormatTag = platform::WAVE_FORMAT_PCM;
    WaveFormat.nChannels = 2;
    WaveFormat.nSamplesPerSec = 44100;
    WaveFormat.wBitsPerSample = 16;
    WaveFormat.nBlockAlign = static_cast<std::uint16_t>(WaveFormat.nChannels * (WaveFormat.wBitsPerSample / 8));
    WaveFormat.nAvgBytesPerSec = WaveFormat.nSamplesPerSec * WaveFormat.nBlockAlign;
    WaveFormat.cbSize = 0;
}

void OpenWaveDevice(int window) {
    SoundWindow = window;
    if (!platform::WaveOutOpen(window, WaveFormat)) ExitWithMessage("Error", "Could not initialize sound");
}

void AllocateSoundRing(float duration) {
    // Rounded, not truncated: the single-precision 0.04 and 0.02 lie just below the decimal values,
    // and truncating would give 7,055 and 3,527 bytes, which are not whole frames.
    BufferLength = static_cast<std::uint32_t>(std::lround(static_cast<double>(WaveFormat.nAvgBytesPerSec) * duration));
    for (int i = 0; i < SoundRingSize; ++i) {
        platform::WaveHeader& header = SoundRing[i];
        // A block the device still holds stays allocated; any other earlier block is given back.
        if (!(header.dwFlags & platform::WHDR_INQUEUE)) delete[] header.lpData;
        header = platform::WaveHeader{};
        header.lpData = new (std::nothrow) char[BufferLength]();
        if (!header.lpData) ExitWithMessage("Error", "Could not allocate memory for buffer: " + std::to_string(i));
        header.dwBufferLength = BufferLength;
        if (!platform::WaveOutPrepareHeader(&header))
            ExitWithMessage("Error", "Could not prepare handle for buffer: " + std::to_string(i));
    }
}

int FindSoundBuffer(const platform::WaveHeader* header) {
    for (int i = 0; i < SoundRingSize; ++i)
        if (header == &SoundRing[i]) return i;
    ExitWithMessage("Error", "Unknown soundbuffer handle: " + std::to_string(reinterpret_cast<std::uintptr_t>(header)));
}

void RefillSoundBuffer(const platform::WaveHeader* header, const ScopeLayout& layout) {
    if (SoundPaused) return;
    const int i = FindSoundBuffer(header);
    platform::WaveHeader& buffer = SoundRing[i];
    // A buffer the device holds has sound in it not yet heard. It is met here when priming finds a
    // buffer still queued from before a pause, and when a reset's completion is handled after the
    // buffer was queued again (Stop or Pause, then Play, in one batch of events): decoding into it
    // would replace that sound and play the module's blocks out of order.
    if (buffer.dwFlags & platform::WHDR_INQUEUE) return;
    if (ModuleLibrary::MusicDecode(ModuleLibraryNumber, buffer.lpData, BufferLength) == 0)
        ExitWithMessage("Error", "Could not write to buffer: " + std::to_string(i));
    platform::WaveOutWrite(&buffer);
    // Completions come in batches: the scope shows the newest buffer of each, as drawing it for
    // each buffer would only be overdrawn within the same turn.
    // The scope shows the buffer two places on, not the next one: the one heard a little later.
    if (platform::WaveOutCompletionsToFollow() == 0)
        DrawScope(SamplesOf(SoundRing[(i + 2) % SoundRingSize]), SoundWindow, layout);
}

void PrimeSoundRing(const ScopeLayout& layout) {
    // Buffers still queued from before a pause are left as they are (see RefillSoundBuffer).
    for (platform::WaveHeader& header : SoundRing) RefillSoundBuffer(&header, layout);
}
