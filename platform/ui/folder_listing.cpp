/*
 * Turns folders and packs into lists of names and puts folder entries in one natural order.
 * FolderLister::List takes each directory entry through KindOf and Listed, decodes the names that
 * remain and hands them to Sorted. Before gives the same order for a single pair, so a caller can
 * place one new entry in a list that Sorted made; the two must agree. File system calls use a
 * name's bytes, while its decoded text serves for display and collation.
 */
#include "folder_listing.h"

#include <dirent.h>
#include <errno.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include <QFile>
#include <QLocale>

#include "platform/core/log.h"
#include "platform/sys/pack_names.h"
#include "platform/sys/packs.h"

namespace platform {
namespace {

// The C locale's collator, which a system without a language (C.UTF-8 too) gives, compares code
// points and ignores the numeric mode: there English, the collation library's neutral order,
// stands in, so that numbers still sort by value.
QLocale CollationLocale() {
    const QLocale locale;
    return locale.language() == QLocale::C ? QLocale(QLocale::English) : locale;
}

enum class Kind { Folder, RegularFile, Other };

// Most file systems say in the folder itself what an entry is; only links, which count as what
// they point at (a broken one as a file), and entries of unknown kind are looked up.
Kind KindOf(const std::string& folder, const dirent& found) {
    if (found.d_type == DT_DIR) return Kind::Folder;
    if (found.d_type == DT_REG) return Kind::RegularFile;
    // Sockets, pipes and devices are settled here without a stat call.
    if (found.d_type != DT_LNK && found.d_type != DT_UNKNOWN) return Kind::Other;
    struct stat info {};
    const std::string path = ChildPath(folder, found.d_name);
    const bool known = stat(path.c_str(), &info) == 0;
    // ENOENT stays silent: it is what a broken link gives, or an entry removed since the folder
    // was read.
    if (!known && errno != ENOENT)
        qCWarning(TreeLog, "%s: cannot be examined, taken as a file: %s", path.c_str(), std::strerror(errno));
    // Other is listed like a file, if a pattern matches, but is never taken for a pack, which has
    // to be a regular file.
    if (!known) return Kind::Other;
    return S_ISDIR(info.st_mode) ? Kind::Folder : S_ISREG(info.st_mode) ? Kind::RegularFile : Kind::Other;
}

}  // namespace

const std::size_t MaxItemsInPack = 2 * PackLimits{}.entries;

bool TextLosesBytes(const std::string& name) { return !IsUtf8(name) || name.starts_with("\xEF\xBB\xBF"); }

// The root already ends in a slash: "/" and "usr" give "/usr", not "//usr".
std::string ChildPath(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// For "/usr/lib" the pieces are "", "usr" and "lib"; the empty one is skipped and the result is
// "/", "/usr", "/usr/lib". Doubled or trailing slashes are skipped the same way, so they add no
// level.
std::vector<std::string> FoldersDownTo(const std::string& folder) {
    std::vector<std::string> folders{"/"};
    std::size_t start = 0;
    while (start < folder.size()) {
        std::size_t end = folder.find('/', start);
        if (end == std::string::npos) end = folder.size();
        if (end > start) folders.push_back(ChildPath(folders.back(), folder.substr(start, end - start)));
        start = end + 1;
    }
    return folders;
}

// "*.png;;*.gif" gives the pieces 0-5, 6-6 and 7-12, and the empty middle one is dropped. Spaces
// are not trimmed: they become part of the pattern.
std::vector<std::string> SplitPatterns(const std::string& list) {
    std::vector<std::string> patterns;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(';', start);
        if (end == std::string::npos) end = list.size();
        if (end > start) patterns.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return patterns;
}

// Reads "inode:size:seconds.nanoseconds". The inode shows a file replaced by another of equal size
// and time. The nanoseconds are not padded, so stamps are compared for equality only, and two
// failed lookups compare as equal.
QByteArray ChangeStamp(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return {};
    return QByteArray::number(static_cast<qulonglong>(info.st_ino)) + ':' +
           QByteArray::number(static_cast<qlonglong>(info.st_size)) + ':' +
           QByteArray::number(static_cast<qlonglong>(info.st_mtim.tv_sec)) + '.' +
           QByteArray::number(static_cast<qlonglong>(info.st_mtim.tv_nsec));
}

// A pack without entries gives an empty list, which is different from the nullopt of a pack that
// cannot be listed.
std::optional<std::vector<std::string>> PackEntryPaths(const std::string& path) {
    std::optional<std::vector<PackEntry>> entries = ListPack(path);
    if (!entries) return std::nullopt;
    std::vector<std::string> paths;
    paths.reserve(entries->size());
    for (PackEntry& entry : *entries) paths.push_back(std::move(entry.path));
    return paths;
}

FolderLister::FolderLister() : collator(CollationLocale()) {
    // With both settings "Page2" comes before "page10". Names that differ only in case collate as
    // equal and need the tie-break by bytes in Before and Sorted.
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
}

FolderLister::FolderLister(std::vector<std::string> patternList) : FolderLister() { patterns = std::move(patternList); }

// `folder` is true for packs too, so they bypass the patterns. Without any patterns no file is
// listed. The pattern "*.PNG" matches "a.png".
bool FolderLister::Listed(const std::string& name, bool folder) const {
    if (name.empty() || name[0] == '.') return false;
    if (folder) return true;
    return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& pattern) {
        return fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
    });
}

bool FolderLister::Before(const FolderEntry& a, const FolderEntry& b) const {
    if (a.folder != b.folder) return a.folder;
    const int order = collator.compare(a.shown, b.shown);
    // The bytes decide between names that collate the same, so "A" (65) comes before "a" (97) and
    // the order never depends on how the disk returned them.
    return order != 0 ? order < 0 : a.name < b.name;
}

// Each name's collation key is made once: comparing two keys is a byte comparison, where the
// collator would take the names apart again at every comparison of the sort.
std::vector<FolderEntry> FolderLister::Sorted(std::vector<FolderEntry> entries) const {
    // Each key carries the index of its entry, so the sort moves only small pairs.
    std::vector<std::pair<QCollatorSortKey, std::size_t>> keys;
    keys.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) keys.emplace_back(collator.sortKey(entries[i].shown), i);
    // The same rule as Before, on prepared keys; a change to one has to be made in the other. The
    // comparison reads `entries`, so nothing may be moved out of it until the sort is done.
    std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
        const FolderEntry &x = entries[a.second], &y = entries[b.second];
        if (x.folder != y.folder) return x.folder;
        const int order = a.first.compare(b.first);
        return order != 0 ? order < 0 : x.name < y.name;
    });
    std::vector<FolderEntry> sorted;
    sorted.reserve(entries.size());
    for (const auto& key : keys) sorted.push_back(std::move(entries[key.second]));
    return sorted;
}

std::optional<std::vector<FolderEntry>> FolderLister::List(const std::string& folder,
                                                           const std::atomic<bool>* stop) const {
    std::vector<FolderEntry> entries;
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        qCWarning(TreeLog, "%s: cannot be read: %s", folder.c_str(), std::strerror(errno));
        return std::nullopt;
    }
    // The flag guards no other data, so a relaxed load is enough. A stopped reading returns the
    // entries gathered so far, sorted, and not nullopt.
    while (!stop || !stop->load(std::memory_order_relaxed)) {
        // readdir returns null both at the end and on an error, and only errno tells them apart.
        // It is cleared on each pass because the stat in KindOf may have left a value behind.
        errno = 0;
        const dirent* found = readdir(dir);
        if (!found) {
            if (errno != 0) qCWarning(TreeLog, "%s: read only in part: %s", folder.c_str(), std::strerror(errno));
            break;
        }
        FolderEntry entry;
        // Copied, because the next readdir may overwrite the record.
        entry.name = found->d_name;
        // Listed would refuse these as well, but skipping them here spares KindOf a possible stat.
        if (entry.name.empty() || entry.name[0] == '.') continue;
        const Kind kind = KindOf(folder, *found);
        // A pack is listed as a folder; a folder named like a pack stays a folder.
        entry.pack = kind == Kind::RegularFile && IsPackName(entry.name);
        entry.folder = kind == Kind::Folder || entry.pack;
        // Can be decided only after the kind is known, since folders and packs need no matching
        // pattern.
        if (!Listed(entry.name, entry.folder)) continue;
        entry.shown = QFile::decodeName(QByteArray::fromStdString(entry.name));
        entries.push_back(std::move(entry));
    }
    closedir(dir);
    return Sorted(std::move(entries));
}

void PrepareFolderOrder() {
    QCollator collator{CollationLocale()};
    collator.setNumericMode(true);
    // The result is not needed: the comparison makes the collator load its data, with the numeric
    // mode that listings use.
    collator.compare(QStringLiteral("p2"), QStringLiteral("p10"));
}

}  // namespace platform
