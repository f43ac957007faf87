/*
 * Reaches the module engine in a library opened at run time: each engine wrapper looks its export
 * up by name on every call and passes the arguments on. Init opens the library and readies the
 * engine, so it comes first; Free shuts the engine down before closing the library. In between a
 * module is loaded, decoded and freed, and ErrorText words the outcome of the latest engine call.
 * The engine, not this code, holds the module and the last error code.
 */
#include "module_library.h"

#include <algorithm>
#include <type_traits>

#include "modplay/engine/module_engine.h"
#include "platform/sys/libraries.h"

namespace ModuleLibrary {
namespace {

// Looks the export up now and calls it; 0 (or a null address) when the library or the export is missing.
template <typename Function, typename... Arguments>
auto CallExport(int library, const char* name, Arguments... arguments) {
    using Result = std::invoke_result_t<Function, Arguments...>;
    auto function = reinterpret_cast<Function>(platform::LibraryFunction(library, name));
    if (!function) return Result{};
    return function(arguments...);
}

}  // namespace

int Init(int library, const std::string& path, int device, std::uint32_t rate, std::uint32_t flags) {
    if (!platform::OpenPrivateLibrary(library, path)) return 0;
    // A refusal by the engine leaves the library open, so ErrorText can still ask it why.
    return CallExport<decltype(&BASSMOD_Init)>(library, "BASSMOD_Init", device, rate, flags);
}

int Free(int library) {
    // The export has to run while the library is open; its result is the one returned.
    const int result = CallExport<decltype(&BASSMOD_Free)>(library, "BASSMOD_Free");
    platform::CloseLibrary(library);
    return result;
}

// The engine's established texts, "Avaliable" included: kept as they are on purpose.
std::string ErrorCodeText(int code) {
    switch (code) {
        case 0: return "All is OK";
        case 1: return "Memory Error";
        case 2: return "Can't Open the File";
        case 3: return "Can't Find a Free Sound Driver";
        case 5: return "Invalid Handle";
        case 6: return "Unsupported Format";
        case 7: return "Invalid Playback Position";
        case 8: return "BASS_Init Has Not Been Successfully Called";
        case 14: return "Already Initialized";
        case 16: return "Not Paused";
        case 19: return "An Illegal Type Was Specified";
        case 20: return "An Illegal Parameter Was Specified";
        case 23: return "Illegal Device Number";
        case 24: return "Not Playing";
        case 28: return "No Music";
        case 30: return "No Sync Avaliable";
        case -1: return "Some Other Mystery Error";
        default: return "Some Other Mystery Error with no code";
    }
}

std::string ErrorText(int library) {
    // Without a library there is no engine to ask, so this reads as a file that cannot be opened.
    if (!platform::IsLibrary(library)) return ErrorCodeText(EngineErrorFileOpen);
    return ErrorCodeText(CallExport<decltype(&BASSMOD_ErrorGetCode)>(library, "BASSMOD_ErrorGetCode"));
}

int MusicLoad(int library, int mem, const void* file, std::uint32_t offset, std::uint32_t length,
              std::uint32_t flags) {
    return CallExport<decltype(&BASSMOD_MusicLoad)>(library, "BASSMOD_MusicLoad", mem, file, offset, length, flags);
}

int MusicFree(int library) { return CallExport<decltype(&BASSMOD_MusicFree)>(library, "BASSMOD_MusicFree"); }

std::int64_t MusicGetLength(int library, int playlen) {
    // A missing library or export gives 0 here, not -1.
    const std::uint32_t length =
        CallExport<decltype(&BASSMOD_MusicGetLength)>(library, "BASSMOD_MusicGetLength", playlen);
    // The engine's 32-bit result is unsigned, with all bits set for a failure.
    return length == 0xFFFFFFFFu ? -1 : std::int64_t{length};
}

std::string MusicGetName(int library) {
    // The pointer dies with the module, so the title is copied at once; null becomes an empty
    // string.
    const char* name = CallExport<decltype(&BASSMOD_MusicGetName)>(library, "BASSMOD_MusicGetName");
    return name ? std::string(name) : std::string();
}

int MusicPlay(int library) { return CallExport<decltype(&BASSMOD_MusicPlay)>(library, "BASSMOD_MusicPlay"); }

int MusicPause(int library) { return CallExport<decltype(&BASSMOD_MusicPause)>(library, "BASSMOD_MusicPause"); }

// Once an unlooped module has ended this gives 0 and leaves the buffer untouched; a paused one
// gives 1 and zeros.
int MusicDecode(int library, void* buffer, std::uint32_t length) {
    return CallExport<decltype(&BASSMOD_MusicDecode)>(library, "BASSMOD_MusicDecode", buffer, length);
}

int MusicSetAmplify(int library, int amount) {
    // Clamped while still signed: -5 becomes 0 rather than a huge unsigned amount the engine would
    // refuse.
    const auto clamped = static_cast<std::uint32_t>(std::clamp(amount, 0, 100));
    return CallExport<decltype(&BASSMOD_MusicSetAmplify)>(library, "BASSMOD_MusicSetAmplify", clamped);
}

int MusicSetPosition(int library, int order, int moduleRow) {
    // Order 3, row 16 packs to 0x00100003; the mask keeps a large order out of the row's half.
    const std::uint32_t position =
        (static_cast<std::uint32_t>(order) & 0xFFFFu) | ((static_cast<std::uint32_t>(moduleRow) & 0xFFFFu) << 16);
    return CallExport<decltype(&BASSMOD_MusicSetPosition)>(library, "BASSMOD_MusicSetPosition", position);
}

}  // namespace ModuleLibrary
