// Hostile files written by the tests: random text art, modules whose headers promise more than
// the file holds, and the row count a text page must end on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "module_writer.h"

namespace torvtest {

// `size` bytes from a Mersenne Twister with the given seed, each 32-bit output taken as four
// bytes, low byte first: the same bytes on every machine.
std::string RandomBytes(std::uint32_t seed, std::size_t size);

// The bytes with every ESC and SUB replaced, so that nothing in them is an escape sequence or an
// end of text and every byte is simply drawn.
std::string WithoutEscapeAndEnd(std::string bytes);

// The row a page of these bytes (no ESC, no SUB) ends on: CR moves to the start of the next row
// and swallows the byte after it, TAB moves to the next multiple of 8, a byte that arrives in
// column 80 or later first wraps to the next row, every other byte takes one column. The row
// is a 16-bit value that stops at 32767.
int RowsOfPlainText(const std::string& bytes);

// A module written by module_writer whose header declares 64 patterns (the MOD: whose first
// order names pattern 63), though the file holds only the song's own.
std::string WithPatternsBeyondTheEnd(ModuleFormat format, std::string module);
// The module cut off 20 bytes into its first pattern.
std::string CutInsideFirstPattern(ModuleFormat format, const std::string& module);

}  // namespace torvtest
