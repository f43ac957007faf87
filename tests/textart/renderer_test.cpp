// The page renderer: where each byte lands on the canvas, the control bytes, the fallback font's
// half blocks, the row limit and which files become text pages.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/draw/images.h"
#include "platform/sys/files.h"
#include "shell/shared_state.h"
#include "test_support.h"
#include "text_art_fixture.h"
#include "textart/colors.h"
#include "textart/page_renderer.h"
#include "textart/text_cursor.h"

namespace torvtest {
namespace {

const std::string E = "\x1b";
// Colours hold red in the low byte: 0x0000FF is red, 0x7F0000 blue and 0x00FFFF yellow. Grey on
// black is what a page starts with, whatever the pen holds.
constexpr platform::ColorRef Grey = 0x7F7F7F;
constexpr platform::ColorRef Black = 0x000000;

using RendererTest = TextArtTest;

TEST_F(RendererTest, EmptyFileGivesAnAllBlackCanvasOf512Rows) {
    const platform::ImageHandle page = RenderBytes("");
    ASSERT_NE(page, 0u);
    EXPECT_EQ(page, platform::ImageId(PageImage));
    EXPECT_EQ(platform::ImageWidth(PageImage), 720);
    // The canvas is sized for the full page whatever the file holds: 80 cells of 9 pixels across
    // and 512 rows of 16 down.
    EXPECT_EQ(platform::ImageHeight(PageImage), 16 * 512);
    EXPECT_EQ(Cell.width, 9);
    EXPECT_EQ(Cursor.row, 0);
    EXPECT_TRUE(AreaIs(0, 0, 720, 16 * 512, Black));
    EXPECT_FALSE(platform::IsFile(PageFile)) << "the file is closed on return";
}

struct Glyph {
    int column;
    int row;
    std::uint8_t code;
};

struct PlacementCase {
    const char* name;
    std::string bytes;
    std::vector<Glyph> glyphs;  // grey on black
    // Where the cursor stands after the last byte handled, counted from 0: the next free cell, not
    // the last one drawn.
    int endColumn;
    int endRow;
};

// A tab goes to the next multiple of 8 beyond the cursor: 7 gives 8, but 8 gives 16. Eighty
// characters already move on to row 1, so a CR LF after them lands on row 2. Where CR swallows
// ESC, the rest of the sequence is printed, one cell per byte. Blank glyphs in the SUB case stand
// for cells left black. Literals are split before a B because a hex escape would take it as
// another digit.
const std::vector<PlacementCase> PlacementCases = {
    {"CR LF starts the next row", "AB\r\nC", {{0, 0, 'A'}, {1, 0, 'B'}, {0, 1, 'C'}}, 1, 1},
    {"80 characters and CR LF leave an empty row", std::string(80, 'x') + "\r\nZ", {{79, 0, 'x'}, {0, 2, 'Z'}}, 1, 2},
    {"characters past 80 wrap to the next row", std::string(80, 'x') + "yz", {{0, 1, 'y'}, {1, 1, 'z'}}, 2, 1},
    {"control bytes wrap too", std::string(80, 'x') + "\tZ", {{8, 1, 'Z'}}, 9, 1},
    {"tab from column 0", "\tX", {{8, 0, 'X'}}, 9, 0},
    {"tab from column 7", "1234567\tX", {{6, 0, '7'}, {8, 0, 'X'}}, 9, 0},
    {"tab from column 8", "12345678\tX", {{16, 0, 'X'}}, 17, 0},
    {"CR swallows the byte after it", "\r" + E + "[31mX", {{0, 1, '['}, {1, 1, '3'}, {3, 1, 'm'}, {4, 1, 'X'}}, 5, 1},
    {"a lone LF is a glyph", "A\nB", {{1, 0, '\n'}, {2, 0, 'B'}}, 3, 0},
    {"other control bytes are glyphs", "\x01\x07\x1f\x7f", {{0, 0, 1}, {1, 0, 7}, {2, 0, 31}, {3, 0, 127}}, 4, 0},
    {"bytes above 127 are code page 437 glyphs", "\xC9\xCD\xBB\xB0\xFE", {{0, 0, 0xC9}, {1, 0, 0xCD}, {4, 0, 0xFE}}, 5, 0},
    {"half blocks are glyphs with the embedded font", "\xDD\xDE", {{0, 0, 0xDD}, {1, 0, 0xDE}}, 2, 0},
    {"nothing after SUB is read", "A\x1a" "B" + E + "[31mC\r\nD", {{0, 0, 'A'}, {1, 0, ' '}, {0, 1, ' '}}, 1, 0},
};

TEST_F(RendererTest, BytesLandInTheirCells) {
    for (const PlacementCase& test : PlacementCases) {
        SCOPED_TRACE(test.name);
        ASSERT_NE(RenderBytes(test.bytes), 0u);
        // Grey on black holds for the whole table because no colour sequence takes effect: one
        // loses its ESC to the CR and the other comes after SUB.
        for (const Glyph& glyph : test.glyphs)
            EXPECT_TRUE(CellShows(glyph.column, glyph.row, glyph.code, Grey, Black));
        EXPECT_EQ(Cursor.column, test.endColumn);
        EXPECT_EQ(Cursor.row, test.endRow);
    }
}

TEST_F(RendererTest, EveryCodeIsDrawnFromItsGlyphInThePenColours) {
    // Every code but NUL, TAB, CR, SUB and ESC, 32 to a row, in bright yellow on blue.
    std::string bytes = E + "[1;33;44m";
    std::vector<Glyph> glyphs;
    int column = 0, row = 0;
    for (int code = 0; code < 256; ++code) {
        // These five would put the count below out of step with the page: NUL draws nothing, TAB
        // jumps, CR takes the next byte, SUB ends the page and ESC opens a sequence.
        if (code == 0 || code == 9 || code == 13 || code == 26 || code == 27) continue;
        bytes += static_cast<char>(code);
        glyphs.push_back({column, row, static_cast<std::uint8_t>(code)});
        // The break at 32 comes well before the wrap at 80, so column and row here follow the
        // cursor exactly.
        if (++column == 32) {
            bytes += "\r\n";
            column = 0;
            ++row;
        }
    }
    ASSERT_NE(RenderBytes(bytes), 0u);
    for (const Glyph& glyph : glyphs) EXPECT_TRUE(CellShows(glyph.column, glyph.row, glyph.code, 0x00FFFF, 0x7F0000));
}

TEST_F(RendererTest, GlyphsAreTheCodePage437Shapes) {
    // Shapes checked without the font's own bitmaps: the full block fills all nine columns, the
    // upper half block the top seven rows (as the VGA draws it), a line-drawing code carries its
    // eighth column into the ninth and a letter leaves the ninth blank.
    ASSERT_NE(RenderBytes(E + "[32m" "\xDB\xDF\xC4H"), 0u);
    EXPECT_TRUE(AreaIs(0, 0, 9, 16, 0x007F00));
    EXPECT_TRUE(AreaIs(9, 0, 9, 7, 0x007F00));
    EXPECT_TRUE(AreaIs(9, 7, 9, 9, Black));
    // The third cell starts at x = 18, so 25 and 26 are its eighth and ninth columns. A blank cell
    // would pass this loop as well, hence the check after it.
    for (int y = 0; y < 16; ++y) EXPECT_EQ(PixelAt(18 + 8, y), PixelAt(18 + 7, y)) << "row " << y;
    EXPECT_FALSE(AreaIs(18, 0, 9, 16, Black)) << "the line is drawn at all";
    EXPECT_TRUE(AreaIs(27 + 8, 0, 1, 16, Black));
}

TEST_F(RendererTest, ByteZeroTakesACellAndLeavesItAlone) {
    // The blue background is set before the NUL, so a NUL drawn like a glyph would leave a blue
    // cell where black is expected.
    ASSERT_NE(RenderBytes(E + "[44m" + std::string(1, '\0') + "X"), 0u);
    EXPECT_TRUE(AreaIs(0, 0, 9, 16, Black));
    EXPECT_TRUE(CellShows(1, 0, 'X', Grey, 0x7F0000));
    EXPECT_EQ(Cursor.column, 2);
}

TEST_F(RendererTest, FallbackFontDrawsHalfBlocksAsTwoBoxesInThePenColours) {
    UseFallbackFont();
    // The pen is red on blue from an earlier page; this page starts grey on black, and the half
    // blocks switch the drawing colours to the pen's.
    Pen = {0x0000FF, 0x7F0000, 1};
    ASSERT_NE(RenderBytes("A\xDE\xDD" "B"), 0u);
    EXPECT_EQ(platform::ImageWidth(PageImage), 640);
    EXPECT_EQ(platform::ImageHeight(PageImage), 12 * 512);
    ASSERT_EQ(Cell.width, 8);
    EXPECT_TRUE(CellShows(0, 0, 'A', Grey, Black));
    // The right half block has its left four pixels in the background and its right four in the
    // foreground; the left half block in the next cell is the reverse. B then keeps the pen's
    // colours, while A, drawn earlier, stays grey.
    EXPECT_TRUE(AreaIs(8, 0, 4, 12, 0x7F0000));
    EXPECT_TRUE(AreaIs(12, 0, 4, 12, 0x0000FF));
    EXPECT_TRUE(AreaIs(16, 0, 4, 12, 0x0000FF));
    EXPECT_TRUE(AreaIs(20, 0, 4, 12, 0x7F0000));
    EXPECT_TRUE(CellShows(3, 0, 'B', 0x0000FF, 0x7F0000));
    EXPECT_EQ(Cursor.column, 4);
}

TEST_F(RendererTest, PagesOf512RowsOrMoreAreReportedAndCut) {
    struct Case {
        int lines;
        std::vector<RecordedBox> boxes;
    };
    // Each line ends in CR LF, so n lines leave the cursor on row n. Rows run from 0 to 511: 511
    // lines still fit, and 512 put the cursor on the first row outside. The message is compared
    // letter for letter.
    const Case cases[] = {
        {511, {}},
        {512, {{"Error", "Text was to large, lines: 512/512"}}},
        {600, {{"Error", "Text was to large, lines: 600/512"}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.lines);
        // Boxes pile up over the renders of one test, so without this the 600-line case would also
        // see the box of the 512-line case.
        ClearRecordedBoxes();
        std::string bytes;
        for (int line = 0; line < test.lines; ++line) bytes += "#\r\n";
        ASSERT_NE(RenderBytes(bytes), 0u) << "the page is returned all the same";
        EXPECT_EQ(Cursor.row, test.lines);
        EXPECT_EQ(RecordedBoxes(), test.boxes);
        // Row 510 holds the last line of the shortest case, so it is filled in all three; the
        // longer pages keep their rows up to the cut.
        EXPECT_TRUE(CellShows(0, 510, '#', Grey, Black));
        EXPECT_EQ(platform::ImageHeight(PageImage), 16 * 512);
    }
}

TEST_F(RendererTest, TextArtIsChosenByTheLowerCasedExtension) {
    struct Case {
        const char* name;
        bool textArt;
    };
    const Case cases[] = {
        {"a.ans", true}, {"b.Ans", true}, {"c.TXT", true}, {"d.nfo", true}, {"e.diz", true}, {"f.asc", true},
        {"readme", false}, {"g.ans.bak", false}, {"h.text", false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A value no case ends on: a refused file must bring the row back to 0, and "one", CR LF,
        // "two" must end on row 1.
        Cursor.row = 7;
        const platform::ImageHandle page = RenderBytes("one\r\ntwo", test.name);
        EXPECT_EQ(page != 0, test.textArt);
        EXPECT_EQ(Cursor.row, test.textArt ? 1 : 0);
        if (test.textArt) {
            EXPECT_TRUE(CellShows(2, 1, 'o', Grey, Black));
        }
    }
}

TEST_F(RendererTest, TextFileThatCannotBeOpenedGivesNoPage) {
    // A page is drawn first so that there is an image to lose: a failed open must drop the old
    // canvas and not leave it to be shown as the new page.
    ASSERT_NE(RenderBytes("x"), 0u);
    EXPECT_EQ(RenderPage(TemporaryDirectory() + "/missing.ans"), 0u);
    EXPECT_FALSE(platform::IsImage(PageImage));
    EXPECT_EQ(Cursor.row, 0);
    // A directory is no text file either.
    EXPECT_EQ(RenderPage(TemporaryDirectory() + "/folder.nfo/"), 0u);
    // A file that cannot be opened is reported by the zero handle alone, with no message box.
    EXPECT_TRUE(RecordedBoxes().empty());
}

}  // namespace
}  // namespace torvtest
