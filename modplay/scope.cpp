/*
 * Clears a box and joins one sample per pixel column into a trace, whose first segment normally
 * starts at the height where the previous drawing ended.
 */
#include "scope.h"

#include "platform/draw/drawing.h"
#include "platform/ui/windows.h"
#include "shell/exit.h"

std::int16_t ScopePrevY = 0;

namespace {

std::int16_t SampleAt(const char* block, std::uint32_t offset) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(block) + offset;
    // Unsigned bytes keep a low byte of 0x80 or more from sign-extending over the high one; 0x00,
    // 0x80 gives -32768.
    return static_cast<std::int16_t>(bytes[0] | (bytes[1] << 8));
}

}  // namespace

void DrawScope(std::span<const char> samples, int window, const ScopeLayout& layout) {
    if (!platform::StartWindowDrawing(window)) ExitWithMessage("Error", "Could not draw to Window");

    platform::Box(layout.left, layout.top, layout.boxWidth, layout.boxHeight, platform::Rgb(0, 0, 0));
    platform::FrontColor(platform::Rgb(255, 255, 255));

    const int spanBottom = layout.top + layout.boxHeight;
    for (int k = 0; k <= layout.lastIndex; ++k) {
        const std::uint32_t offset = static_cast<std::uint32_t>(k) * static_cast<std::uint16_t>(layout.stride);
        // An empty span stops here at k = 0, before its data pointer is read.
        if (offset + 2 > samples.size()) break;
        const std::int16_t sample = SampleAt(samples.data(), offset);
        // Positive samples rise, as y grows downwards: with divisor 2731 and centre 12, 5462 gives
        // 10.
        const auto y = static_cast<std::int16_t>(layout.centre - sample / layout.divisor);
        // A previous point outside the box's vertical span starts a new trace.
        if (ScopePrevY < layout.top || ScopePrevY > spanBottom) ScopePrevY = y;
        platform::LineTo(layout.left + k, ScopePrevY, layout.left + k + 1, y);
        ScopePrevY = y;
    }
    platform::StopDrawing();
}
