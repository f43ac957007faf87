#include "folder_tree.h"

#include <dirent.h>
#include <errno.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include <QCollator>
#include <QFile>
#include <QFileIconProvider>
#include <QFileSystemWatcher>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QPersistentModelIndex>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>

#include "platform/core/log.h"
#include "platform/core/messages.h"
#include "platform/sys/pack_names.h"
#include "platform/sys/packs.h"
#include "window_internals.h"

namespace platform {
namespace {

// The toolkit's own file-system model leaves out names that are not UTF-8, which Linux allows:
// this one reads folders itself and keeps every name as the bytes the file system gave.
// A pack is a folder too (FolderRole), read with the pack reader instead of the file system
// (PackRole); the folders inside it are made when the pack is read, so only packs are read lazily.
// Entries nested deeper than this inside a pack are not listed (real packs nest a few folders).
constexpr int MaxFoldersInPack = 64;
// Nor are the entries of a pack that would list more items than this, its folders included: every
// entry the pack reader lists, and a folder for each.
const std::size_t MaxItemsInPack = 2 * PackLimits{}.entries;

// An item keeps only its name: its path is its folders' names and its own. The name is the item's
// text, except where the text does not give the bytes back (a name that is not UTF-8, or that
// starts with a byte order mark, which the decoding drops); those keep their bytes in NameRole.
// A pack's StampRole says which version of the file it was read from.
enum ItemRole { NameRole = Qt::UserRole + 1, FolderRole, ReadRole, PackRole, StampRole };

// Whether the name needs its bytes kept beside its text.
bool TextLosesBytes(const std::string& name) { return !IsUtf8(name) || name.starts_with("\xEF\xBB\xBF"); }

struct Entry {
    std::string name;  // bytes
    QString shown;
    bool folder = false;  // a folder, or a pack
    bool pack = false;
};

// The theme's icon for packages, or, where the theme has none, the folder icon with a zip
// fastener down its middle, so that a pack never looks like a plain folder.
QIcon PackIcon(const QIcon& folder) {
    const QIcon themed = QIcon::fromTheme(QStringLiteral("package-x-generic"));
    if (!themed.isNull()) return themed;
    QPixmap pixmap = folder.pixmap(16, 16);
    if (pixmap.isNull()) {
        pixmap = QPixmap(16, 16);
        pixmap.fill(QColor(0xD8, 0xB0, 0x60));
    }
    QPainter painter(&pixmap);
    const int middle = pixmap.width() / 2 - 1;
    painter.fillRect(middle, 2, 2, pixmap.height() - 4, QColor(0x30, 0x30, 0x30));
    for (int y = 3; y < pixmap.height() - 3; y += 2)
        painter.fillRect(y % 4 == 1 ? middle - 1 : middle + 2, y, 1, 1, QColor(0x30, 0x30, 0x30));
    painter.fillRect(middle - 1, pixmap.height() - 5, 4, 3, QColor(0xC0, 0xC0, 0xC0));
    painter.end();
    return QIcon(pixmap);
}

// The C locale's collator, which a system without a language (C.UTF-8 too) gives, compares code
// points and ignores the numeric mode: there English, the collation library's neutral order,
// stands in, so that numbers still sort by value.
QLocale CollationLocale() {
    const QLocale locale;
    return locale.language() == QLocale::C ? QLocale(QLocale::English) : locale;
}

// Lists folders for one thread: a collator is not shared between threads, so each reader has its
// own.
class FolderLister {
public:
    std::vector<std::string> patterns;
    QCollator collator{CollationLocale()};

    FolderLister() {
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        collator.setNumericMode(true);
    }
    explicit FolderLister(std::vector<std::string> patternList) : FolderLister() { patterns = std::move(patternList); }

    static std::string ChildPath(const std::string& folder, const std::string& name) {
        return folder == "/" ? "/" + name : folder + "/" + name;
    }

    bool Listed(const std::string& name, bool folder) const {
        if (name.empty() || name[0] == '.') return false;  // hidden entries, "." and ".."
        if (folder) return true;
        return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& pattern) {
            return fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
        });
    }

    bool Before(const Entry& a, const Entry& b) const {
        if (a.folder != b.folder) return a.folder;
        const int order = collator.compare(a.shown, b.shown);
        return order != 0 ? order < 0 : a.name < b.name;
    }

    // The listed entries of a folder in order; nothing when it cannot be opened, which the user
    // sees as an empty folder.
    // `stop`, when given and set, ends the reading early (the tree that wanted it is gone).
    std::optional<std::vector<Entry>> List(const std::string& folder, const std::atomic<bool>* stop = nullptr) const {
        std::vector<Entry> entries;
        DIR* dir = opendir(folder.c_str());
        if (!dir) {
            qCWarning(TreeLog, "%s: cannot be read: %s", folder.c_str(), std::strerror(errno));
            return std::nullopt;
        }
        while (!stop || !stop->load(std::memory_order_relaxed)) {
            errno = 0;
            const dirent* found = readdir(dir);
            if (!found) {
                if (errno != 0)
                    qCWarning(TreeLog, "%s: read only in part: %s", folder.c_str(), std::strerror(errno));
                break;
            }
            Entry entry;
            entry.name = found->d_name;
            if (entry.name.empty() || entry.name[0] == '.') continue;
            const Kind kind = KindOf(folder, *found);
            // A pack is listed as a folder; a folder named like a pack stays a folder.
            entry.pack = kind == Kind::RegularFile && IsPackName(entry.name);
            entry.folder = kind == Kind::Folder || entry.pack;
            if (!Listed(entry.name, entry.folder)) continue;
            entry.shown = QFile::decodeName(QByteArray::fromStdString(entry.name));
            entries.push_back(std::move(entry));
        }
        closedir(dir);
        return Sorted(std::move(entries));
    }

    enum class Kind { Folder, RegularFile, Other };

    // Most file systems say in the folder itself what an entry is; only links, which count as
    // what they point at (a broken one as a file), and entries of unknown kind are looked up.
    static Kind KindOf(const std::string& folder, const dirent& found) {
        if (found.d_type == DT_DIR) return Kind::Folder;
        if (found.d_type == DT_REG) return Kind::RegularFile;
        if (found.d_type != DT_LNK && found.d_type != DT_UNKNOWN) return Kind::Other;
        struct stat info {};
        const std::string path = ChildPath(folder, found.d_name);
        const bool known = stat(path.c_str(), &info) == 0;
        if (!known && errno != ENOENT)
            qCWarning(TreeLog, "%s: cannot be examined, taken as a file: %s", path.c_str(), std::strerror(errno));
        if (!known) return Kind::Other;
        return S_ISDIR(info.st_mode) ? Kind::Folder : S_ISREG(info.st_mode) ? Kind::RegularFile : Kind::Other;
    }

    // The entries in the order of Before. Each name's collation key is made once: comparing two
    // keys is a byte comparison, where the collator would take the names apart again at every
    // comparison of the sort (most of the time a big folder took).
    std::vector<Entry> Sorted(std::vector<Entry> entries) const {
        std::vector<std::pair<QCollatorSortKey, std::size_t>> keys;
        keys.reserve(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) keys.emplace_back(collator.sortKey(entries[i].shown), i);
        std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
            const Entry &x = entries[a.second], &y = entries[b.second];
            if (x.folder != y.folder) return x.folder;
            const int order = a.first.compare(b.first);
            return order != 0 ? order < 0 : x.name < y.name;
        });
        std::vector<Entry> sorted;
        sorted.reserve(entries.size());
        for (const auto& key : keys) sorted.push_back(std::move(entries[key.second]));
        return sorted;
    }

};

class FolderModel : public QStandardItemModel {
public:
    std::vector<std::string> patterns;
    QFileSystemWatcher watcher;
    FolderLister lister;

    FolderModel() {
        QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &watcher,
                         [this](const QString& path) { Refresh(path); });
        QObject::connect(&watcher, &QFileSystemWatcher::fileChanged, &watcher,
                         [this](const QString& path) { RefreshPack(path); });
    }

    // The icon comes from the item's kind when it is shown, so that an item need not carry one; its
    // tool tip is asked for when the pointer rests on it.
    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::ToolTipRole && index.isValid()) {
            const QString tip = FolderTreeTip(this, PathOf(itemFromIndex(index)));
            return tip.isEmpty() ? QVariant() : QVariant(tip);
        }
        if (role != Qt::DecorationRole || !index.isValid()) return QStandardItemModel::data(index, role);
        const QStandardItem* item = itemFromIndex(index);
        const Icons& icons = IconsOnce();
        return item->data(PackRole).toBool() ? icons.pack : item->data(FolderRole).toBool() ? icons.folder : icons.file;
    }

    bool hasChildren(const QModelIndex& parent) const override {
        const QStandardItem* item = ItemOf(parent);
        if (item != invisibleRootItem() && item->data(FolderRole).toBool() && !item->data(ReadRole).toBool())
            return true;  // not read yet: assume there is something inside
        return QStandardItemModel::hasChildren(parent);
    }
    bool canFetchMore(const QModelIndex& parent) const override {
        const QStandardItem* item = ItemOf(parent);
        return item->data(FolderRole).toBool() && !item->data(ReadRole).toBool();
    }
    void fetchMore(const QModelIndex& parent) override { Read(ItemOf(parent)); }

    QStandardItem* ItemOf(const QModelIndex& index) const {
        return index.isValid() ? itemFromIndex(index) : invisibleRootItem();
    }

    // Reads the folder of `item` once; later changes come through the watcher. A folder that
    // cannot be opened stays empty and unwatched (the watcher could not watch it either).
    void Read(QStandardItem* item) {
        if (!item->data(FolderRole).toBool() || item->data(ReadRole).toBool()) return;
        item->setData(true, ReadRole);
        if (item->data(PackRole).toBool()) {
            ReadPack(item);
            return;
        }
        const std::optional<std::vector<Entry>> entries = lister.List(PathOf(item));
        if (!entries) return;
        QList<QStandardItem*> rows;
        rows.reserve(static_cast<qsizetype>(entries->size()));
        for (const Entry& entry : *entries) rows.append(MakeItem(entry));
        if (!rows.isEmpty()) item->appendRows(rows);
        if (!watcher.addPath(QFile::decodeName(QByteArray::fromStdString(PathOf(item)))))
            qCWarning(TreeLog, "%s: not watched, changes on disk will not show", PathOf(item).c_str());
    }

    // The first row of [first, end) for which `before` is false; `before` holds for a leading run.
    template <typename Before>
    static int FirstRow(int first, int end, const Before& before) {
        while (first < end) {
            const int middle = first + (end - first) / 2;
            if (before(middle)) first = middle + 1;
            else end = middle;
        }
        return first;
    }

    static std::string NameOf(const QStandardItem* item) {
        const QVariant bytes = item->data(NameRole);
        return bytes.isValid() ? bytes.toByteArray().toStdString() : QFile::encodeName(item->text()).toStdString();
    }

    // The root's path is "/"; every other item's is its folders' names and its own after a "/".
    std::string PathOf(const QStandardItem* item) const {
        if (item == invisibleRootItem()) return "/";
        std::vector<std::string> names;
        for (; item; item = item->parent()) names.push_back(NameOf(item));
        std::string path;
        for (auto name = names.rbegin(); name != names.rend(); ++name) path += "/" + *name;
        return path;
    }

    // Each role set costs a big folder's every item an allocation: a file whose name is its text
    // sets none (unset roles read as false; the view is not editable, its icon comes from data).
    static QStandardItem* MakeItem(const Entry& entry) {
        auto* item = new QStandardItem(entry.shown);
        if (TextLosesBytes(entry.name)) item->setData(QByteArray::fromStdString(entry.name), NameRole);
        if (entry.folder) item->setData(true, FolderRole);
        if (entry.pack) item->setData(true, PackRole);
        return item;
    }


    // Brings the folder of the path in line with the disk, when it is listed and read.
    void FolderChanged(const std::string& path) { Refresh(QFile::decodeName(QByteArray::fromStdString(path))); }

    // The child of `folder` named by the bytes, or null. The rows are in the tree's order, so a
    // name that is its text is looked for as in a sorted list, among the folders and among the
    // files; asking for the last page of a big folder touched every row before it.
    QStandardItem* Child(QStandardItem* folder, const std::string& name) {
        Read(folder);
        const bool byBytes = TextLosesBytes(name);
        const QString text = byBytes ? QString() : QString::fromUtf8(name);
        const QByteArray bytes = byBytes ? QByteArray::fromStdString(name) : QByteArray();
        if (!byBytes) {
            const int rows = folder->rowCount();
            const auto isFolder = [&](int row) { return folder->child(row)->data(FolderRole).toBool(); };
            const int files = FirstRow(0, rows, isFolder);
            for (const auto& [first, end] : {std::pair{0, files}, std::pair{files, rows}}) {
                const int found = FirstRow(first, end, [&](int row) {
                    return lister.collator.compare(folder->child(row)->text(), text) < 0;
                });
                // Names the collator takes as the same lie together.
                for (int row = found; row < end && lister.collator.compare(folder->child(row)->text(), text) == 0; ++row)
                    if (!folder->child(row)->data(NameRole).isValid() && folder->child(row)->text() == text)
                        return folder->child(row);
            }
        }
        for (int row = 0; row < folder->rowCount(); ++row) {
            const QStandardItem* child = folder->child(row);
            const QVariant kept = child->data(NameRole);
            if (byBytes ? kept.toByteArray() == bytes : !kept.isValid() && child->text() == text)
                return folder->child(row);
        }
        return nullptr;
    }

private:
    struct Icons {
        QIcon folder, file, pack;
    };
    // Looked up in the theme when the first row is drawn, not on the way to the window's first
    // paint, which the tree makes while its folder is still being read.
    const Icons& IconsOnce() const {
        if (!icons_) {
            const QFileIconProvider provider;
            const QIcon folder = provider.icon(QFileIconProvider::Folder);
            icons_ = Icons{folder, provider.icon(QFileIconProvider::File), PackIcon(folder)};
        }
        return *icons_;
    }
    mutable std::optional<Icons> icons_;

    // The file's identity, size and time of change; empty for a pack inside a pack.
    static QByteArray Stamp(const std::string& path) {
        struct stat info {};
        if (stat(path.c_str(), &info) != 0) return {};
        return QByteArray::number(static_cast<qulonglong>(info.st_ino)) + ':' +
               QByteArray::number(static_cast<qlonglong>(info.st_size)) + ':' +
               QByteArray::number(static_cast<qlonglong>(info.st_mtim.tv_sec)) + '.' +
               QByteArray::number(static_cast<qlonglong>(info.st_mtim.tv_nsec));
    }

    // Lists a pack, with the folders inside it, which are complete from then on. A pack is not
    // watched as a folder: the watcher of its folder sees it come, go and be replaced, and a watch
    // on the file, once read, sees it rewritten; either reads it again. One that cannot be listed
    // stays empty (the reader has logged why).
    void ReadPack(QStandardItem* pack) {
        const QByteArray stamp = Stamp(PathOf(pack));
        pack->setData(stamp, StampRole);
        const QString file = QFile::decodeName(QByteArray::fromStdString(PathOf(pack)));
        if (!stamp.isEmpty() && !watcher.files().contains(file) && !watcher.addPath(file))
            qCWarning(TreeLog, "%s: not watched, changes on disk will not show", PathOf(pack).c_str());
        const std::optional<std::vector<PackEntry>> entries = ListPack(PathOf(pack));
        if (!entries) return;
        std::map<std::string, std::vector<Entry>> folders;
        if (GroupInFolders(PathOf(pack), *entries, folders)) AddPackRows(pack, "", folders);
    }

    // The listed entries and the folders they make, by the path inside the pack of the folder
    // they are in ("" for the pack itself). False when there are more than the tree lists of one
    // pack, which then shows empty.
    bool GroupInFolders(const std::string& packPath, const std::vector<PackEntry>& entries,
                        std::map<std::string, std::vector<Entry>>& folders) const {
        std::set<std::string> made;
        std::size_t tooDeep = 0, items = 0;
        for (const PackEntry& packEntry : entries) {
            // Each level costs the tree an item and the path a copy: a name of nested folders
            // as long as a zip allows would take minutes to list.
            if (std::count(packEntry.path.begin(), packEntry.path.end(), '/') >= MaxFoldersInPack) {
                ++tooDeep;
                continue;
            }
            std::string parent;
            std::size_t start = 0;
            for (;;) {
                const std::size_t end = packEntry.path.find('/', start);
                Entry entry;
                entry.name = packEntry.path.substr(start, end == std::string::npos ? std::string::npos : end - start);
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
                qCWarning(TreeLog, "%s: more than %zu entries and folders, shown empty", packPath.c_str(),
                          MaxItemsInPack);
                return false;
            }
        }
        if (tooDeep > 0)
            qCWarning(TreeLog, "%s: %zu entries inside %d folders or more left out", packPath.c_str(), tooDeep,
                      MaxFoldersInPack);
        return true;
    }

    void AddPackRows(QStandardItem* folder, const std::string& inner,
                     std::map<std::string, std::vector<Entry>>& folders) {
        auto found = folders.find(inner);
        if (found == folders.end()) return;
        const std::vector<Entry> entries = lister.Sorted(std::move(found->second));
        QList<QStandardItem*> rows;
        rows.reserve(static_cast<qsizetype>(entries.size()));
        for (const Entry& entry : entries) rows.append(MakeItem(entry));
        if (rows.isEmpty()) return;
        folder->appendRows(rows);
        // Each level joins the model before the next is added under it, so that its items have
        // their indexes.
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (!entries[i].folder || entries[i].pack) continue;
            rows[static_cast<qsizetype>(i)]->setData(true, ReadRole);
            AddPackRows(rows[static_cast<qsizetype>(i)], inner.empty() ? entries[i].name : inner + "/" + entries[i].name,
                        folders);
        }
    }

    QStandardItem* ItemOfPath(const std::string& path) {
        QStandardItem* item = invisibleRootItem();
        std::size_t start = 1;
        while (item && start < path.size()) {
            std::size_t end = path.find('/', start);
            if (end == std::string::npos) end = path.size();
            if (end > start) {
                if (!item->data(ReadRole).toBool()) return nullptr;  // not read, nothing to refresh
                item = Child(item, path.substr(start, end - start));
            }
            start = end + 1;
        }
        return item;
    }

    void ReadAgainIfChanged(QStandardItem* pack) {
        if (!pack->data(PackRole).toBool() || !pack->data(ReadRole).toBool() ||
            Stamp(PathOf(pack)) == pack->data(StampRole).toByteArray())
            return;
        if (pack->rowCount() > 0) pack->removeRows(0, pack->rowCount());
        ReadPack(pack);
    }

    void RefreshPack(const QString& watchedPath) {
        const std::string path = QFile::encodeName(watchedPath).toStdString();
        QStandardItem* pack = ItemOfPath(path);
        if (!pack || !pack->data(PackRole).toBool()) {
            watcher.removePath(watchedPath);  // the pack is no longer listed
            return;
        }
        ReadAgainIfChanged(pack);
    }

    // Brings a read folder in line with the disk: gone entries leave, new ones join in order, and
    // entries that stay keep their items (and so the selection and what is expanded below them).
    // A pack that was read and has changed since is read again.
    void Refresh(const QString& watchedPath) {
        const std::string path = QFile::encodeName(watchedPath).toStdString();
        QStandardItem* folder = ItemOfPath(path.empty() ? "/" : path);
        if (!folder) return;
        const std::vector<Entry> entries = lister.List(PathOf(folder)).value_or(std::vector<Entry>{});
        std::map<std::string, const Entry*> wanted;
        for (const Entry& entry : entries) wanted[entry.name] = &entry;
        for (int row = folder->rowCount(); row-- > 0;) {
            auto it = wanted.find(NameOf(folder->child(row)));
            if (it == wanted.end() || it->second->folder != folder->child(row)->data(FolderRole).toBool() ||
                it->second->pack != folder->child(row)->data(PackRole).toBool())
                folder->removeRow(row);
            else {
                wanted.erase(it);
                ReadAgainIfChanged(folder->child(row));
            }
        }
        for (const auto& [name, entry] : wanted) {
            int row = 0;
            while (row < folder->rowCount()) {
                const QStandardItem* child = folder->child(row);
                const Entry existing{"", child->text(), child->data(FolderRole).toBool()};
                if (lister.Before(*entry, existing)) break;
                ++row;
            }
            folder->insertRow(row, MakeItem(*entry));
        }
    }
};

// The hold tests put on the reading of start folders.
struct ReadingHold {
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    int waiting = 0;  // readings done and held back
};
ReadingHold& Hold() {
    static ReadingHold hold;
    return hold;
}

// The rows of the start folder and of each folder above it, from "/" down, made on a thread of
// their own so that the window paints before a big folder has been read; nothing for a folder
// that cannot be read. Items that no model holds yet belong to no thread.
struct Level {
    std::optional<QList<QStandardItem*>> rows;
    QByteArray stamp;  // the folder's identity and time of change when it was read
};
using LevelRows = std::vector<Level>;

// The folder's identity and time of change; empty when it cannot be examined.
QByteArray FolderStamp(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return {};
    return QByteArray::number(static_cast<qulonglong>(info.st_ino)) + ':' +
           QByteArray::number(static_cast<qlonglong>(info.st_mtim.tv_sec)) + '.' +
           QByteArray::number(static_cast<qlonglong>(info.st_mtim.tv_nsec));
}

LevelRows ReadStartFolders(const std::vector<std::string>& patterns, const std::vector<std::string>& folders,
                           const std::atomic<bool>& stop) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const FolderLister lister(patterns);
    LevelRows levels;
    for (const std::string& folder : folders) {
        Level& level = levels.emplace_back();
        level.stamp = FolderStamp(folder);
        std::optional<std::vector<Entry>> entries = lister.List(folder, &stop);
        if (!entries) continue;
        QList<QStandardItem*> rows;
        rows.reserve(static_cast<qsizetype>(entries->size()));
        for (const Entry& entry : *entries) rows.append(FolderModel::MakeItem(entry));
        level.rows = std::move(rows);
    }
    ReadingHold& hold = Hold();
    std::unique_lock lock(hold.mutex);
    ++hold.waiting;
    while (hold.held && !stop && std::chrono::steady_clock::now() < until)
        hold.changed.wait_for(lock, std::chrono::milliseconds(10));
    --hold.waiting;
    return levels;
}

// "/" and each folder down to `folder`.
std::vector<std::string> FoldersDownTo(const std::string& folder) {
    std::vector<std::string> folders{"/"};
    std::size_t start = 0;
    while (start < folder.size()) {
        std::size_t end = folder.find('/', start);
        if (end == std::string::npos) end = folder.size();
        if (end > start) folders.push_back(FolderLister::ChildPath(folders.back(), folder.substr(start, end - start)));
        start = end + 1;
    }
    return folders;
}

class FolderTreeView : public QTreeView {
public:
    FolderTreeView(int number, QWidget* parent) : QTreeView(parent), number_(number) {
        connect(this, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
            if (index.isValid()) ReportDoubleClick();
        });
        // Items go with their rows, and with their folder's when it is collapsed.
        connect(&model, &QAbstractItemModel::rowsRemoved, this,
                [this] { std::erase_if(items, [](const auto& entry) { return !entry.second.isValid(); }); });
        connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& folder) {
            std::erase_if(items, [&](const auto& entry) { return Below(entry.second, folder); });
        });
    }
    ~FolderTreeView() override {
        if (!start_) return;
        start_->stop = true;
        if (start_->rows.valid()) {
            for (Level& level : start_->rows.get())
                if (level.rows) qDeleteAll(*level.rows);
        }
    }

    // Starts reading `folder` and the folders above it in the background; the tree shows itself
    // busy until their rows are in.
    void ReadStartFolder(const std::string& folder) {
        QStandardItem* root = model.invisibleRootItem();
        root->setData(true, FolderRole);
        root->setData(true, ReadRole);  // being read
        start_ = std::make_unique<StartReading>();
        start_->folders = FoldersDownTo(folder);
        setCursor(Qt::BusyCursor);
        start_->rows = std::async(std::launch::async, [this, patterns = model.lister.patterns,
                                                       folders = start_->folders, stop = &start_->stop] {
            LevelRows levels = ReadStartFolders(patterns, folders, *stop);
            QMetaObject::invokeMethod(this, [this] { TakeStartRows(); }, Qt::QueuedConnection);
            return levels;
        });
    }

    // Puts the start folders' rows in, waiting for them when they are still being read; then the
    // start folder is expanded, selected and scrolled to. Anything that asks for the tree's items
    // comes here first, so that it sees them.
    void TakeStartRows() {
        if (!start_) return;
        const std::unique_ptr<StartReading> reading = std::move(start_);
        LevelRows levels = reading->rows.get();
        unsetCursor();
        QStandardItem* item = model.invisibleRootItem();
        std::vector<std::string> changed;
        for (std::size_t i = 0; i < levels.size(); ++i) {
            if (!item) {
                if (levels[i].rows) qDeleteAll(*levels[i].rows);
                continue;
            }
            const std::string& path = reading->folders[i];
            item->setData(true, ReadRole);
            // A folder that cannot be read is shown empty and unwatched, as when it is expanded.
            if (levels[i].rows) {
                if (!levels[i].rows->isEmpty()) item->appendRows(*levels[i].rows);
                // Watching a folder costs the system a walk of its entries, so it is left until
                // after the first paint; a change since the reading reads it again.
                if (!model.watcher.addPath(QFile::decodeName(QByteArray::fromStdString(path))))
                    qCWarning(TreeLog, "%s: not watched, changes on disk will not show", path.c_str());
                else if (FolderStamp(path) != levels[i].stamp)
                    changed.push_back(path);
            }
            if (i + 1 == levels.size()) break;
            const std::string& below = reading->folders[i + 1];
            item = model.Child(item, below.substr(below.find_last_of('/') + 1));
            if (item && (!item->data(FolderRole).toBool() || item->data(PackRole).toBool())) item = nullptr;
        }
        for (const std::string& path : changed) model.FolderChanged(path);
        if (item && item != model.invisibleRootItem()) {
            const QModelIndex index = item->index();
            for (QModelIndex above = index; above.isValid(); above = above.parent()) expand(above);
            setCurrentIndex(index);
            // Once the view has laid its rows out.
            QTimer::singleShot(0, this, [this, start = QPersistentModelIndex(index)] {
                if (start.isValid()) scrollTo(start, QAbstractItemView::PositionAtCenter);
            });
        }
    }

    FolderModel model;
    // Items handed out to the program, by their handle, until the selection moves on (the new
    // selection's own handle stays good, for the program to go on from it): each persistent index
    // costs the model work at every row change, so none is kept longer.
    std::map<TreeItem, QPersistentModelIndex> items;

    TreeItem Handle(const QModelIndex& index) {
        QStandardItem* item = index.isValid() ? model.itemFromIndex(index) : nullptr;
        if (!item) return 0;
        const auto handle = reinterpret_cast<TreeItem>(item);
        items[handle] = QPersistentModelIndex(index);
        return handle;
    }
    QModelIndex Index(TreeItem handle) const {
        auto it = items.find(handle);
        if (it == items.end() || !it->second.isValid() ||
            reinterpret_cast<TreeItem>(model.itemFromIndex(it->second)) != handle)
            return {};
        return it->second;
    }

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override {
        QTreeView::currentChanged(current, previous);
        items.clear();
        Handle(current);
    }
    // Keys and clicks act on the rows, so they wait for the start folder's.
    void mousePressEvent(QMouseEvent* event) override {
        TakeStartRows();
        QTreeView::mousePressEvent(event);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        TakeStartRows();
        QTreeView::mouseDoubleClickEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        TakeStartRows();
        // Keyboard users open the current item with Return, as they would with a double click.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
            ReportDoubleClick();
            return;
        }
        QTreeView::keyPressEvent(event);
    }

private:
    static bool Below(QModelIndex index, const QModelIndex& folder) {
        while (index.isValid() && index != folder) index = index.parent();
        return index.isValid();
    }
    void ReportDoubleClick() {
        DispatchMessage(WindowNumberOf(window()), WM_NOTIFY, static_cast<std::uintptr_t>(number_),
                        NotifyDoubleClick);
    }

    struct StartReading {
        std::vector<std::string> folders;  // "/" down to the start folder
        std::atomic<bool> stop{false};
        std::future<LevelRows> rows;
    };

    int number_;
    std::unique_ptr<StartReading> start_;
};

// The tree, with its start folder's rows in.
FolderTreeView* TreeOf(int n) {
    auto* tree = dynamic_cast<FolderTreeView*>(ControlWidget(n));
    if (tree) tree->TakeStartRows();
    return tree;
}

// The item of an absolute path, reading the folders on the way; null when it is not listed.
QStandardItem* ItemOfPath(FolderTreeView& tree, const std::string& path) {
    QStandardItem* item = tree.model.invisibleRootItem();
    std::size_t start = 0;
    while (item && start < path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) item = tree.model.Child(item, path.substr(start, end - start));
        start = end + 1;
    }
    return item == tree.model.invisibleRootItem() ? nullptr : item;
}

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

}  // namespace

void PrepareFolderTree() {
    QFileIconProvider icons;
    const QIcon folder = icons.icon(QFileIconProvider::Folder);
    for (const QIcon& icon : {folder, icons.icon(QFileIconProvider::File), PackIcon(folder)}) icon.pixmap(16, 16);
    QCollator collator{CollationLocale()};
    collator.setNumericMode(true);
    collator.compare(QStringLiteral("p2"), QStringLiteral("p10"));
}

bool FolderTree(int n, int window, int x, int y, int width, int height, const std::string& startText) {
    QWidget* parent = WindowClientArea(window);
    if (!parent) return false;
    auto* tree = new FolderTreeView(n, parent);
    const auto split = startText.find_last_of('/');
    const std::string folder = split == std::string::npos ? "/" : startText.substr(0, split + 1);
    tree->model.lister.patterns = SplitPatterns(split == std::string::npos ? startText : startText.substr(split + 1));

    tree->setModel(&tree->model);
    tree->setHeaderHidden(true);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setUniformRowHeights(true);
    tree->setGeometry(x, y, width, height);
    RegisterControl(n, tree);
    tree->ReadStartFolder(folder);
    return true;
}

int FolderTreeState(int n) {
    FolderTreeView* tree = TreeOf(n);
    if (!tree || !tree->currentIndex().isValid()) return 0;
    return tree->currentIndex().data(FolderRole).toBool() ? 2 : 1;
}

std::string FolderTreeText(int n) {
    FolderTreeView* tree = TreeOf(n);
    if (!tree || !tree->currentIndex().isValid()) return {};
    return tree->model.PathOf(tree->model.itemFromIndex(tree->currentIndex()));
}

TreeItem FolderTreeSelection(int n) {
    FolderTreeView* tree = TreeOf(n);
    return tree ? tree->Handle(tree->currentIndex()) : 0;
}

TreeItem FolderTreeSibling(int n, TreeItem item, bool next) {
    FolderTreeView* tree = TreeOf(n);
    if (!tree) return 0;
    const QModelIndex index = tree->Index(item);
    if (!index.isValid()) return 0;
    return tree->Handle(index.siblingAtRow(index.row() + (next ? 1 : -1)));
}

void FolderTreeSelect(int n, TreeItem item) {
    FolderTreeView* tree = TreeOf(n);
    if (!tree) return;
    const QModelIndex index = tree->Index(item);
    if (!index.isValid()) return;
    tree->setCurrentIndex(index);
    tree->scrollTo(index);
}

std::size_t FolderTreeKeptItems(int n, const std::string& folder) {
    FolderTreeView* tree = TreeOf(n);
    if (!tree) return 0;
    const std::string prefix = folder + "/";
    return static_cast<std::size_t>(std::count_if(tree->items.begin(), tree->items.end(), [&](const auto& entry) {
        return !entry.second.isValid() ||
               tree->model.PathOf(tree->model.itemFromIndex(entry.second)).starts_with(prefix);
    }));
}

TreeItem FolderTreeItem(int n, const std::string& path) {
    FolderTreeView* tree = TreeOf(n);
    if (!tree || path.empty() || path[0] != '/') return 0;
    QStandardItem* item = ItemOfPath(*tree, path);
    return item ? tree->Handle(item->index()) : 0;
}

bool FolderTreeReadingHeld() {
    ReadingHold& hold = Hold();
    const std::lock_guard lock(hold.mutex);
    return hold.waiting > 0;
}

void HoldFolderTreeReading(bool held) {
    ReadingHold& hold = Hold();
    {
        const std::lock_guard lock(hold.mutex);
        hold.held = held;
    }
    hold.changed.notify_all();
}

}  // namespace platform
