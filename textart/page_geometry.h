// The page's shape: its numbered objects, its grid of cells and the canvas that holds it. Every
// text-art file may include this; it includes nothing of theirs.
#pragma once

#include <cstdint>

// Numbered objects of a page: the page image, and the text file while it is read.
inline constexpr int PageImage = 0;
inline constexpr int PageFile = 0;

// The page holds 80 columns and 512 rows of cells.
inline constexpr int PageColumns = 80;
inline constexpr int PageRows = 512;

// A standard page shows this many rows; the viewer and the browser's preview show a page at least
// this tall, and the browser scrolls pages with more.
inline constexpr int StandardPageRows = 25;

// 1: a byte that arrives at column 80 or beyond first moves the cursor to the next row.
extern std::uint8_t lineWrap;

// True while the stock OEM_FIXED_FONT stands in for the text font (its cells are 12 pixels high).
bool FallbackFont();

// The ArtCanvas: 640 pixels wide with the fallback font (cell height 12), otherwise 720.
int ArtCanvasWidth();
int ArtCanvasHeight();
