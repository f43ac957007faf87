#include "folder_tree_tips.h"

#include <map>

#include <QAbstractItemView>
#include <QString>

#include "window_internals.h"

namespace platform {
namespace {

// Each tree's source of tips, by its model, which the tree asks.
std::map<const QAbstractItemModel*, FolderTreeTipText>& TipSources() {
    static std::map<const QAbstractItemModel*, FolderTreeTipText> sources;
    return sources;
}

}  // namespace

void SetFolderTreeTips(int n, FolderTreeTipText tipOf) {
    auto* tree = qobject_cast<QAbstractItemView*>(ControlWidget(n));
    if (!tree || !tree->model()) return;
    const QAbstractItemModel* model = tree->model();
    if (!tipOf) {
        TipSources().erase(model);
        return;
    }
    if (TipSources().emplace(model, tipOf).second)
        QObject::connect(model, &QObject::destroyed, [model] { TipSources().erase(model); });
    else
        TipSources()[model] = tipOf;
}

QString TipShowingText(const std::string& text) {
    // A tip with something like markup in its first line would be taken for rich text: the text
    // goes in as rich text that shows it letter for letter, its spaces and empty lines kept.
    return QStringLiteral("<p style='white-space:pre'>") + QString::fromStdString(text).toHtmlEscaped() +
           QStringLiteral("</p>");
}

QString FolderTreeTip(const QAbstractItemModel* model, const std::string& path) {
    const auto source = TipSources().find(model);
    if (source == TipSources().end()) return {};
    const std::string text = source->second(path);
    return text.empty() ? QString() : TipShowingText(text);
}

}  // namespace platform
