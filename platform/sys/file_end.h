// The end of a file, for the records that files carry after their contents: read from a file on
// disk without the rest of it, and from an entry in a pack through the pack reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The file's last `count` bytes; nothing when the file is shorter or they cannot be read.
using LastBytes = std::function<std::optional<std::vector<std::uint8_t>>(std::size_t count)>;

// The end of the file at `path`, on disk or in a pack (as OpenSource opens it). On disk each
// call reads only the bytes it asks for; an entry in a pack is read through once, keeping its last
// `mostBytes`, and a call for more gets nothing. An empty procedure when there is no such regular
// file or entry (a folder, a device or a named pipe is not opened at all).
LastBytes OpenFileEnd(const std::string& path, std::size_t mostBytes);

}  // namespace platform
