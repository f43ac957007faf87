// Tool tips of a folder tree's items. When the pointer rests on an item, the tree asks the program
// for the item's text, given the item's full path (as FolderTreeText gives it), and shows that
// text as it is, as plain text; an empty text shows no tip. It asks each time the pointer comes to
// rest, so a tip says what the file holds then.
#pragma once

#include <string>

namespace platform {

using FolderTreeTipText = std::string (*)(const std::string& path);

// Gives the items of folder tree n their tool tips from `tipOf`; null takes them away again (a
// tree starts without).
void SetFolderTreeTips(int n, FolderTreeTipText tipOf);

}  // namespace platform
