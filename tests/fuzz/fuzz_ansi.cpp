// The ANSI interpreter and page renderer on arbitrary bytes, with the embedded font and with the
// stock fallback font (the first input byte chooses); then the SAUCE record at the same file's end,
// read from the file and from memory, and put into words.
#include <cstddef>
#include <cstdint>

#include "app/install_font.h"
#include "fuzz_support.h"
#include "platform/draw/fonts.h"
#include "shell/shared_state.h"
#include "textart/page_renderer.h"
#include "textart/sauce_description.h"
#include "textart/sauce_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    torvfuzz::InitOnce();
    static const bool fontReady = (InstallTextFont(), true);
    static const platform::FontHandle embeddedFont = TextFont;
    static const std::int16_t embeddedHeight = Cell.height;
    (void)fontReady;
    if (size == 0) return 0;

    const bool fallback = data[0] & 1;
    TextFont = fallback ? platform::StockOemFixedFont() : embeddedFont;
    Cell.height = fallback ? 12 : embeddedHeight;
    const std::string path = torvfuzz::InputFile(data + 1, size - 1, "ans");
    try {
        RenderPage(path);
    } catch (const torvfuzz::ProcessEnded&) {
        // A fatal sequence ends the program with its message: a normal outcome.
    }
    // The file and the same bytes in memory give the same words.
    const std::string fromFile = SauceDescriptionOfFile(path);
    const std::optional<SauceRecord> record = ReadSauceRecord(std::span(data + 1, size - 1));
    if ((record ? SauceDescription(*record) : std::string()) != fromFile) __builtin_trap();
    return 0;
}
