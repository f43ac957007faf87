// The pack reader on arbitrary bytes in a file, as the browser reads packs on disk: the pack
// listed from its file (which keeps where a zip's entries lie), then each listed entry read through
// its path (the first few, so one input stays quick), from the kept place where there is one, and a
// pack inside it listed and read through its path on disk too.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_pack_walk.h"
#include "fuzz_support.h"
#include "platform/sys/packs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One file for every input: the listing below replaces what an earlier input's listing kept.
    const std::string pack = torvfuzz::InputFile(data, size, "zip");
    torvfuzz::ReadListedEntries(
        [&](const platform::PackLimits& limits) { return platform::ListPack(pack, limits); },
        [&](const platform::PackEntry& entry, const platform::PackLimits& limits) {
            const std::string path = pack + "/" + entry.path;
            platform::ReadPackFile(path, limits);
            if (platform::IsPackName(entry.path)) {
                platform::ListPack(path, limits);
                platform::ReadPackFile(path + "/page.ans", limits);
            }
        });
    return 0;
}
