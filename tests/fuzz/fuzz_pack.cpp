// The pack reader on arbitrary bytes: the pack listed, then each listed entry read (the first few,
// so one input stays quick), and one path that goes into a pack inside the pack.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_pack_walk.h"
#include "platform/sys/packs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> pack(data, data + size);
    torvfuzz::ReadListedEntries(
        [&](const platform::PackLimits& limits) { return platform::ListPackMemory(pack, limits); },
        [&](const platform::PackEntry& entry, const platform::PackLimits& limits) {
            platform::ReadPackMemory(pack, entry.path, limits);
            if (platform::IsPackName(entry.path)) platform::ReadPackMemory(pack, entry.path + "/page.ans", limits);
        });
    return 0;
}
