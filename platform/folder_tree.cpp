#include "folder_tree.h"

#include <dirent.h>

#include <map>
#include <memory>

#include <QFile>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QTreeView>

#include "internal.h"
#include "messages.h"

namespace platform {
namespace {

class FolderTreeView : public QTreeView {
public:
    FolderTreeView(int number, QWidget* parent) : QTreeView(parent), number_(number) {
        connect(this, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
            if (index.isValid()) ReportDoubleClick();
        });
    }

    QFileSystemModel model;
    QFileIconProvider icons;
    // Items handed out to the program, by their handle.
    std::map<TreeItem, QPersistentModelIndex> items;

    TreeItem Handle(const QModelIndex& index) {
        if (!index.isValid()) return 0;
        const auto handle = static_cast<TreeItem>(index.internalId());
        items[handle] = QPersistentModelIndex(index);
        return handle;
    }
    QModelIndex Index(TreeItem handle) const {
        auto it = items.find(handle);
        if (it == items.end() || !it->second.isValid() || it->second.internalId() != handle) return {};
        return it->second;
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Keyboard users open the current item with Return, as they would with a double click.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
            ReportDoubleClick();
            return;
        }
        QTreeView::keyPressEvent(event);
    }

private:
    void ReportDoubleClick() {
        DispatchMessage(WindowNumberOf(window()), WM_NOTIFY, static_cast<std::uintptr_t>(number_),
                        NotifyDoubleClick);
    }

    int number_;
};

FolderTreeView* TreeOf(int n) { return dynamic_cast<FolderTreeView*>(ControlWidget(n)); }

// The bytes of one name in the folder `folderBytes` that the toolkit shows as `name`. Names that are
// not UTF-8 lose bytes when decoded, so those are looked up again among the folder's real names.
std::string ExactName(const std::string& folderBytes, const QString& name) {
    const QByteArray encoded = QFile::encodeName(name);
    if (QFile::decodeName(encoded) == name && !name.contains(QChar::ReplacementCharacter))
        return encoded.toStdString();
    std::string exact = encoded.toStdString();
    if (DIR* folder = opendir(folderBytes.empty() ? "/" : folderBytes.c_str())) {
        while (const dirent* entry = readdir(folder)) {
            if (QFile::decodeName(QByteArray(entry->d_name)) == name) {
                exact = entry->d_name;
                break;
            }
        }
        closedir(folder);
    }
    return exact;
}

// The path as the file system names it, component by component.
std::string ExactPath(const QString& path) {
    std::string exact;
    for (const QString& part : path.split(u'/', Qt::SkipEmptyParts)) exact += "/" + ExactName(exact, part);
    return exact.empty() ? "/" : exact;
}

QModelIndex IndexOfPath(FolderTreeView& tree, const std::string& path) {
    return tree.model.index(QFile::decodeName(QByteArray::fromStdString(path)));
}

}  // namespace

bool FolderTree(int n, int window, int x, int y, int width, int height, const std::string& startText) {
    QWidget* parent = WindowClientArea(window);
    if (!parent) return false;
    auto* tree = new FolderTreeView(n, parent);
    const auto split = startText.find_last_of('/');
    const std::string folder = split == std::string::npos ? "/" : startText.substr(0, split + 1);
    const std::string patterns = split == std::string::npos ? startText : startText.substr(split + 1);

    QFileSystemModel& model = tree->model;
    model.setIconProvider(&tree->icons);
    model.setReadOnly(true);
    // No QDir::Hidden: dot entries stay out, as in the desktop's file managers; no
    // QDir::CaseSensitive: "x.XM" matches "*.xm".
    model.setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot | QDir::System);
    model.setNameFilters(QString::fromLocal8Bit(patterns.c_str()).split(u';', Qt::SkipEmptyParts));
    model.setNameFilterDisables(false);
    model.setRootPath(QStringLiteral("/"));

    tree->setModel(&model);
    tree->setRootIndex(model.index(QStringLiteral("/")));
    for (int column = 1; column < model.columnCount(); ++column) tree->hideColumn(column);
    tree->setHeaderHidden(true);
    tree->setSortingEnabled(true);
    tree->sortByColumn(0, Qt::AscendingOrder);
    tree->setGeometry(x, y, width, height);

    const QModelIndex start = IndexOfPath(*tree, folder);
    for (QModelIndex above = start; above.isValid(); above = above.parent()) tree->expand(above);
    tree->setCurrentIndex(start);
    tree->scrollTo(start);
    // Folders are read in the background: the start folder moves down as the folders above it
    // fill in, so it is scrolled to again until the user moves the selection.
    const QPersistentModelIndex startItem(start);
    const auto followStart = [tree, startItem] {
        if (startItem.isValid() && tree->currentIndex() == startItem)
            QTimer::singleShot(0, tree, [tree, startItem] {
                if (startItem.isValid()) tree->scrollTo(startItem, QAbstractItemView::PositionAtCenter);
            });
    };
    QObject::connect(&model, &QFileSystemModel::directoryLoaded, tree, followStart);
    QObject::connect(&model, &QFileSystemModel::layoutChanged, tree, followStart);
    RegisterControl(n, tree);
    return true;
}

int FolderTreeState(int n) {
    FolderTreeView* tree = TreeOf(n);
    if (!tree) return 0;
    const QModelIndex current = tree->currentIndex();
    if (!current.isValid()) return 0;
    return tree->model.isDir(current) ? 2 : 1;
}

std::string FolderTreeText(int n) {
    FolderTreeView* tree = TreeOf(n);
    if (!tree || !tree->currentIndex().isValid()) return {};
    return ExactPath(tree->model.filePath(tree->currentIndex()));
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

TreeItem FolderTreeItem(int n, const std::string& path) {
    FolderTreeView* tree = TreeOf(n);
    if (!tree) return 0;
    const QModelIndex index = IndexOfPath(*tree, path);
    // The model makes nodes for any existing path it is asked about; only listed ones count.
    if (!index.isValid() || tree->model.index(index.row(), 0, index.parent()) != index) return 0;
    return tree->Handle(index);
}

}  // namespace platform
