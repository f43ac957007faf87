// The folder tree's items: folders read when first expanded, packs read with the pack reader, a
// watcher that keeps read folders and packs in line with the disk, and the start folder with the
// folders above it read on a thread of their own, so that the window paints before a big folder
// has been read.
//
// The toolkit's own file-system model leaves out names that are not UTF-8, which Linux allows:
// this one reads folders itself and keeps every name as the bytes the file system gave. An item
// keeps only its name: its path is its folders' names and its own.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QFileSystemWatcher>
#include <QIcon>
#include <QStandardItemModel>

#include "folder_listing.h"
#include "pack_folders.h"

namespace platform {

// The name is the item's text, except where the text does not give the bytes back
// (TextLosesBytes); those keep their bytes in NameRole. A pack is a folder too (FolderRole), read
// with the pack reader instead of the file system (PackRole); the folders inside it are made when
// the pack is read, so only packs are read lazily. A pack's StampRole says which version of the
// file it was read from.
enum FolderItemRole { NameRole = Qt::UserRole + 1, FolderRole, ReadRole, PackRole, StampRole };

// Looks up the icons a tree shows ahead of the first tree, which would otherwise wait for the
// icon theme.
void PrepareFolderIcons();

class FolderModel : public QStandardItemModel {
public:
    QFileSystemWatcher watcher;
    FolderLister lister;

    FolderModel();
    ~FolderModel() override;

    // The icon comes from the item's kind when it is shown, so that an item need not carry one; its
    // tool tip is asked for when the pointer rests on it (folder_tree_tips.h).
    QVariant data(const QModelIndex& index, int role) const override;
    bool hasChildren(const QModelIndex& parent) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // The root's path is "/"; every other item's is its folders' names and its own after a "/".
    std::string PathOf(const QStandardItem* item) const;
    // The child of `folder` named by the bytes, or null; the folder is read first.
    QStandardItem* Child(QStandardItem* folder, const std::string& name);
    // The item of an absolute path, reading the folders on the way; null when it is not listed,
    // and for "/".
    QStandardItem* ItemReadingOnTheWay(const std::string& path);

    // Starts reading `folder` and the folders above it in the background; `done` is called on
    // this thread, through `context`, once their rows are ready.
    void StartReading(const std::string& folder, QObject* context, std::function<void()> done);
    bool StartPending() const { return start_ != nullptr; }
    // Puts the start folders' rows in, waiting for them when they are still being read; the start
    // folder's item, or null when it is not listed (or is the root).
    QStandardItem* TakeStartRows();

private:
    struct Icons {
        QIcon folder, file, pack;
    };
    struct StartFolders;

    const Icons& IconsOnce() const;
    void Read(QStandardItem* item);
    void ReadPack(QStandardItem* pack);
    void AddPackRows(QStandardItem* folder, const std::string& inner, PackFolders& folders);
    QStandardItem* ItemWithoutReading(const std::string& path);
    void ReadAgainIfChanged(QStandardItem* pack);
    void RefreshPack(const QString& watchedPath);
    void Refresh(const QString& watchedPath);

    mutable std::optional<Icons> icons_;
    std::unique_ptr<StartFolders> start_;
};

}  // namespace platform
