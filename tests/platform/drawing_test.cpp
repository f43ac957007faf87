// Drawing clips to its target: shapes partly or wholly outside an image touch only the pixels
// inside it (a box to the right of an image once wrote past its end). Text cells drawn in one pass
// are the cells drawn one by one.
#include <random>
#include <string_view>
#include <vector>

#include <QImage>
#include <gtest/gtest.h>

#include "platform/draw/drawing.h"
#include "platform/draw/fonts.h"
#include "platform/draw/images.h"
#include "platform/draw/text_cells.h"

namespace {

constexpr platform::ColorRef Red = 0x0000FF;

int CountPixels(const QImage& image, QRgb rgb) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) count += (image.pixel(x, y) & 0xffffff) == (rgb & 0xffffff);
    return count;
}

TEST(Drawing, BoxesAreClippedToTheImage) {
    struct Case {
        int x, y, width, height;
        int redPixels;  // inside the 8 x 6 image
    } const cases[] = {
        {0, 0, 8, 6, 48},
        {6, 4, 10, 10, 4},       // over the lower right corner
        {-3, -2, 5, 4, 4},       // over the upper left corner
        {8, 0, 4, 6, 0},         // just right of the image
        {20, 2, 9, 2, 0},        // far right of it
        {0, 6, 8, 3, 0},         // just below it
        {-10, 1, 5, 2, 0},       // left of it
        {2, 2, 0, 3, 0},         // empty
        {2147483000, 0, 2000, 2, 0},  // an edge past the largest coordinate
    };
    for (const auto& c : cases) {
        ASSERT_NE(platform::CreateImage(6, 8, 6), 0u);
        ASSERT_TRUE(platform::StartImageDrawing(6));
        platform::Box(c.x, c.y, c.width, c.height, Red);
        platform::StopDrawing();
        EXPECT_EQ(CountPixels(*platform::ImagePixels(6), qRgb(255, 0, 0)), c.redPixels)
            << c.x << "," << c.y << " " << c.width << "x" << c.height;
    }
    platform::FreeImage(6);
}

TEST(Drawing, LinesStopBeforeTheirEndAndClip) {
    ASSERT_NE(platform::CreateImage(6, 8, 6), 0u);
    ASSERT_TRUE(platform::StartImageDrawing(6));
    platform::FrontColor(Red);
    platform::LineTo(0, 1, 5, 1);     // 5 pixels: the end point is left out
    platform::LineTo(-4, 3, 12, 3);   // only the 8 inside
    platform::StopDrawing();
    const QImage& image = *platform::ImagePixels(6);
    EXPECT_EQ(CountPixels(image, qRgb(255, 0, 0)), 13);
    EXPECT_EQ(image.pixel(4, 1) & 0xffffff, 0xff0000u);
    EXPECT_EQ(image.pixel(5, 1) & 0xffffff, 0u);
    platform::FreeImage(6);
}

// A grid of text cells drawn in one pass is the cells drawn one by one with DrawText and Box, for
// grids of one or two cells and for widths whose pixel lines start at different alignments in
// memory.
TEST(Drawing, TextCellsAreTheCellsDrawnOneByOne) {
    struct Case {
        int columns;
        bool blankUntouched;
    } const cases[] = {{1, true}, {2, true}, {3, true}, {5, false}, {7, true}, {13, true}, {13, false}, {80, true}};
    constexpr int Rows = 4;
    constexpr platform::ColorRef Before = 0x123456;  // what untouched cells keep when not blanked
    std::mt19937 random(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.columns << " columns, untouched cells blanked: " << c.blankUntouched);
        ASSERT_NE(platform::CreateImage(6, 1, 1), 0u);
        ASSERT_TRUE(platform::StartImageDrawing(6));
        platform::DrawingFont(platform::StockOemFixedFont());
        const int width = platform::TextWidth("X"), height = 12;
        platform::StopDrawing();

        std::vector<platform::TextCell> cells(static_cast<std::size_t>(c.columns) * Rows);
        for (platform::TextCell& cell : cells) {
            cell.front = random() & 0xFFFFFF;
            cell.back = random() & 0xFFFFFF;
            cell.code = static_cast<std::uint8_t>(1 + random() % 255);
            cell.look = static_cast<platform::CellLook>(random() % 4);
        }

        QImage drawn[2];
        for (int way = 0; way < 2; ++way) {
            ASSERT_NE(platform::CreateImage(6, c.columns * width, Rows * height), 0u);
            ASSERT_TRUE(platform::StartImageDrawing(6));
            platform::DrawingFont(platform::StockOemFixedFont());
            platform::Box(0, 0, c.columns * width, Rows * height, Before);
            if (way == 0) {
                ASSERT_TRUE(platform::FontFitsCells(width, height, c.columns, Rows));
                platform::DrawTextCells(cells.data(), c.columns, 0, Rows, width, height, c.blankUntouched);
            }
            for (int row = 0; way == 1 && row < Rows; ++row) {
                for (int column = 0; column < c.columns; ++column) {
                    const platform::TextCell& cell = cells[static_cast<std::size_t>(row) * c.columns + column];
                    const int x = column * width, y = row * height;
                    switch (cell.look) {
                    case platform::CellLook::Untouched:
                        if (c.blankUntouched) platform::Box(x, y, width, height, 0x000000);
                        break;
                    case platform::CellLook::Glyph:
                        platform::FrontColor(cell.front);
                        platform::BackColor(cell.back);
                        platform::DrawText(x, y, std::string_view(reinterpret_cast<const char*>(&cell.code), 1));
                        break;
                    case platform::CellLook::Solid: platform::Box(x, y, width, height, cell.back); break;
                    case platform::CellLook::Split:
                        platform::Box(x, y, width / 2, height, cell.front);
                        platform::Box(x + width / 2, y, width - width / 2, height, cell.back);
                        break;
                    }
                }
            }
            platform::StopDrawing();
            drawn[way] = platform::ImagePixels(6)->copy();
        }
        for (int y = 0; y < drawn[0].height(); ++y)
            for (int x = 0; x < drawn[0].width(); ++x)
                if (drawn[0].pixel(x, y) != drawn[1].pixel(x, y)) {
                    ADD_FAILURE() << "first difference at (" << x << "," << y << ")";
                    y = drawn[0].height();
                    break;
                }
    }
    platform::FreeImage(6);
}

}  // namespace
