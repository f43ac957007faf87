// Putting the module engine on disk as "bassmod.dll", where the player and the browser open it.
#pragma once

#include <cstddef>

// Results of the installation (InstallAssets returns the same values).
enum InstallResult : int {
    InstallFailed = 0,         // neither the system directory nor the current one took the file
    InstallFound = 1,          // the engine's folder already held the file; it was left as it was
    InstallWroteSystem = 2,    // written to the engine's folder in the system directory
    InstallWroteCurrent = 3,   // written to the current directory; LibraryDir is "."
};

// Each build of the engine has a folder of its own in the system directory, "engine-" and the first
// 12 hexadecimal digits of the SHA-256 of its bytes, so that a new build never finds an older one's
// file and an older build keeps its own. Sets LibraryDir to that folder, keeps a "bassmod.dll"
// already there, and otherwise writes the engine there or, failing that, into the current
// directory. A file is only ever written whole: a failed write leaves nothing behind and counts as
// the directory refusing it.
int InstallModuleLibrary(const unsigned char* engine, std::size_t size);

// The module engine, built into the program.
extern "C" const unsigned char ModuleLibraryFile[];
extern const std::size_t ModuleLibraryFileSize;
