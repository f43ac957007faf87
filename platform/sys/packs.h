// Packs (zip, lha/lzh, rar, 7z, tar plain and compressed) read in place with libarchive, never
// unpacked to disk. A path into a pack is the pack's path followed by the entry's path inside it
// ("/art/group.zip/sub/page.ans"); a pack inside a pack is reached the same way, to a bounded depth.
// An entry is read whole into memory, and every read is bounded: an entry's size, its expansion
// against the pack's size, the number of entries and the depth of packs in packs. What is refused
// is logged to torv.pack with the library's reason; the caller sees only "no".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pack_names.h"

namespace platform {

struct PackLimits {
    std::int64_t entryBytes = 256 << 20;  // an entry larger than this is not read
    std::int64_t ratio = 1000;            // nor one that expands to more than this times the pack
    std::int64_t ratioFloor = 1 << 20;    // ... unless it is no larger than this
    std::size_t entries = 20000;          // a pack with more entries is not listed
    int depth = 2;                        // packs opened on the way to an entry, the outermost included
};

// One file in a pack: its safe path (see SafeEntryPath), the size the pack declares for it, and
// whether it can be read (an encrypted entry cannot). Folders are not entries of their own: they
// are the paths' leading parts. Links and special files are left out; of entries with the same
// path only the first counts.
struct PackEntry {
    std::string path;
    std::int64_t size = 0;
    bool readable = true;
    bool sizeDeclared = false;  // some packs (a zip written as a stream) leave it to the data
};

// The entries of the pack at `path` (a pack on disk, or a pack inside a pack), in the pack's order.
// Nothing when it is no pack of a known kind, cannot be read whole, or passes a limit. Where the
// entries of the last zip on disk listed lie is kept, so that ReadPackFile goes straight to one.
std::optional<std::vector<PackEntry>> ListPack(const std::string& path, const PackLimits& limits = {});

// True when `path` names something inside a pack on disk: a leading part of it is a regular file.
// Looks at the file system only, not into the pack.
bool IsPackPath(const std::string& path);

// The bytes of the entry that `path` names inside a pack; nothing when it is not a path into a
// pack, the entry is missing or unreadable, or a limit refuses it.
std::optional<std::vector<std::uint8_t>> ReadPackFile(const std::string& path, const PackLimits& limits = {});

// The last `bytes` bytes of that entry (all of it when it is shorter), for records kept at the
// end of a file: the entry is read through as ReadPackFile reads it, under the same limits, but no
// more than those bytes are kept.
std::optional<std::vector<std::uint8_t>> ReadPackFileEnd(const std::string& path, std::size_t bytes,
                                                         const PackLimits& limits = {});

// The same from a pack already in memory (the fuzz target's way in): `inner` is the entry's path.
std::optional<std::vector<std::uint8_t>> ReadPackMemory(const std::vector<std::uint8_t>& pack, const std::string& inner,
                                                       const PackLimits& limits = {});
std::optional<std::vector<PackEntry>> ListPackMemory(const std::vector<std::uint8_t>& pack, const PackLimits& limits = {});

}  // namespace platform
