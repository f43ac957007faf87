// The page as a grid of character cells while it is read: what each cell is to show is recorded
// first and drawn onto the canvas later in one pass (platform/text_cells.h), so that each canvas
// pixel is written once instead of cleared and drawn over. When the font does not fill its cells
// exactly, everything is drawn at once as it arrives instead.
#pragma once

#include <cstdint>

#include "platform/draw/drawing.h"

// Starts a page on the current target (the canvas, created with its pixels not yet written).
// Returns with the grid in use, or with the canvas filled black and drawing done straight away.
void StartPageCells();
// Draws what the grid holds onto the canvas; from then on the canvas holds the page so far.
// Without a page in progress it does nothing.
void DrawPageCells();
// Draws the rest of the page and stops using the grid.
void FinishPageCells();
// Stops using the grid without drawing anything more.
void AbandonPageCells();

// The colours the glyphs that follow are drawn in, front on back. The page keeps them itself, so
// that a glyph takes them without asking the drawing layer.
void PageInk(platform::ColorRef front, platform::ColorRef back);
// The glyph for code at a cell, in the page's ink.
void PageGlyph(int column, int row, std::uint8_t code);
// A cell split in two at half its width: the left half in left, the rest in right.
void PageSplitCell(int column, int row, platform::ColorRef left, platform::ColorRef right);
// Fills a rectangle of the canvas (pixels) with a colour, as platform::Box does.
void PageBox(int x, int y, int width, int height, platform::ColorRef colour);
