// The text-art colours: the fixed table of 20 colours, the pen (current colours) and the lookup
// that brightens or dims a colour.
#pragma once

#include <array>
#include <cstdint>

#include "platform/draw/drawing.h"

// Entries 0-7 are the normal colours, 10-17 their bright twins (entry i + 10). Entries 8, 9, 18
// and 19 are never selected by a colour code; they stay black and still take part in the lookup.
inline constexpr std::array<platform::ColorRef, 20> ColorTable = {
    0x000000, 0x00007F, 0x007F00, 0x007F7F, 0x7F0000, 0x7F007F, 0x7F7F00, 0x7F7F7F, 0x000000, 0x000000,
    0x1F1F1F, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF, 0x000000, 0x000000,
};

inline constexpr platform::ColorRef StartForeground = 0x7F7F7F;
inline constexpr platform::ColorRef StartBackground = 0x000000;

struct PenState {
    // Always the effective colour: brightening is applied to the stored value itself.
    platform::ColorRef foreground = StartForeground;
    // Always one of the normal entries 0-7; there is no bright background.
    platform::ColorRef background = StartBackground;
    std::uint8_t foregroundBright = 0;
};

// One pen for the whole process; pages do not reset it.
extern PenState Pen;

// bright 1: the bright twin of the first normal entry equal to colour; bright 0: the normal twin
// of the first bright entry equal to colour. A colour with no such entry comes back unchanged.
platform::ColorRef MapIntensity(platform::ColorRef colour, std::uint8_t bright);
