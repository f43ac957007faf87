// Numbered dynamic libraries: shared objects opened with dlopen, and built-in pseudo-libraries such
// as "Gdi32.dll", whose exports are the platform's font calls (draw/fonts.h).
#pragma once

#include <string>

namespace platform {

// Opens the library at path as library n (a library already under n is released first).
bool OpenLibrary(int n, const std::string& path);
// As OpenLibrary, but only for a regular file owned by this user that neither group nor others may
// write: a library someone else planted or could change is refused and never loaded. The file that
// was checked is the one loaded, through the descriptor the check used.
bool OpenPrivateLibrary(int n, const std::string& path);
void CloseLibrary(int n);
bool IsLibrary(int n);
// The address of an export of library n, looked up when first asked for; null when n is not open
// or lacks it.
void* LibraryFunction(int n, const std::string& name);

// Makes `name` (compared without case, with or without ".dll") a pseudo-library whose exports
// `exportOf` looks up: OpenLibrary then opens no file for it. The room that owns the exports
// provides them; returns true, so that it can do so as it is set up.
bool ProvidePseudoLibrary(const std::string& name, void* (*exportOf)(const std::string& name));

}  // namespace platform
