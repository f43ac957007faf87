// Registering arbitrary bytes as a memory font, creating a font from what was registered and
// drawing every code with it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "platform/draw/drawing.h"
#include "platform/draw/fonts.h"
#include "platform/draw/images.h"
#include "platform/sys/libraries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    torvfuzz::InitOnce();
    static const bool ready = platform::OpenLibrary(1, "Gdi32.dll") && platform::CreateImage(2, 64, 64) != 0;
    if (!ready) return 0;
    auto add = reinterpret_cast<platform::AddFontMemResourceExFn>(platform::LibraryFunction(1, "AddFontMemResourceEx"));
    auto remove =
        reinterpret_cast<platform::RemoveFontMemResourceExFn>(platform::LibraryFunction(1, "RemoveFontMemResourceEx"));
    std::uint32_t added = 0;
    const std::uintptr_t handle = add(data, static_cast<std::uint32_t>(size), nullptr, &added);
    if (handle) {
        // Names and sizes that registered faces could have; most inputs match none.
        for (const char* face : {"ASCII VGA", "ASCII EGA", "Terminal"}) {
            for (int height : {-16, -8, 12}) {
                if (!platform::LoadFont(3, face, height)) continue;
                platform::StartImageDrawing(2);
                platform::DrawingFont(platform::FontId(3));
                std::string all(255, ' ');
                for (int code = 1; code < 256; ++code) all[code - 1] = static_cast<char>(code);
                platform::TextWidth(all);
                platform::DrawText(0, 0, all);
                platform::StopDrawing();
                platform::FreeFont(3);
            }
        }
        remove(handle);
    }
    return 0;
}
