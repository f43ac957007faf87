// Drawing clips to its target: shapes partly or wholly outside an image touch only the pixels
// inside it (a box to the right of an image once wrote past its end).
#include <QImage>
#include <gtest/gtest.h>

#include "platform/drawing.h"
#include "platform/images.h"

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

}  // namespace
