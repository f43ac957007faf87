// What the tests ask of the page's cells beyond what the program does (page_cells.h).
#pragma once

// With false, pages are drawn as they arrive even where the grid would do.
void AllowPageCells(bool allowed);
