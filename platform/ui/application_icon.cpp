// The program's icon on its windows: the PNGs that tools/make_app_icon.py draws, built into the
// program, so window managers and task bars show it without an installed icon theme.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include "platform/codecs/decoders.h"
#include "window_internals.h"

extern "C" const unsigned char AppIcon16[], AppIcon22[], AppIcon24[], AppIcon32[], AppIcon48[],
    AppIcon64[], AppIcon128[], AppIcon256[];
extern const std::size_t AppIcon16Size, AppIcon22Size, AppIcon24Size, AppIcon32Size, AppIcon48Size,
    AppIcon64Size, AppIcon128Size, AppIcon256Size;

namespace platform {

void SetApplicationIcon() {
    const std::span<const std::uint8_t> pngs[] = {
        {AppIcon16, AppIcon16Size}, {AppIcon22, AppIcon22Size},   {AppIcon24, AppIcon24Size},
        {AppIcon32, AppIcon32Size}, {AppIcon48, AppIcon48Size},   {AppIcon64, AppIcon64Size},
        {AppIcon128, AppIcon128Size}, {AppIcon256, AppIcon256Size},
    };
    QIcon icon;
    for (const auto& png : pngs)
        if (std::optional<QImage> image = DecodePng(png)) icon.addPixmap(QPixmap::fromImage(*image));
    QGuiApplication::setWindowIcon(icon);
    // Lets the desktop match the windows to the installed launcher (torvview.desktop).
    QGuiApplication::setDesktopFileName("torvview");
}

}  // namespace platform
