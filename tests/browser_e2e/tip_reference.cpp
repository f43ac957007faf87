// The expected pixels of a tool tip: shows the text of the file it is given (UTF-8) in a tool tip,
// in the form the program's folder tree gives a tip's text, on the display it is started on, and
// keeps it there until it is ended. The same toolkit on the same display draws the same text the
// same way, so a tip the program shows must match it pixel for pixel.
#include <fstream>
#include <iterator>
#include <string>

#include <QApplication>
#include <QPoint>
#include <QTimer>
#include <QToolTip>

#include "platform/ui/application.h"
#include "platform/ui/window_internals.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::ifstream in(argv[1], std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    platform::InitPlatform(argc, argv);
    constexpr int TenMinutes = 10 * 60 * 1000;
    QTimer::singleShot(0, [&] { QToolTip::showText(QPoint(40, 40), platform::TipShowingText(text), nullptr, {}, TenMinutes); });
    return QApplication::exec();
}
