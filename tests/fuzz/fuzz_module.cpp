// The module engine's load and first decodes on arbitrary bytes, from memory and from a file.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "module_engine.h"

// Splits each input into a choice byte and the module itself: bits 0-1 pick the extension, bit 2
// loads from a file instead of memory, and bits 3-7 give the later position. Byte 14, for example,
// loads an xm file and then moves to 1. The engine starts once for all inputs, so a loaded module
// is freed before returning.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = BASSMOD_Init(ENGINE_DEVICE_DECODE_ONLY, 44100, 0) != 0;
    if (!ready || size == 0) return 0;
    static const char* const extensions[] = {"mod", "s3m", "xm", "it"};
    const std::uint8_t choice = data[0];
    ++data;
    --size;

    const std::uint32_t flags = ENGINE_MUSIC_LOOP | ENGINE_MUSIC_CALC_LENGTH;
    bool loaded;
    if (choice & 4) {
        const std::string path = torvfuzz::InputFile(data, size, extensions[choice & 3]);
        loaded = BASSMOD_MusicLoad(0, path.c_str(), 0, 0, flags) != 0;
    } else {
        // Bits 0 and 1 change nothing here, since no file name is passed.
        loaded = BASSMOD_MusicLoad(1, data, 0, static_cast<std::uint32_t>(size), flags) != 0;
    }
    if (!loaded) return 0;
    BASSMOD_MusicGetName();
    BASSMOD_MusicGetLength(1);
    std::vector<std::uint8_t> buffer(3528);
    for (int i = 0; i < 8; ++i) BASSMOD_MusicDecode(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    BASSMOD_MusicSetPosition(static_cast<std::uint32_t>(choice >> 3));
    BASSMOD_MusicDecode(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    BASSMOD_MusicFree();
    return 0;
}
