/*
 * Derives the canvas size from the current cell height: 12 gives 640 by 6144 pixels.
 */
#include "page_geometry.h"

#include "shell/shared_state.h"

std::uint8_t lineWrap = 1;

bool FallbackFont() { return Cell.height == 12; }

int ArtCanvasWidth() { return FallbackFont() ? 640 : 720; }
int ArtCanvasHeight() { return Cell.height * PageRows; }
