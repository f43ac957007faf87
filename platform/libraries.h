// Numbered dynamic libraries: shared objects opened with dlopen, and the built-in pseudo-library
// "Gdi32.dll", whose exports are the platform's font calls (fonts.h).
#pragma once

#include <string>

namespace platform {

// Opens the library at path as library n (a library already under n is released first).
bool OpenLibrary(int n, const std::string& path);
void CloseLibrary(int n);
bool IsLibrary(int n);
// The address of an export of library n, looked up now; null when n is not open or lacks it.
void* LibraryFunction(int n, const std::string& name);

}  // namespace platform
