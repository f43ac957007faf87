// What the folder tree lists, read without the tree: a folder's entries that match its patterns,
// with packs among the folders, in the tree's natural order (folders first, then files, each by
// name without regard to case and with numbers taken by value, whatever the system's language);
// and the paths of a pack's entries. Names are kept as the bytes the file system gave. Nothing
// here needs the widgets; a reader on any thread has a lister of its own.
#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QCollator>
#include <QString>

namespace platform {

struct FolderEntry {
    std::string name;  // bytes
    QString shown;
    bool folder = false;  // a folder, or a pack
    bool pack = false;
};

// Whether the name needs its bytes kept beside its text: the text does not give them back (a name
// that is not UTF-8, or one that starts with a byte order mark, which the decoding drops).
bool TextLosesBytes(const std::string& name);

// The path of `name` in `folder` ("/" is the root).
std::string ChildPath(const std::string& folder, const std::string& name);
// "/" and each folder down to `folder`.
std::vector<std::string> FoldersDownTo(const std::string& folder);
// The patterns of a ";"-separated list, empty ones left out.
std::vector<std::string> SplitPatterns(const std::string& list);

// A file's or a folder's identity, size and time of change, to tell whether it changed since;
// empty when it cannot be examined (a pack inside a pack, a path that has gone).
QByteArray ChangeStamp(const std::string& path);

// The most items the tree makes of one pack: every entry the pack reader lists, and a folder for
// each.
extern const std::size_t MaxItemsInPack;

// The entries' paths inside the pack at `path` (on disk or inside a pack), in the pack's order;
// nothing when it cannot be listed (the pack reader has logged why).
std::optional<std::vector<std::string>> PackEntryPaths(const std::string& path);

// Lists folders for one thread: a collator is not shared between threads.
class FolderLister {
public:
    std::vector<std::string> patterns;
    QCollator collator;

    FolderLister();
    explicit FolderLister(std::vector<std::string> patternList);

    // Listed at all: no hidden entry ("." and ".." too); a file only when a pattern matches it,
    // whatever its case.
    bool Listed(const std::string& name, bool folder) const;
    // The tree's order; names that collate the same go by their bytes.
    bool Before(const FolderEntry& a, const FolderEntry& b) const;
    // The entries in the order of Before.
    std::vector<FolderEntry> Sorted(std::vector<FolderEntry> entries) const;

    // The listed entries of a folder in order; nothing when it cannot be opened, which the user
    // sees as an empty folder. `stop`, when given and set, ends the reading early (the tree that
    // wanted it is gone). What cannot be read or examined is logged to torv.tree.
    std::optional<std::vector<FolderEntry>> List(const std::string& folder,
                                                 const std::atomic<bool>* stop = nullptr) const;
};

// Looks up the collation data ahead of the first listing, which would otherwise wait for it.
void PrepareFolderOrder();

}  // namespace platform
