// A pack's entries grouped into the folders the tree shows inside it: the leading parts of the
// entries' paths are its folders, and the entries the patterns list (packs inside it among the
// folders) lie in them. Nothing here reads a pack.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "folder_listing.h"

namespace platform {

// Entries nested this deep or deeper inside a pack are left out (real packs nest a few folders).
inline constexpr int MaxFoldersInPack = 64;

// The entries and folders of each folder of the pack, by the folder's path inside the pack ("" for
// the pack itself), not yet in order; hidden names, and what lies in them, are left out. Nothing,
// so that the pack shows empty, when there would be more than MaxItemsInPack. What is left out is
// logged to torv.tree under `packPath`.
using PackFolders = std::map<std::string, std::vector<FolderEntry>>;
std::optional<PackFolders> GroupInFolders(const std::string& packPath, const std::vector<std::string>& entryPaths,
                                          const FolderLister& lister);

}  // namespace platform
