// Shared by the fuzz targets: the platform offscreen, message boxes swallowed, and the end of the
// process turned into an exception, so a fatal message ends one input, not the fuzzer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace torvfuzz {

struct ProcessEnded {};

// Brings up the platform once (offscreen toolkit, hooks). Safe to call for every input.
void InitOnce();

// Writes the input to a private file with the given extension and returns its path; the same
// path is reused, so the file system does not fill up.
std::string InputFile(const std::uint8_t* data, std::size_t size, const std::string& extension);

}  // namespace torvfuzz
