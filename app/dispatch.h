// Choosing the mode from the command-line file name.
#pragma once

#include <string>

enum class Mode { Browser, Viewer, Player, None };

// No name: the browser. Otherwise the lower-cased extension is searched as a substring of the
// viewer's list, then of the player's; an empty extension is found in both, so the viewer wins.
Mode ChooseMode(const std::string& fileName);

// Makes ready what the chosen mode's window needs first, while the splash holds; shows nothing.
void PrepareMode(const std::string& fileName);

// Runs the chosen mode, or ends silently for a file of no known kind. Never returns.
[[noreturn]] void DispatchFile(const std::string& fileName);
