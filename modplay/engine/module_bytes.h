// Getting the bytes of a module from a file, with a bound on how much is read. Whether the bytes are
// a module, whole or cut short, is libopenmpt's to judge.
#pragma once

#include <cstdint>
#include <vector>

namespace engine {

// Reads `length` bytes (0: to the end) from `offset` of the regular file at `path`. Returns an engine
// error code, EngineOk when `bytes` holds them.
int ReadModuleFile(const char* path, std::uint64_t offset, std::uint64_t length, std::vector<std::uint8_t>& bytes);

}  // namespace engine
