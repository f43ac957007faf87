// The names of packs and of their entries, without reading any pack: which file names are packs,
// and the safe form of an entry's name (a relative path of UTF-8 folders and a file name, never one
// that climbs out of the pack).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// True for a file name that ends in a pack's extension (zip, lha, lzh, rar, 7z, tar, and tar
// compressed: tgz, tar.gz, tbz2, tar.bz2, txz, tar.xz, tzst, tar.zst), in any case.
bool IsPackName(std::string_view name);

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool IsUtf8(std::string_view text);

// An entry's name as the pack stores it, decoded to UTF-8, made into a path inside the pack:
// leading, doubled and trailing slashes and "." folders dropped, so an absolute name becomes
// relative. Empty when no name is left, when a folder is "..", or when the name is not UTF-8.
std::optional<std::string> SafeEntryPath(std::string_view name);

}  // namespace platform
