// Registers the embedded text font and chooses the font that draws text art.
#pragma once

#include <cstddef>

// Registers TextFontFile through "Gdi32.dll" (library 1) and creates "ASCII VGA" as font 1, cell
// height 16. When any of that fails, the stock OEM_FIXED_FONT with cell height 12 takes its place,
// and the notice "Fell back on OEM_FIXED_FONT" is shown.
void InstallTextFont();

// The embedded raster font file: "ASCII VGA" (9x16) and "ASCII EGA" (9x8).
extern "C" const unsigned char TextFontFile[];
extern const std::size_t TextFontFileSize;
