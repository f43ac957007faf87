// One byte of a page that is no part of an escape sequence, put into the page's cells at the
// cursor: a glyph, or the cursor moves that carriage return and tab make.
#pragma once

#include <cstdint>

// Draws one byte that is not part of an escape sequence (bytes 128-255 arrive negative).
void DrawCharacter(std::int8_t byte);
