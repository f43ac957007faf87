// Numbered files with buffered byte reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Opens an existing file for reading (others may read). False when it cannot be opened. A path
// into a pack ("/art/group.zip/page.ans") opens the entry, read whole into memory (see sources.h).
bool OpenFileRead(int n, const std::string& path);
// Creates the file for writing, replacing an existing one (mode 0644).
bool CreateFileWrite(int n, const std::string& path);
void CloseFile(int n);
bool IsFile(int n);

// The next byte, or 0 once the file is exhausted (also for a file that is not open).
std::uint8_t ReadByte(int n);
bool AtEndOfFile(int n);  // true also for a file that is not open
// Reads up to `size` bytes from the read position on; returns how many (0 once exhausted).
std::size_t ReadData(int n, void* buffer, std::size_t size);
std::int64_t FileLength(int n);
void SetFilePosition(int n, std::int64_t position);
// Bytes written; the result is the caller's to check or ignore.
std::size_t WriteData(int n, const void* data, std::size_t size);

// Puts `size` bytes into the file at path as one whole: they are written to a new temporary file
// beside it (file n while it is written, mode 0600), which then takes the place of path in one step.
// So path never holds a partly written file, and a program that has the old file open or mapped
// keeps its copy intact. False, with nothing left behind, when any step fails.
bool WriteWholeFile(int n, const std::string& path, const void* data, std::size_t size);

}  // namespace platform
