#include "install_font.h"

#include <cstdint>
#include <cstdlib>

#include "platform/core/messagebox.h"
#include "platform/draw/fonts.h"
#include "platform/sys/libraries.h"
#include "platform/ui/application.h"
#include "shell/shared_state.h"

namespace {

constexpr int GdiLibrary = 1;
constexpr int TextFontNumber = 1;
constexpr int TextFontPoints = 16;

// a * b / c rounded to the nearest integer, halves away from zero.
int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    const long long product = static_cast<long long>(a) * b;
    const long long rounded = (std::llabs(product) + std::llabs(c) / 2) / std::llabs(c);
    return static_cast<int>((product < 0) != (c < 0) ? -rounded : rounded);
}

void FallBackOnStockFont() {
    TextFont = platform::StockOemFixedFont();
    Cell.height = 12;
}

// Registers the font file and creates the text font. False when the fallback is needed.
bool RegisterEmbeddedFont() {
    auto addFont = reinterpret_cast<platform::AddFontMemResourceExFn>(
        platform::LibraryFunction(GdiLibrary, "AddFontMemResourceEx"));
    if (!addFont) return false;
    std::uint32_t fontsAdded = 0;
    FontResourceHandle = addFont(TextFontFile, static_cast<std::uint32_t>(TextFontFileSize), nullptr, &fontsAdded);
    if (FontResourceHandle == 0) return false;
    // A negative height asks for that character height; the cell is 16 whatever the font gives.
    TextFont = platform::LoadFont(TextFontNumber, "ASCII VGA",
                                  -MulDiv(TextFontPoints, platform::ScreenLogicalDpiY(), 72));
    Cell.height = 16;
    return TextFont != 0;
}

}  // namespace

void InstallTextFont() {
    if (platform::OpenLibrary(GdiLibrary, "Gdi32.dll")) {
        if (!RegisterEmbeddedFont()) FallBackOnStockFont();
        platform::CloseLibrary(GdiLibrary);
    } else {
        FallBackOnStockFont();
    }
    if (Cell.height == 12) platform::MessageBox(AppTitle, "Fell back on OEM_FIXED_FONT");
}
