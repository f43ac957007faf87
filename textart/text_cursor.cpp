#include "text_cursor.h"

#include <algorithm>
#include <limits>

TextCursor Cursor;

std::int16_t CursorValue(long long value) {
    return static_cast<std::int16_t>(std::clamp<long long>(value, std::numeric_limits<std::int16_t>::min(),
                                                           std::numeric_limits<std::int16_t>::max()));
}
