// The page renderer: turns a text-art file into the page image (image 0), cell by cell, with the
// text font. Picture files become image 0 through the picture loader instead.
#pragma once

#include <cstdint>
#include <string>

#include "platform/images.h"

// Numbered objects of a page: the page image, and the text file while it is read.
inline constexpr int PageImage = 0;
inline constexpr int PageFile = 0;

// The page holds 80 columns and 512 rows of cells.
inline constexpr int PageColumns = 80;
inline constexpr int PageRows = 512;

// 1: a byte that arrives at column 80 or beyond first moves the cursor to the next row.
extern std::uint8_t lineWrap;

// The ArtCanvas: 640 pixels wide with the fallback font (cell height 12), otherwise 720.
int ArtCanvasWidth();
int ArtCanvasHeight();

// Renders the file into image 0 and returns its handle; 0 when it is no text-art file and cannot
// be loaded as a picture, or when a text-art file cannot be opened. For a text-art file the
// cursor's row is the page's number of rows on return; for anything else it is 0.
platform::ImageHandle RenderPage(const std::string& fileName);

// Draws one byte that is not part of an escape sequence (bytes 128-255 arrive negative).
void DrawCharacter(std::int8_t byte);

// True for the extensions drawn as text art: ans, asc, nfo, txt and diz (lower case).
bool IsTextArtExtension(const std::string& extension);
