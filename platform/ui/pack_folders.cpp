#include "pack_folders.h"

#include <algorithm>
#include <set>

#include "platform/core/log.h"
#include "platform/sys/pack_names.h"

namespace platform {

std::optional<PackFolders> GroupInFolders(const std::string& packPath, const std::vector<std::string>& entryPaths,
                                          const FolderLister& lister) {
    PackFolders folders;
    std::set<std::string> made;
    std::size_t tooDeep = 0, items = 0;
    for (const std::string& entryPath : entryPaths) {
        // Each level costs the tree an item and the path a copy: a name of nested folders as long
        // as a zip allows would take minutes to list.
        if (std::count(entryPath.begin(), entryPath.end(), '/') >= MaxFoldersInPack) {
            ++tooDeep;
            continue;
        }
        std::string parent;
        std::size_t start = 0;
        for (;;) {
            const std::size_t end = entryPath.find('/', start);
            FolderEntry entry;
            entry.name = entryPath.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (entry.name.empty() || entry.name[0] == '.') break;  // hidden, and what is in it
            entry.shown = QString::fromUtf8(entry.name);
            const std::string path = parent.empty() ? entry.name : parent + "/" + entry.name;
            if (end == std::string::npos) {
                entry.pack = IsPackName(entry.name);
                entry.folder = entry.pack;
                if (lister.Listed(entry.name, entry.folder)) {
                    folders[parent].push_back(std::move(entry));
                    ++items;
                }
                break;
            }
            entry.folder = true;
            if (made.insert(path).second) {
                folders[parent].push_back(std::move(entry));
                ++items;
            }
            parent = path;
            start = end + 1;
        }
        // Entries the reader allows, each in folders of its own, would make a million items.
        if (items > MaxItemsInPack) {
            qCWarning(TreeLog, "%s: more than %zu entries and folders, shown empty", packPath.c_str(), MaxItemsInPack);
            return std::nullopt;
        }
    }
    if (tooDeep > 0)
        qCWarning(TreeLog, "%s: %zu entries inside %d folders or more left out", packPath.c_str(), tooDeep,
                  MaxFoldersInPack);
    return folders;
}

}  // namespace platform
