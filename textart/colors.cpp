#include "colors.h"

PenState Pen;

platform::ColorRef MapIntensity(platform::ColorRef colour, std::uint8_t bright) {
    // The first match wins: black brightens through entry 0 (not 8) and dims through entry 18.
    const int from = bright == 1 ? 0 : 10;
    const int offset = bright == 1 ? 10 : -10;
    for (int i = from; i < from + 10; ++i)
        if (ColorTable[i] == colour) return ColorTable[i + offset];
    return colour;
}
