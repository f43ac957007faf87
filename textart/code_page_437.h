// Text stored in code page 437, the character set of DOS and of the art drawn for it, as the
// characters it stands for.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Appends the character of the byte, as UTF-8: bytes below 0x80 are ASCII; the upper half gives
// the accented letters, Greek, box-drawing, block and mathematical characters of the code page
// (0xFF is the no-break space).
void AppendCodePage437(std::string& text, std::uint8_t byte);

// The bytes as UTF-8, each by AppendCodePage437.
std::string CodePage437Text(std::string_view bytes);
