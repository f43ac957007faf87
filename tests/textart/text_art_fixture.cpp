/*
 * Brings the process-wide font, pen and cursor to known values before a test, then compares pixels
 * of the rendered page with expected colours. The checks read PageImage through PixelAt. CellShows
 * takes its expected glyph from TextFont and its cell size from Cell, so a test that switches
 * fonts has to do so before it renders.
 */
#include "text_art_fixture.h"

#include <QImage>

#include "app/install_font.h"
#include "platform/draw/fonts.h"
#include "platform/draw/fonts_testing.h"
#include "platform/draw/raster_font.h"
#include "shell/shared_state.h"
#include "test_support.h"
#include "textart/colors.h"
#include "textart/escape_interpreter.h"
#include "textart/escape_interpreter_testing.h"
#include "textart/page_renderer.h"
#include "textart/page_renderer_testing.h"
#include "textart/text_cursor.h"

namespace torvtest {

void TextArtTest::SetUp() {
    // Comes before InstallTextFont, which falls back to the stock font while this export is
    // hidden.
    platform::SetGdiExportHidden("AddFontMemResourceEx", false);
    // A fatal path ends in ExitProgram, which frees font 1; a fallback test leaves height 12.
    if (!platform::IsFont(1) || TextFont != platform::FontId(1) || Cell.height != 16) {
        InstallTextFont();
    }
    ASSERT_EQ(Cell.height, 16);
    ASSERT_NE(TextFont, 0u);
    // Pages do not reset the pen, so colours set by an earlier test would otherwise carry over.
    ResetPageState();
    AllowQuickSequences(true);
    ClearRecordedBoxes();
}

void TextArtTest::UseFallbackFont() {
    platform::SetGdiExportHidden("AddFontMemResourceEx", true);
    InstallTextFont();
    // Restored ahead of the assertions, since a failing ASSERT returns at once and would leave the
    // export hidden.
    platform::SetGdiExportHidden("AddFontMemResourceEx", false);
    ASSERT_EQ(Cell.height, 12);
    ASSERT_EQ(TextFont, platform::StockOemFixedFont());
    ClearRecordedBoxes();
}

platform::ImageHandle RenderBytes(const std::string& bytes, const std::string& fileName) {
    const std::string path = TemporaryDirectory() + "/" + fileName;
    WriteFile(path, bytes);
    return RenderPage(path);
}

platform::ColorRef PixelAt(int x, int y) {
    const QImage* image = platform::ImagePixels(PageImage);
    // The set top byte matches no entry of ColorTable, so a point off the page fails a comparison
    // instead of passing as black.
    if (!image || x < 0 || y < 0 || x >= image->width() || y >= image->height()) return 0xFF000000u;
    const QRgb pixel = image->pixel(x, y);
    // QRgb keeps red in the high colour byte, a COLORREF in the low one: 0xFFFF0000 becomes
    // 0x0000FF.
    return platform::Rgb(qRed(pixel), qGreen(pixel), qBlue(pixel));
}

::testing::AssertionResult CellShows(int column, int row, std::uint8_t code, platform::ColorRef foreground,
                                     platform::ColorRef background) {
    const platform::RasterFont* font = platform::FontFromHandle(TextFont);
    if (!font) return ::testing::AssertionFailure() << "no text font";
    const platform::RasterGlyph& glyph = font->glyphs[code];
    const int left = column * Cell.width;
    const int top = row * Cell.height;
    for (int y = 0; y < Cell.height; ++y) {
        for (int x = 0; x < Cell.width; ++x) {
            // The leftmost pixel is bit 15, so x = 3 tests 0x1000; cell rows below the glyph's
            // last count as background.
            const bool ink = y < static_cast<int>(glyph.rows.size()) && (glyph.rows[y] & (0x8000u >> x));
            const platform::ColorRef want = ink ? foreground : background;
            const platform::ColorRef got = PixelAt(left + x, top + y);
            if (got != want)
                return ::testing::AssertionFailure()
                       << "cell (" << column << "," << row << ") code " << int(code) << ": pixel (" << x << ","
                       << y << ") is 0x" << std::hex << got << ", not 0x" << want;
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult AreaIs(int x, int y, int width, int height, platform::ColorRef colour) {
    // A rectangle of zero width or height passes without looking at a pixel.
    for (int py = y; py < y + height; ++py)
        for (int px = x; px < x + width; ++px)
            if (PixelAt(px, py) != colour)
                return ::testing::AssertionFailure() << "pixel (" << px << "," << py << ") is 0x" << std::hex
                                                     << PixelAt(px, py) << ", not 0x" << colour;
    return ::testing::AssertionSuccess();
}

}  // namespace torvtest
