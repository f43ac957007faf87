// Digests of bytes: a name for a block of data that changes whenever the data does.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// The SHA-256 of the bytes, as 64 lowercase hexadecimal digits.
std::string Sha256Hex(const void* data, std::size_t size);

}  // namespace platform
