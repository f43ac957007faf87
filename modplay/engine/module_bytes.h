// Getting the bytes of a module: from a file or from memory, and a check that the file holds every
// header and pattern it declares.
#pragma once

#include <cstdint>
#include <vector>

namespace engine {

// Reads `length` bytes (0: to the end) from `offset` of the regular file at `path`. Returns an engine
// error code, EngineOk when `bytes` holds them.
int ReadModuleFile(const char* path, std::uint64_t offset, std::uint64_t length, std::vector<std::uint8_t>& bytes);

// False when the bytes are a MOD, S3M, XM or IT module whose headers or pattern data run past the end:
// a truncated or damaged file. Sample data cut short at the end is allowed (it plays as silence), as
// is every other format, which libopenmpt judges alone.
bool DeclaredStructureFits(const std::uint8_t* data, std::size_t size);

}  // namespace engine
