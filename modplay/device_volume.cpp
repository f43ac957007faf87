/*
 * Maps track bar positions to wave-out levels and back, eight levels a position.
 */
#include "device_volume.h"

#include <cstdint>

#include "platform/media/wave_out.h"
#include "shell/exit.h"

void SetDeviceVolume(int position) {
    // Position 0 would wrap to 65,535, full volume, so positions start at 1.
    const auto level = static_cast<std::uint16_t>(position * 8 - 1);
    platform::WaveOutSetVolume(level | (static_cast<std::uint32_t>(level) << 16));
}

int ReadDeviceVolume() {
    std::uint32_t volume = 0;
    if (!platform::WaveOutGetVolume(&volume)) ExitWithMessage("Error", "Could not get volume!");
    return static_cast<int>((volume & 0xffffu) >> 3);
}
