// The folder tree's control: a view over the folder model (folder_model.h), the items it hands the
// program, and the double click or Return that reports an item opened.
#include "folder_tree.h"

#include <algorithm>
#include <map>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPersistentModelIndex>
#include <QTimer>
#include <QTreeView>

#include "folder_model.h"
#include "folder_tree_testing.h"
#include "platform/core/messages.h"
#include "window_internals.h"

namespace platform {
namespace {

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

    // Starts reading `folder` and the folders above it in the background; the tree shows itself
    // busy until their rows are in.
    void ReadStartFolder(const std::string& folder) {
        setCursor(Qt::BusyCursor);
        model.StartReading(folder, this, [this] { TakeStartRows(); });
    }

    // Puts the start folders' rows in, waiting for them when they are still being read; then the
    // start folder is expanded, selected and scrolled to. Anything that asks for the tree's items
    // comes here first, so that it sees them.
    void TakeStartRows() {
        if (!model.StartPending()) return;
        QStandardItem* item = model.TakeStartRows();
        unsetCursor();
        if (!item) return;
        const QModelIndex index = item->index();
        for (QModelIndex above = index; above.isValid(); above = above.parent()) expand(above);
        setCurrentIndex(index);
        // Once the view has laid its rows out.
        QTimer::singleShot(0, this, [this, start = QPersistentModelIndex(index)] {
            if (start.isValid()) scrollTo(start, QAbstractItemView::PositionAtCenter);
        });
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

    int number_;
};

// The tree, with its start folder's rows in.
FolderTreeView* TreeOf(int n) {
    auto* tree = dynamic_cast<FolderTreeView*>(ControlWidget(n));
    if (tree) tree->TakeStartRows();
    return tree;
}

}  // namespace

void PrepareFolderTree() {
    PrepareFolderIcons();
    PrepareFolderOrder();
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

TreeItem FolderTreeItem(int n, const std::string& path) {
    FolderTreeView* tree = TreeOf(n);
    if (!tree || path.empty() || path[0] != '/') return 0;
    QStandardItem* item = tree->model.ItemReadingOnTheWay(path);
    return item ? tree->Handle(item->index()) : 0;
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

}  // namespace platform
