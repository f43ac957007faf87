// The page drawn from its grid of cells in one pass is, pixel for pixel, the page drawn byte by
// byte as it arrives: pages that mix glyphs, colours, cursor moves, clears that cut through a row
// of cells, half blocks, NUL cells, warnings in mid-page and rows past the canvas.
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <QImage>

#include <gtest/gtest.h>

#include "platform/draw/images.h"
#include "test_support.h"
#include "text_art_fixture.h"
#include "textart/colors.h"
#include "textart/page_cells.h"
#include "textart/page_cells_testing.h"
#include "textart/page_renderer.h"
#include "textart/text_cursor.h"

namespace torvtest {
namespace {

// Renders the same bytes twice, with page cells switched off and then on, and demands equal
// canvases, cursor rows and message boxes. The bytes come from hand-written cases, seeded random
// pages and a fixture file, and the first two sets run with the fallback font as well. The pen and
// the cursor are globals that carry over from page to page, so both renderings have to start from
// the same values.
const std::string E = "\x1b";

// Random pages built from pieces the interpreter takes without ending the process.
std::string RandomPage(unsigned seed, int pieces) {
    // The seed decides the page, so a failure can be rendered again from the seed in its trace.
    std::mt19937 random(seed);
    // Only sequences that return are listed: 38 merely warns, while a code such as 7 would end the
    // process.
    const std::vector<std::string> sequences = {
        E + "[2J", E + "[J", E + "[s", E + "[u", E + "[0m", E + "[1m", E + "[2m", E + "[5m", E + "[3A",
        E + "[B", E + "[12C", E + "[4D", E + "[38m", E + "[49m", E + "[1;39m", E + "[36;30H",
        E + "[38;1H", E + "[37;70H", E + "[1;101H", E + "[600;1H", E + "[511;75H", E + "[H",
    };
    std::string page;
    for (int piece = 0; piece < pieces; ++piece) {
        // Five of the eight outcomes are special pieces; the other three fall to the default, a
        // run of plain bytes.
        switch (random() % 8) {
        case 0: page += sequences[random() % sequences.size()]; break;
        case 1:
            page += E + "[" + std::to_string(random() % 2) + ";3" + std::to_string(random() % 8) + ";4" +
                    std::to_string(random() % 8) + "m";
            break;
        case 2: page += "\r\n"; break;
        case 3: page += random() % 2 ? "\xDD" : "\xDE"; break;
        // The NUL is built by count, because a "\0" literal would be taken as an empty string.
        case 4: page += std::string(1, '\0') + "\t"; break;
        default:
            // Counts down to 0 inclusive, so a run has 1 to 12 bytes.
            for (int i = static_cast<int>(random() % 12); i >= 0; --i) {
                char byte = static_cast<char>(random() % 256);
                // A stray ESC (27) could start a sequence that ends the process. With 13 replaced
                // too, carriage returns come only from the "\r\n" piece.
                if (byte == 27 || byte == 26 || byte == 13) byte = '#';
                page += byte;
            }
        }
    }
    return page;
}

class PageCellsTest : public TextArtTest {
protected:
    // ExpectSamePage can return early on a failed assertion while the cells are still switched
    // off.
    void TearDown() override { AllowPageCells(true); }

    // Renders the bytes both ways from the same pen and saved cursor and compares the canvases.
    void ExpectSamePage(const std::string& bytes) {
        // Taken before the first rendering, which moves the cursor and may recolour the pen.
        const PenState pen = Pen;
        const TextCursor cursor = Cursor;
        ClearRecordedBoxes();
        AllowPageCells(false);
        ASSERT_NE(RenderBytes(bytes), 0u);
        // A deep copy, since the second rendering draws into PageImage again.
        const QImage direct = platform::ImagePixels(PageImage)->copy();
        const int directRow = Cursor.row;
        const auto directBoxes = RecordedBoxes();

        Pen = pen;
        Cursor = cursor;
        ClearRecordedBoxes();
        AllowPageCells(true);
        ASSERT_NE(RenderBytes(bytes), 0u);
        const QImage& cells = *platform::ImagePixels(PageImage);
        EXPECT_EQ(Cursor.row, directRow);
        EXPECT_EQ(RecordedBoxes(), directBoxes);
        // Fatal on a mismatch: the row comparison below reads both images with the first one's
        // height and line length.
        ASSERT_EQ(cells.size(), direct.size());
        for (int y = 0; y < direct.height(); ++y) {
            if (std::memcmp(cells.constScanLine(y), direct.constScanLine(y), direct.bytesPerLine()) != 0) {
                // The search along the row has no bound of its own; it relies on memcmp having
                // just found a difference in it.
                int x = 0;
                while (cells.pixel(x, y) == direct.pixel(x, y)) ++x;
                ADD_FAILURE() << "first difference at (" << x << "," << y << ")";
                // One differing row is enough; going on would report the same fault for hundreds
                // of rows.
                return;
            }
        }
    }
};

// Every code drawn as a glyph, 251 of them: rows of 80 cells, the last cell of each row included.
std::string EveryGlyph() {
    std::string bytes;
    // 255 codes less the four skipped make 251, which is three rows of 80 and 11 cells more. Three
    // copies in a row, as one case has them, fill nine rows and 33 cells.
    for (int code = 1; code < 256; ++code)
        if (code != 9 && code != 13 && code != 26 && code != 27) bytes += static_cast<char>(code);
    return bytes;
}

struct SameCase {
    const char* name;
    std::string bytes;
};

// Rows count from 0 here, from 1 in the sequences. The clear blackens 600 pixel rows: with
// 16-pixel cells row 37 covers y 592 to 607 and is cut in the middle, while row 38 starts at 608
// and keeps its colour. ESC[513;1H is row 512, the first one past the canvas.
const std::vector<SameCase> SameCases = {
    {"empty", ""},
    {"a clear at the start", E + "[2J" + E + "[1;33;44mtitle"},
    {"a clear that cuts through row 37", E + "[38;1H" + E + "[44mrow 37" + E + "[2J" + E + "[38;4Hover"},
    {"a clear of blank cells over a coloured row 38", E + "[39;1H" + E + "[42mX" + E + "[2J" + "Y"},
    {"two clears with text between", "one" + E + "[2J" + E + "[37;3Htwo" + E + "[J" + "three"},
    {"glyphs past column 80 and row 512", E + "[1;101HX" + E + "[511;79HABCD" + E + "[513;1HZ\r\nQ"},
    {"a NUL leaves what was drawn", "AB" + E + "[s" + E + "[2D" + std::string(1, '\0') + E + "[u" + "C"},
    {"warnings in mid-page", "abc" + E + "[K31m" + E + "[31;38mdef"},
    {"full rows of every glyph in colour", E + "[1;33;44m" + EveryGlyph() + EveryGlyph() + E + "[0;32;41m" + EveryGlyph()},
    {"glyphs drawn over", E + "[31mXXXX" + E + "[4D" + E + "[1;32;45mYY"},
};

TEST_F(PageCellsTest, GridPageIsTheByteByBytePage) {
    for (const bool fallback : {false, true}) {
        // The loop never switches back, so the installed font has to take its turn first.
        if (fallback) UseFallbackFont();
        for (const SameCase& test : SameCases) {
            SCOPED_TRACE(std::string(test.name) + (fallback ? ", fallback font" : ""));
            ExpectSamePage(test.bytes);
        }
    }
}

TEST_F(PageCellsTest, RandomPagesAreTheByteByBytePage) {
    for (const bool fallback : {false, true}) {
        if (fallback) UseFallbackFont();
        for (unsigned seed = 1; seed <= 12; ++seed) {
            SCOPED_TRACE("seed " + std::to_string(seed) + (fallback ? ", fallback font" : ""));
            ExpectSamePage(RandomPage(seed, 3000));
        }
    }
}

TEST_F(PageCellsTest, FixturePageIsTheByteByBytePage) {
    std::ifstream file(SourcePath("tests/fixtures/textart/fixture.ans"), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // A file that failed to open would give no bytes, and two empty pages would compare equal.
    ASSERT_GT(bytes.size(), 1000u);
    ExpectSamePage(bytes);
}

}  // namespace
}  // namespace torvtest
