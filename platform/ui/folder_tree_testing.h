// What the tests ask of the folder tree beyond what the program does (folder_tree.h).
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// How many records of items it handed out the tree still keeps for items under `folder` (a path
// without the final "/") and for items no longer listed.
std::size_t FolderTreeKeptItems(int n, const std::string& folder);

// While held, the rows of a start folder read in the background are kept from the tree, as if the
// disk were slow, for at most 10 s from the reading's start; released, they go to it. The tree's
// calls wait for them. FolderTreeReadingHeld tells whether a reading is done and held.
void HoldFolderTreeReading(bool held);
bool FolderTreeReadingHeld();

}  // namespace platform
