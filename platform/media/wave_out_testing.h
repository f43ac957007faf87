// What the tests ask of the wave-out device beyond what the program does (wave_out.h).
#pragma once

#include <vector>

#include "wave_out.h"

namespace platform {

// The queued headers, first to play first.
std::vector<const WaveHeader*> WaveOutQueue();

}  // namespace platform
