// The folder tree: the file system from its root, with the folders and the files whose names match
// a pattern list, in a numbered control.
//
// A pack (a file whose name IsPackName gives) is listed as a folder among the folders, with an icon
// of its own, and read when it is first expanded: inside are its folders (the leading parts of its
// entries' paths) and the entries that match the pattern list, in the tree's order, and packs inside
// it, which open in turn as deep as the pack reader goes; entries inside 64 or more folders are left
// out, and a pack that would make over 40,000 items shows empty. An item inside a pack has the path of the pack followed by "/" and the entry's path inside it
// (UTF-8, as the reader gives it). A pack that cannot be listed shows as an empty folder. A pack is
// not watched as a folder: once read, a change of its file reads it again (what was expanded in it
// closes).
//
// A double click on an item, or Return on the current item, reports WM_NOTIFY with the tree's
// number as wParam and NotifyDoubleClick as lParam.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// An item of a tree; 0 is none. Valid while the item is listed, until the selection moves or a
// folder above it is collapsed (the item the selection moves to stays valid): the tree keeps no
// record of the other items it handed out before, so ask for items afresh after those.
using TreeItem = std::uintptr_t;

// Creates folder tree n in window `window`. `startText` is a folder path ending in "/" followed
// directly by ";"-separated patterns ("*.xm;*.mod"): files match them whatever their case, other
// files are not listed, folders always are, hidden (dot) entries never. The folder opens expanded,
// scrolled to and selected. Folders are watched, so the tree follows changes on disk.
// The start folder and those above it are read in the background: the tree is shown busy and
// empty until their rows come. Every call below, and a key or a click on the tree, waits for
// them first, so none sees the tree without them.
bool FolderTree(int n, int window, int x, int y, int width, int height, const std::string& startText);

// Looks up the icons a tree shows and sets up its order of names ahead of the first tree, which
// would otherwise wait for the icon theme and the collation data.
void PrepareFolderTree();

// 0 when nothing is selected, 1 when the selected item is a file, 2 when it is a folder or a pack.
int FolderTreeState(int n);
// The full path of the selected item, byte for byte as the file system names it; "" for none.
std::string FolderTreeText(int n);

TreeItem FolderTreeSelection(int n);
// The item before or after `item` under the same parent, in the tree's order; 0 at either end.
TreeItem FolderTreeSibling(int n, TreeItem item, bool next);
// Selects the item and makes it the current one, scrolled into view.
void FolderTreeSelect(int n, TreeItem item);
// The item of a path, or 0 when the tree lists no such item (yet: folders are read in the
// background).
TreeItem FolderTreeItem(int n, const std::string& path);

}  // namespace platform
