// The pack reader on arbitrary bytes: the pack listed, then each listed entry read (the first few,
// so one input stays quick), and one path that goes into a pack inside the pack.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/sys/packs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> pack(data, data + size);
    platform::PackLimits limits;
    limits.entryBytes = 16 << 20;  // the fuzzer's memory limit, not the program's
    const auto entries = platform::ListPackMemory(pack, limits);
    if (!entries) return 0;
    std::size_t tried = 0;
    for (const platform::PackEntry& entry : *entries) {
        if (++tried > 8) break;
        platform::ReadPackMemory(pack, entry.path, limits);
        if (platform::IsPackName(entry.path)) platform::ReadPackMemory(pack, entry.path + "/page.ans", limits);
    }
    return 0;
}
