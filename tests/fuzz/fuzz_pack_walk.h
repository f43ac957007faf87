// Shared by the pack fuzz targets: a pack listed, then each listed entry read, the first few only so
// that one input stays quick; each target lists and reads in its own way (memory, a file on disk).
#pragma once

#include <cstddef>

#include "platform/sys/packs.h"

namespace torvfuzz {

// `list(limits)` lists the pack; `read(entry, limits)` reads one listed entry.
template <class List, class Read>
void ReadListedEntries(List list, Read read) {
    platform::PackLimits limits;
    limits.entryBytes = 16 << 20;  // the fuzzer's memory limit, not the program's
    const auto entries = list(limits);
    if (!entries) return;
    std::size_t tried = 0;
    for (const platform::PackEntry& entry : *entries) {
        if (++tried > 8) break;
        read(entry, limits);
    }
}

}  // namespace torvfuzz
