// A whole page compared pixel for pixel with an image made once and checked by eye.
//
// tests/fixtures/textart/fixture.ans holds a title box, every foreground on every background in
// both intensities, shades and half blocks, tabs, saved and restored cursor positions, a line that
// wraps at 80 columns, code page 437 letters and a SUB followed by bytes that must not show.
// fixture.png was written by this test with TORV_WRITE_EXPECTED=1 and checked at 1:1 and
// enlarged: each colour pair as in the colour table, box lines joined through the ninth column,
// "moved here" six rows up at column 60 with "back" where the cursor was saved, the wrapped
// digits continuing on the next row, and nothing of "never drawn".
#include <cstdlib>

#include <QImage>

#include <gtest/gtest.h>

#include "platform/draw/images.h"
#include "test_support.h"
#include "text_art_fixture.h"
#include "textart/page_renderer.h"
#include "textart/text_cursor.h"

namespace torvtest {
namespace {

using ExpectedPageTest = TextArtTest;

TEST_F(ExpectedPageTest, FixturePageMatchesTheCheckedImage) {
    ASSERT_NE(RenderPage(SourcePath("tests/fixtures/textart/fixture.ans")), 0u);
    EXPECT_TRUE(RecordedBoxes().empty());
    EXPECT_EQ(Cursor.row, 26);
    const QImage page = platform::ImagePixels(PageImage)->convertToFormat(QImage::Format_RGB32);

    const std::string expectedPath = SourcePath("tests/fixtures/textart/fixture.png");
    if (std::getenv("TORV_WRITE_EXPECTED")) {
        ASSERT_TRUE(page.save(QString::fromStdString(expectedPath), "PNG"));
        FAIL() << "wrote " << expectedPath << "; check it by eye before committing it";
    }

    QImage expected(QString::fromStdString(expectedPath), "PNG");
    ASSERT_FALSE(expected.isNull()) << expectedPath;
    expected = expected.convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(page.size(), expected.size());
    long differing = 0;
    int firstX = -1, firstY = -1;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            if ((page.pixel(x, y) & 0xFFFFFF) != (expected.pixel(x, y) & 0xFFFFFF)) {
                if (differing++ == 0) {
                    firstX = x;
                    firstY = y;
                }
            }
        }
    }
    EXPECT_EQ(differing, 0) << "first difference at (" << firstX << "," << firstY << "), cell ("
                            << firstX / 9 << "," << firstY / 16 << ")";
}

// The shipped sample page stays within what the interpreter accepts silently and fits the
// viewer's smallest window.
TEST_F(ExpectedPageTest, SamplePageRendersWithoutMessages) {
    ASSERT_NE(RenderPage(SourcePath("samples/torv.ans")), 0u);
    EXPECT_TRUE(RecordedBoxes().empty());
    EXPECT_GT(Cursor.row, 10);
    EXPECT_LE(Cursor.row, 25);
    EXPECT_TRUE(CellShows(0, 0, 0xC9, 0xFF0000, 0x000000)) << "the frame's corner in bright blue";
    EXPECT_TRUE(CellShows(79, 0, 0xBB, 0xFF0000, 0x000000));
}

}  // namespace
}  // namespace torvtest
