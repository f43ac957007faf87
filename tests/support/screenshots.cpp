/*
 * Takes screenshots of a window through a command on the display and measures what they show.
 * ScreenshotWhen repeats Screenshot under PollUntil until a test's condition holds, and the other
 * functions only read images already taken, by exact colour or by distance from a background.
 */
#include "screenshots.h"

#include <cstdlib>

namespace torvtest {

QImage Screenshot(const XDisplay& display, const WindowGeometry& window, const std::string& file) {
    RunOnDisplay(display, "import -window " + window.id + " png:" + file);
    const QImage shot(QString::fromStdString(file), "PNG");
    return shot.isNull() ? shot : shot.convertToFormat(QImage::Format_RGB32);
}

QImage ScreenshotWhen(const XDisplay& display, const WindowGeometry& window, const std::string& file,
                      const std::function<bool(const QImage&)>& shows, std::chrono::milliseconds deadline) {
    QImage shot;
    // The result is not needed: shot lives outside the lambda and keeps the latest attempt,
    // including the one PollUntil makes at the deadline. A null image is never handed to `shows`.
    PollUntil(
        [&] {
            shot = Screenshot(display, window, file);
            return !shot.isNull() && shows(shot);
        },
        deadline);
    return shot;
}

long DifferingPixels(const QImage& a, const QImage& b, int x, int y, int width, int height) {
    long differing = 0;
    for (int row = y; row < y + height; ++row)
        for (int column = x; column < x + width; ++column) {
            // A pixel outside both images counts as equal. The mask leaves the alpha byte out of
            // the comparison.
            const bool inA = a.valid(column, row), inB = b.valid(column, row);
            if (inA != inB || (inA && (a.pixel(column, row) & 0xFFFFFF) != (b.pixel(column, row) & 0xFFFFFF)))
                ++differing;
        }
    return differing;
}

long ScopeTracePixels(const QImage& shot) {
    const QRect& box = PlayerScopeBox;
    if (!shot.rect().contains(box)) return -1;
    long white = 0;
    // QRect's bottom and right are the last row and column inside the box, hence <=; here they are
    // 23 and 195.
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QRgb pixel = shot.pixel(x, y) & 0xFFFFFF;
            if (pixel == 0xFFFFFF) ++white;
            else if (pixel != 0) return -1;
        }
    return white;
}

std::vector<int> ToolBarButtonCentres(const QImage& shot, int right) {
    if (shot.width() < right || shot.height() < 23) return {};
    const QRgb background = shot.pixel(1, 1);
    auto differs = [&](int x, int y) {
        const QRgb p = shot.pixel(x, y);
        return std::abs(qRed(p) - qRed(background)) + std::abs(qGreen(p) - qGreen(background)) +
                   std::abs(qBlue(p) - qBlue(background)) > 60;
    };
    // A button is a run of at least six inked columns, ended by more than three clean ones or
    // by column `right`.
    std::vector<int> centres;
    // Inked columns 10 to 17 are closed at column 21, the fourth clean one, and give the centre
    // 13. With only 18 to 20 clean, ink at 21 carries the same run on.
    int runStart = -1, lastInked = -1;
    for (int x = 0; x <= right; ++x) {
        int ink = 0;
        // Column `right` itself is not read, as it may lie just past the image; it counts as
        // clean, so a run still open there is closed.
        for (int y = 3; y < 23 && x < right; ++y) ink += differs(x, y);
        // Fewer than four differing rows of the twenty do not make a column inked, so small specks
        // neither start nor extend a run.
        if (ink >= 4) {
            if (runStart < 0) runStart = x;
            lastInked = x;
        } else if (runStart >= 0 && (x - lastInked > 3 || x == right)) {
            if (lastInked - runStart >= 5) centres.push_back((runStart + lastInked) / 2);
            runStart = -1;
        }
    }
    return centres;
}

}  // namespace torvtest
