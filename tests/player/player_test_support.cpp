/*
 * Gives the player's tests a working engine and known music. The engine's copy is made first,
 * since StartEngine initialises from the directory that LibraryDir names. A written module then
 * goes through StartEngine, and EngineDecode reads on from wherever the loaded module stands, so a
 * comparison from the beginning needs a fresh StartEngine.
 */
#include "player_test_support.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "modplay/module_library.h"
#include "module_writer.h"
#include "platform/sys/libraries.h"
#include "shell/shared_state.h"
#include "test_support.h"

namespace torvtest {

std::string InstallBuiltEngine() {
    // The copy is made once per process; later calls only point LibraryDir back at it, undoing a
    // test's own setting.
    static const std::string dir = [] {
        const std::string folder = TemporaryDirectory();
        const std::string path = folder + "/" + ModuleLibraryName;
        std::filesystem::copy_file(TORV_ENGINE_FILE, path);
        // The binding loads only a library that its user alone may change.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return folder;
    }();
    LibraryDir = dir;
    return dir;
}

std::string WriteMelodyModule(const std::string& fileName, const std::string& title) {
    ModuleSong song;
    song.title = title;
    song.channels = 4;
    ModuleSample saw{"saw", {}, true, 64};
    // Runs from -126 (i = 0) to 126 (i = 63) in steps of 4, so the wave is centred on zero and
    // fits 8 bits.
    for (int i = 0; i < 64; ++i) saw.data.push_back(static_cast<std::int8_t>(i * 4 - 128 + 2));
    song.samples = {saw};
    std::vector<ModuleNote> pattern;
    // Pitches that never settle into a repeating figure within the pattern.
    std::uint32_t state = 12345;
    for (int row = 0; row < 64; ++row) {
        state = state * 1103515245u + 12345u;
        pattern.push_back({row, 0, static_cast<int>((state >> 16) % 24) - 6, 1});
    }
    song.patterns = {pattern};
    song.orders = {0};
    const std::string path = TemporaryDirectory() + "/" + fileName;
    WriteFile(path, WriteMod(song));
    return path;
}

bool StartEngine(const std::string& modulePath) {
    if (platform::IsLibrary(ModuleLibraryNumber)) ModuleLibrary::Free(ModuleLibraryNumber);
    InstallBuiltEngine();
    if (ModuleLibrary::Init(ModuleLibraryNumber, ModuleLibraryPath(), -3, 44100, 0x30) == 0) return false;
    return ModuleLibrary::MusicLoad(ModuleLibraryNumber, 0, modulePath.c_str(), 0, 0, 4) != 0;
}

std::vector<std::int16_t> EngineDecode(std::size_t frames) {
    std::vector<std::int16_t> samples(frames * 2);
    // A frame is two 16-bit samples, so the engine is asked for four bytes per frame.
    if (!ModuleLibrary::MusicDecode(ModuleLibraryNumber, samples.data(), static_cast<std::uint32_t>(frames * 4)))
        return {};
    return samples;
}

}  // namespace torvtest
