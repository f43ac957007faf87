// The wave-out buffer ring: 33 buffers that the module library decodes into and the wave-out
// device plays back to back. Each buffer the device finishes is decoded into again, queued at the
// end of the device's queue and drawn by the scope, so decoding runs exactly as fast as playback.
#pragma once

#include <array>
#include <cstdint>

#include "modplay/scope.h"
#include "platform/media/wave_out.h"

inline constexpr int SoundRingSize = 33;

// 16-bit stereo PCM at 44,100 Hz; filled once at start-up.
extern platform::WaveFormatEx WaveFormat;
extern std::array<platform::WaveHeader, SoundRingSize> SoundRing;
// Bytes in every buffer: 7,056 in the player (40 ms), 3,528 in the browser (20 ms).
extern std::uint32_t BufferLength;
// Nonzero: finished buffers are not refilled, so the queue drains and the sound stops.
extern std::uint8_t SoundPaused;
// The mode's main window: it opened the device, gets its completions and shows the scope.
extern int SoundWindow;

void FillWaveFormat();

// Opens the wave-out device for `window`; fatal "Could not initialize sound" when it cannot.
void OpenWaveDevice(int window);

// Sizes the buffers for `duration` seconds, rounded to the nearest byte, then allocates and
// prepares the 33 buffers in index order.
void AllocateSoundRing(float duration);

// The ring index of a header; a header outside the ring ends the process.
int FindSoundBuffer(const platform::WaveHeader* header);

// One completion, or one buffer of priming: unless paused, or the device holds the buffer still
// (queued again since the completion was posted), decode the next block of the module into the
// buffer, queue it and draw the scope. Of a batch of completions only the last draws the scope.
void RefillSoundBuffer(const platform::WaveHeader* header, const ScopeLayout& layout);

// Refills every buffer in index order, except those the device still holds.
void PrimeSoundRing(const ScopeLayout& layout);
