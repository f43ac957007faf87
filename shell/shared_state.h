// State of the application shell that every subsystem reads: the title, the extension lists,
// and what the installation of the assets chose (library directory, text font, cell height).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/draw/drawing.h"

inline constexpr const char* AppTitle = "TORVView Vantle";

// Searched as text by ListsExtension (file_extension.h): "x.m" finds "m" inside "bmp".
inline constexpr const char* ViewerExtensions = "tif jpg jpeg bmp gif png ans asc nfo txt diz";
inline constexpr const char* PlayerExtensions = "xm mod it s3m";
// Only the browser opens movies and audio clips.
inline constexpr const char* MovieExtensions = "avi mpg mpeg mp3 wav";
// The viewer's extensions that are drawn as text art, compared whole; the rest are pictures.
inline constexpr std::array<std::string_view, 5> TextArtExtensions = {"ans", "asc", "txt", "nfo", "diz"};

// Character cell of the text font. `width` is measured per page; `height` is 16 with the
// embedded font and 12 with the stock fallback, which several places use to tell them apart.
struct CellMetrics {
    std::int16_t width = 0;
    std::int16_t height = 0;
};

// Where the module library was installed: the folder of the engine's build in the system
// directory, or "." for the current one.
extern std::string LibraryDir;
extern platform::FontHandle TextFont;
extern CellMetrics Cell;
// What AddFontMemResourceEx returned; 0 when it was not called or failed.
extern std::uintptr_t FontResourceHandle;

// File name of the module library inside LibraryDir.
inline constexpr const char* ModuleLibraryName = "bassmod.dll";
std::string ModuleLibraryPath();
