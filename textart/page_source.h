// The bytes of the page file (file 0) as the interpreter and the character drawer read them,
// through a buffer of the page's own: the same bytes in the same order as byte-by-byte reads.
#pragma once

#include <cstdint>

// Starts reading file 0, which has just been opened, from its beginning.
void StartPageSource();
// The next byte, or 0 once the file is exhausted.
std::uint8_t NextPageByte();
// True when every byte of the file has been read.
bool PageSourceAtEnd();
// Moves the read position to the end of the file: nothing more is read.
void SkipToPageEnd();
