/*
 * Holds the shell's shared values, all empty or zero at start.
 */
#include "shared_state.h"

std::string LibraryDir;
platform::FontHandle TextFont = 0;
CellMetrics Cell;
std::uintptr_t FontResourceHandle = 0;

std::string ModuleLibraryPath() { return LibraryDir + "/" + ModuleLibraryName; }
