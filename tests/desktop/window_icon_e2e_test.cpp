// The installed program started from another folder, as the launcher starts it: its window carries
// the application icon at every size tools/make_app_icon.py draws, with the same pixels, and it
// writes its data folder where the manual page says.
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <QImage>

#include <gtest/gtest.h>

#include "on_display_test.h"
#include "test_support.h"

namespace torvtest {
namespace {

// The images of the window's _NET_WM_ICON by width: a list of width, height, then that many
// 0xAARRGGBB pixels, once per size. (xprop shows only 250,000 bytes of a property unless told.)
std::map<int, QImage> WindowIcons(const XDisplay& display, const std::string& window) {
    std::string text = RunOnDisplay(display, "xprop -id " + window + " -len 4000000 -notype 32c ' = $0+' _NET_WM_ICON");
    const std::size_t equals = text.find('=');
    std::map<int, QImage> icons;
    if (equals == std::string::npos) return icons;
    for (char& c : text) if (c == ',') c = ' ';
    std::istringstream values(text.substr(equals + 1));
    std::uint64_t width = 0, height = 0;
    while (values >> width >> height) {
        if (width == 0 || height == 0 || width > 1024 || height > 1024) break;
        QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                std::uint64_t pixel = 0;
                if (!(values >> pixel)) return icons;  // cut short: only the whole images
                image.setPixel(x, y, static_cast<QRgb>(pixel));
            }
        icons[image.width()] = image;
    }
    return icons;
}

// Largest difference of alpha anywhere, and of colour where the drawn icon is opaque (colours
// under partial alpha lose precision on their way through premultiplied pixmaps).
int IconDifference(const QImage& shown, const QImage& drawn) {
    int worst = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const QRgb a = shown.pixel(x, y), b = drawn.pixel(x, y);
            worst = std::max(worst, std::abs(qAlpha(a) - qAlpha(b)));
            if (qAlpha(b) == 255)
                for (int d : {qRed(a) - qRed(b), qGreen(a) - qGreen(b), qBlue(a) - qBlue(b)})
                    worst = std::max(worst, std::abs(d));
        }
    return worst;
}

using InstalledProgramTest = OnDisplayTest;

TEST_F(InstalledProgramTest, WindowCarriesTheApplicationIconAndDataGoesToTheDataFolder) {
    const pid_t program = StartProgram({.arguments = {SourcePath("samples/torv.ans")}});
    ASSERT_GT(program, 0);
    // The viewer's window: 80 cells of 9 pixels wide (the splash, shown first, has another size).
    const std::string window =
        WaitForWindowTitled(*display_, "TORVView Vantle", 30000, [](const WindowGeometry& found) {
            return found.width == 720;
        }).id;
    ASSERT_FALSE(window.empty()) << "no viewer window appeared";

    const std::map<int, QImage> icons = WindowIcons(*display_, window);
    std::string sizes;
    for (const auto& [width, image] : icons) sizes += " " + std::to_string(width);
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        const auto shown = icons.find(size);
        ASSERT_NE(shown, icons.end()) << "_NET_WM_ICON of window " << window << " has no " << size << "x" << size
                                     << " image; it has:" << sizes;
        const QImage drawn = QImage(QString::fromStdString(SourcePath("assets/icons/torvview-" +
                                                                      std::to_string(size) + ".png")))
                                 .convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(drawn.isNull());
        ASSERT_EQ(shown->second.size(), drawn.size());
        EXPECT_LE(IconDifference(shown->second, drawn), 1);
    }

    // Start-up wrote the module engine into $XDG_DATA_HOME/torvview/engine-<12 hex digits>, folders
    // of the user's alone.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(home_ + "/data/torvview"))
        names.push_back(entry.path().filename());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(std::regex_match(names[0], std::regex("engine-[0-9a-f]{12}"))) << names[0];
    for (const std::string& path : {home_ + "/data/torvview", home_ + "/data/torvview/" + names[0]}) {
        struct stat folder {};
        ASSERT_EQ(stat(path.c_str(), &folder), 0) << path;
        EXPECT_EQ(folder.st_mode & 0777, 0700u) << path;
    }
    struct stat engine {};
    ASSERT_EQ(stat((home_ + "/data/torvview/" + names[0] + "/bassmod.dll").c_str(), &engine), 0);
    EXPECT_GT(engine.st_size, 0);

    EXPECT_TRUE(PressUntilEnded(*display_, window, "alt+F4", program));
    EXPECT_EQ(WaitForExit(program, 10), 0);
}

}  // namespace
}  // namespace torvtest
