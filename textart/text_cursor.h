// The character cell the next glyph goes to, and the position kept by the save-cursor sequence.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

struct TextCursor {
    std::int16_t column = 0;
    std::int16_t row = 0;
    std::int16_t savedColumn = 0;
    std::int16_t savedRow = 0;
};

// One cursor for the whole process. A page resets column and row; the saved position carries over.
extern TextCursor Cursor;

// Cursor arithmetic is 16-bit. It saturates rather than wraps, so that a very long file can never
// come round to row 0 again and draw over the top of its page.
inline std::int16_t CursorValue(long long value) {
    return static_cast<std::int16_t>(std::clamp<long long>(value, std::numeric_limits<std::int16_t>::min(),
                                                           std::numeric_limits<std::int16_t>::max()));
}
