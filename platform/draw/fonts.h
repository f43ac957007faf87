// Numbered fonts, fonts registered from memory and the stock OEM_FIXED_FONT.
//
// Raster fonts only: text is drawn glyph by glyph from the font's own bitmaps, never scaled or
// smoothed. The memory-font calls are the exports of the pseudo-library "Gdi32.dll" (libraries.h).
#pragma once

#include <cstdint>
#include <string>

#include "drawing.h"

namespace platform {

// Exports of "Gdi32.dll", with the shapes of their Win32 namesakes.
using AddFontMemResourceExFn = std::uintptr_t (*)(const void* data, std::uint32_t size, void* reserved,
                                                  std::uint32_t* fontsAdded);
using RemoveFontMemResourceExFn = int (*)(std::uintptr_t handle);

// Creates font n from the faces registered in memory, as CreateFontA chooses a raster face: the
// face of that name whose size is nearest to the request (a negative height asks for a character
// height in pixels). Returns the handle, or 0 when no registered face has the name.
FontHandle LoadFont(int n, const std::string& face, int height);
void FreeFont(int n);
bool IsFont(int n);
FontHandle FontId(int n);

// The stock fixed-pitch code page 437 raster font, 12 pixels high. Never freed.
FontHandle StockOemFixedFont();

}  // namespace platform
