// What the tests ask of fonts beyond what the program does (fonts.h).
#pragma once

#include <string>

namespace platform {

// Number of faces registered from memory now.
int RegisteredMemoryFaceCount();

// Makes "Gdi32.dll" hide (or show again) one of its exports.
void SetGdiExportHidden(const std::string& name, bool hidden);

}  // namespace platform
