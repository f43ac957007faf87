// The bytes of the page file (file 0) as the interpreter and the character drawer read them,
// through a buffer of the page's own: the same bytes in the same order as byte-by-byte reads.
#pragma once

#include <cstddef>
#include <cstdint>

// How many bytes the buffer reads ahead at a time.
inline constexpr std::size_t PageBufferBytes = 64 * 1024;

// The bytes read ahead and not yet taken; kept here so that taking one is inline. `end` points at
// a 0 byte the file did not give: a scan for digits or separators stops there without a look at
// `end` for every byte.
struct PageBuffer {
    const std::uint8_t* next = nullptr;
    const std::uint8_t* end = nullptr;
};
extern PageBuffer PageBytes;

// Refills the buffer and takes its first byte, or 0 once the file is exhausted.
std::uint8_t RefillPageByte();
// True when the file has nothing more to read (the buffer being empty).
bool PageFileAtEnd();

// Starts reading file 0, which has just been opened, from its beginning.
void StartPageSource();
// The next byte, or 0 once the file is exhausted.
inline std::uint8_t NextPageByte() { return PageBytes.next != PageBytes.end ? *PageBytes.next++ : RefillPageByte(); }
// True when every byte of the file has been read.
inline bool PageSourceAtEnd() { return PageBytes.next == PageBytes.end && PageFileAtEnd(); }
// Moves the read position to the end of the file: nothing more is read.
void SkipToPageEnd();
