#include "colors.h"

PenState Pen;

namespace {

// The lookup of MapIntensity made once for each direction: every colour of the half of ColorTable
// it looks in has a slot of its own in a small table (the multiplier is tried until they do),
// which holds the twin of the colour's first entry. A slot no colour has leaves colours as they
// are. One multiplication and one comparison instead of a search that stops at a different entry
// for every colour.
struct IntensityTable {
    std::uint32_t multiplier = 0;
    std::array<platform::ColorRef, 32> from{};
    std::array<platform::ColorRef, 32> to{};
    std::array<bool, 32> used{};
};

constexpr unsigned Slot(platform::ColorRef colour, std::uint32_t multiplier) { return (colour * multiplier) >> 27; }

constexpr IntensityTable MakeIntensityTable(int first, int offset) {
    for (std::uint32_t multiplier = 0x9E3779B1u;; multiplier += 2) {
        IntensityTable table{multiplier};
        bool clash = false;
        for (int i = first; i < first + 10 && !clash; ++i) {
            const unsigned slot = Slot(ColorTable[i], multiplier);
            if (!table.used[slot]) {
                table.used[slot] = true;
                table.from[slot] = ColorTable[i];
                table.to[slot] = ColorTable[i + offset];
            } else {
                clash = table.from[slot] != ColorTable[i];  // a colour seen before keeps its first entry
            }
        }
        if (!clash) return table;
    }
}

constexpr IntensityTable Brighten = MakeIntensityTable(0, 10);
constexpr IntensityTable Dim = MakeIntensityTable(10, -10);

}  // namespace

platform::ColorRef MapIntensity(platform::ColorRef colour, std::uint8_t bright) {
    // The first match wins: black brightens through entry 0 (not 8) and dims through entry 18.
    const IntensityTable& table = bright == 1 ? Brighten : Dim;
    const unsigned slot = Slot(colour, table.multiplier);
    return table.used[slot] && table.from[slot] == colour ? table.to[slot] : colour;
}
