// What the text-art tests share: the real embedded font installed as at start-up, a page rendered
// from bytes written to a real file, and looks at the pixels of image 0.
#pragma once

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "platform/draw/drawing.h"
#include "platform/draw/images.h"

namespace torvtest {

class TextArtTest : public ::testing::Test {
protected:
    // The embedded font as start-up installs it, the pen and the cursor at their start values,
    // no message boxes recorded.
    void SetUp() override;
    // Installs the fonts the way start-up does when AddFontMemResourceEx is missing: the stock
    // font, cell height 12.
    void UseFallbackFont();
};

// Writes the bytes to a new file of that name and renders it.
platform::ImageHandle RenderBytes(const std::string& bytes, const std::string& fileName = "page.ans");

// Colour of a pixel of image 0, as a COLORREF.
platform::ColorRef PixelAt(int x, int y);

// The cell at (column, row) of image 0 shows the text font's glyph for code in foreground on
// background, pixel for pixel.
::testing::AssertionResult CellShows(int column, int row, std::uint8_t code, platform::ColorRef foreground,
                                     platform::ColorRef background);
// Every pixel of the rectangle has the colour.
::testing::AssertionResult AreaIs(int x, int y, int width, int height, platform::ColorRef colour);

}  // namespace torvtest
