#include "polling.h"

#include <algorithm>
#include <thread>

namespace torvtest {

bool PollUntil(const std::function<bool()>& holds, std::chrono::milliseconds deadline,
               std::chrono::milliseconds interval) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        if (holds()) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) return false;
        // Between two looks: the condition is outside this process (a server, a child, a file).
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(interval, end - now));
        if (std::chrono::steady_clock::now() >= end) return holds();
    }
}

}  // namespace torvtest
