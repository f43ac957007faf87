// Putting the module engine on disk as "bassmod.dll", where the player and the browser open it.
#pragma once

#include <cstddef>

// Results of the installation (InstallAssets returns the same values).
enum InstallResult : int {
    InstallFailed = 0,         // neither the system directory nor the current one took the file
    InstallFound = 1,          // the system directory already held the file; it was left as it was
    InstallWroteSystem = 2,    // written to the system directory
    InstallWroteCurrent = 3,   // written to the current directory; LibraryDir is "."
};

// Sets LibraryDir to the system directory, keeps a "bassmod.dll" already there, and otherwise writes
// ModuleLibraryFile there or, failing that, into the current directory. A file is only ever written
// whole: a failed write leaves nothing behind and counts as the directory refusing it.
int InstallModuleLibrary();

// The module engine, built into the program.
extern "C" const unsigned char ModuleLibraryFile[];
extern const std::size_t ModuleLibraryFileSize;
