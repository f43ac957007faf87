#include "folder_model.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <vector>

#include <QFile>
#include <QFileIconProvider>
#include <QPainter>
#include <QPixmap>

#include "folder_tree_testing.h"
#include "platform/core/log.h"

namespace platform {
namespace {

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

QString WatchedName(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

std::string NameOf(const QStandardItem* item) {
    const QVariant bytes = item->data(NameRole);
    return bytes.isValid() ? bytes.toByteArray().toStdString() : QFile::encodeName(item->text()).toStdString();
}

// The item an absolute path leads to from the root, name by name through `child`, which gives
// null for a name it does not find.
template <typename ChildOf>
QStandardItem* ItemAlong(QStandardItem* root, const std::string& path, const ChildOf& child) {
    QStandardItem* item = root;
    for (std::size_t start = 0; item && start < path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) item = child(item, path.substr(start, end - start));
        start = end + 1;
    }
    return item;
}

// Each role set costs a big folder's every item an allocation: a file whose name is its text sets
// none (unset roles read as false; the view is not editable, its icon comes from data).
QStandardItem* MakeItem(const FolderEntry& entry) {
    auto* item = new QStandardItem(entry.shown);
    if (TextLosesBytes(entry.name)) item->setData(QByteArray::fromStdString(entry.name), NameRole);
    if (entry.folder) item->setData(true, FolderRole);
    if (entry.pack) item->setData(true, PackRole);
    return item;
}

QList<QStandardItem*> MakeRows(const std::vector<FolderEntry>& entries) {
    QList<QStandardItem*> rows;
    rows.reserve(static_cast<qsizetype>(entries.size()));
    for (const FolderEntry& entry : entries) rows.append(MakeItem(entry));
    return rows;
}

// The first row of [first, end) for which `before` is false; `before` holds for a leading run.
template <typename Before>
int FirstRow(int first, int end, const Before& before) {
    while (first < end) {
        const int middle = first + (end - first) / 2;
        if (before(middle))
            first = middle + 1;
        else
            end = middle;
    }
    return first;
}

// False, and logged, when the watcher cannot watch the folder or pack.
bool Watch(QFileSystemWatcher& watcher, const std::string& path) {
    if (watcher.addPath(WatchedName(path))) return true;
    qCWarning(TreeLog, "%s: not watched, changes on disk will not show", path.c_str());
    return false;
}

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

// The rows of one start folder; nothing for a folder that cannot be read. Items that no model
// holds yet belong to no thread.
struct Level {
    std::optional<QList<QStandardItem*>> rows;
    QByteArray stamp;  // the folder as it was read
};
using LevelRows = std::vector<Level>;

LevelRows ReadStartFolders(const std::vector<std::string>& patterns, const std::vector<std::string>& folders,
                           const std::atomic<bool>& stop) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const FolderLister lister(patterns);
    LevelRows levels;
    for (const std::string& folder : folders) {
        Level& level = levels.emplace_back();
        level.stamp = ChangeStamp(folder);
        if (std::optional<std::vector<FolderEntry>> entries = lister.List(folder, &stop)) level.rows = MakeRows(*entries);
    }
    ReadingHold& hold = Hold();
    std::unique_lock lock(hold.mutex);
    ++hold.waiting;
    while (hold.held && !stop && std::chrono::steady_clock::now() < until)
        hold.changed.wait_for(lock, std::chrono::milliseconds(10));
    --hold.waiting;
    return levels;
}

}  // namespace

struct FolderModel::StartFolders {
    std::vector<std::string> folders;  // "/" down to the start folder
    std::atomic<bool> stop{false};
    std::future<LevelRows> rows;
};

void PrepareFolderIcons() {
    QFileIconProvider icons;
    const QIcon folder = icons.icon(QFileIconProvider::Folder);
    for (const QIcon& icon : {folder, icons.icon(QFileIconProvider::File), PackIcon(folder)}) icon.pixmap(16, 16);
}

FolderModel::FolderModel() {
    QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &watcher,
                     [this](const QString& path) { Refresh(path); });
    QObject::connect(&watcher, &QFileSystemWatcher::fileChanged, &watcher,
                     [this](const QString& path) { RefreshPack(path); });
}

FolderModel::~FolderModel() {
    if (!start_) return;
    start_->stop = true;
    if (start_->rows.valid())
        for (Level& level : start_->rows.get())
            if (level.rows) qDeleteAll(*level.rows);
}

QVariant FolderModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DecorationRole || !index.isValid()) return QStandardItemModel::data(index, role);
    const QStandardItem* item = itemFromIndex(index);
    const Icons& icons = IconsOnce();
    return item->data(PackRole).toBool() ? icons.pack : item->data(FolderRole).toBool() ? icons.folder : icons.file;
}

bool FolderModel::hasChildren(const QModelIndex& parent) const {
    const QStandardItem* item = parent.isValid() ? itemFromIndex(parent) : invisibleRootItem();
    if (item != invisibleRootItem() && item->data(FolderRole).toBool() && !item->data(ReadRole).toBool())
        return true;  // not read yet: assume there is something inside
    return QStandardItemModel::hasChildren(parent);
}

bool FolderModel::canFetchMore(const QModelIndex& parent) const {
    const QStandardItem* item = parent.isValid() ? itemFromIndex(parent) : invisibleRootItem();
    return item->data(FolderRole).toBool() && !item->data(ReadRole).toBool();
}

void FolderModel::fetchMore(const QModelIndex& parent) { Read(parent.isValid() ? itemFromIndex(parent) : invisibleRootItem()); }

std::string FolderModel::PathOf(const QStandardItem* item) const {
    if (item == invisibleRootItem()) return "/";
    std::vector<std::string> names;
    for (; item; item = item->parent()) names.push_back(NameOf(item));
    std::string path;
    for (auto name = names.rbegin(); name != names.rend(); ++name) path += "/" + *name;
    return path;
}

// The rows are in the tree's order, so a name that is its text is looked for as in a sorted list,
// among the folders and among the files; asking for the last page of a big folder touched every
// row before it.
QStandardItem* FolderModel::Child(QStandardItem* folder, const std::string& name) {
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
        if (byBytes ? kept.toByteArray() == bytes : !kept.isValid() && child->text() == text) return folder->child(row);
    }
    return nullptr;
}

QStandardItem* FolderModel::ItemReadingOnTheWay(const std::string& path) {
    QStandardItem* item =
        ItemAlong(invisibleRootItem(), path, [this](QStandardItem* folder, const std::string& name) {
            return Child(folder, name);
        });
    return item == invisibleRootItem() ? nullptr : item;
}

void FolderModel::StartReading(const std::string& folder, QObject* context, std::function<void()> done) {
    QStandardItem* root = invisibleRootItem();
    root->setData(true, FolderRole);
    root->setData(true, ReadRole);  // being read
    start_ = std::make_unique<StartFolders>();
    start_->folders = FoldersDownTo(folder);
    start_->rows = std::async(std::launch::async, [patterns = lister.patterns, folders = start_->folders,
                                                   stop = &start_->stop, context, done = std::move(done)] {
        LevelRows levels = ReadStartFolders(patterns, folders, *stop);
        QMetaObject::invokeMethod(context, done, Qt::QueuedConnection);
        return levels;
    });
}

QStandardItem* FolderModel::TakeStartRows() {
    if (!start_) return nullptr;
    const std::unique_ptr<StartFolders> reading = std::move(start_);
    LevelRows levels = reading->rows.get();
    QStandardItem* item = invisibleRootItem();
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
            // Watching a folder costs the system a walk of its entries, so it is left until after
            // the first paint; a change since the reading reads it again.
            if (Watch(watcher, path) && ChangeStamp(path) != levels[i].stamp) changed.push_back(path);
        }
        if (i + 1 == levels.size()) break;
        const std::string& below = reading->folders[i + 1];
        item = Child(item, below.substr(below.find_last_of('/') + 1));
        if (item && (!item->data(FolderRole).toBool() || item->data(PackRole).toBool())) item = nullptr;
    }
    for (const std::string& path : changed) Refresh(WatchedName(path));
    return item == invisibleRootItem() ? nullptr : item;
}

// Looked up in the theme when the first row is drawn, not on the way to the window's first paint,
// which the tree makes while its folder is still being read.
const FolderModel::Icons& FolderModel::IconsOnce() const {
    if (!icons_) {
        const QFileIconProvider provider;
        const QIcon folder = provider.icon(QFileIconProvider::Folder);
        icons_ = Icons{folder, provider.icon(QFileIconProvider::File), PackIcon(folder)};
    }
    return *icons_;
}

// Reads the folder of `item` once; later changes come through the watcher. A folder that cannot
// be opened stays empty and unwatched (the watcher could not watch it either).
void FolderModel::Read(QStandardItem* item) {
    if (!item->data(FolderRole).toBool() || item->data(ReadRole).toBool()) return;
    item->setData(true, ReadRole);
    if (item->data(PackRole).toBool()) {
        ReadPack(item);
        return;
    }
    const std::string path = PathOf(item);
    const std::optional<std::vector<FolderEntry>> entries = lister.List(path);
    if (!entries) return;
    const QList<QStandardItem*> rows = MakeRows(*entries);
    if (!rows.isEmpty()) item->appendRows(rows);
    Watch(watcher, path);
}

// Lists a pack, with the folders inside it, which are complete from then on. A pack is not
// watched as a folder: the watcher of its folder sees it come, go and be replaced, and a watch on
// the file, once read, sees it rewritten; either reads it again. One that cannot be listed stays
// empty (the reader has logged why).
void FolderModel::ReadPack(QStandardItem* pack) {
    const std::string path = PathOf(pack);
    const QByteArray stamp = ChangeStamp(path);
    pack->setData(stamp, StampRole);
    if (!stamp.isEmpty() && !watcher.files().contains(WatchedName(path))) Watch(watcher, path);
    const std::optional<std::vector<std::string>> entries = PackEntryPaths(path);
    if (!entries) return;
    if (std::optional<PackFolders> folders = GroupInFolders(path, *entries, lister)) AddPackRows(pack, "", *folders);
}

void FolderModel::AddPackRows(QStandardItem* folder, const std::string& inner, PackFolders& folders) {
    auto found = folders.find(inner);
    if (found == folders.end()) return;
    const std::vector<FolderEntry> entries = lister.Sorted(std::move(found->second));
    const QList<QStandardItem*> rows = MakeRows(entries);
    if (rows.isEmpty()) return;
    folder->appendRows(rows);
    // Each level joins the model before the next is added under it, so that its items have their
    // indexes.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].folder || entries[i].pack) continue;
        rows[static_cast<qsizetype>(i)]->setData(true, ReadRole);
        AddPackRows(rows[static_cast<qsizetype>(i)], inner.empty() ? entries[i].name : inner + "/" + entries[i].name,
                    folders);
    }
}

// The item of a path whose folders are all read, reading none; the root for "/", null when a
// folder on the way has not been read (there is nothing of it to bring in line).
QStandardItem* FolderModel::ItemWithoutReading(const std::string& path) {
    return ItemAlong(invisibleRootItem(), path, [this](QStandardItem* folder, const std::string& name) {
        return folder->data(ReadRole).toBool() ? Child(folder, name) : nullptr;
    });
}

void FolderModel::ReadAgainIfChanged(QStandardItem* pack) {
    if (!pack->data(PackRole).toBool() || !pack->data(ReadRole).toBool() ||
        ChangeStamp(PathOf(pack)) == pack->data(StampRole).toByteArray())
        return;
    if (pack->rowCount() > 0) pack->removeRows(0, pack->rowCount());
    ReadPack(pack);
}

void FolderModel::RefreshPack(const QString& watchedPath) {
    QStandardItem* pack = ItemWithoutReading(QFile::encodeName(watchedPath).toStdString());
    if (!pack || !pack->data(PackRole).toBool()) {
        watcher.removePath(watchedPath);  // the pack is no longer listed
        return;
    }
    ReadAgainIfChanged(pack);
}

// Brings a read folder in line with the disk: gone entries leave, new ones join in order, and
// entries that stay keep their items (and so the selection and what is expanded below them). A
// pack that was read and has changed since is read again.
void FolderModel::Refresh(const QString& watchedPath) {
    const std::string path = QFile::encodeName(watchedPath).toStdString();
    QStandardItem* folder = ItemWithoutReading(path.empty() ? "/" : path);
    if (!folder) return;
    const std::vector<FolderEntry> entries = lister.List(PathOf(folder)).value_or(std::vector<FolderEntry>{});
    std::map<std::string, const FolderEntry*> wanted;
    for (const FolderEntry& entry : entries) wanted[entry.name] = &entry;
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
            const FolderEntry existing{NameOf(child), child->text(), child->data(FolderRole).toBool()};
            if (lister.Before(*entry, existing)) break;
            ++row;
        }
        folder->insertRow(row, MakeItem(*entry));
    }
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
