/*
 * Opens the source once and returns a procedure that shares ownership of it, so the source lives
 * as long as any copy of that procedure. A source that fails to open gives an empty procedure, to
 * be tested before it is called.
 */
#include "file_end.h"

#include <unistd.h>

#include <cerrno>
#include <memory>

#include "sources.h"

namespace platform {

LastBytes OpenFileEnd(const std::string& path, std::size_t mostBytes) {
    Source opened = OpenSourceEnd(path, mostBytes);
    if (!opened) return {};
    auto source = std::make_shared<const Source>(std::move(opened));
    return [source](std::size_t count) -> std::optional<std::vector<std::uint8_t>> {
        if (source->size < 0 || static_cast<std::uint64_t>(source->size) < count) return std::nullopt;
        if (source->inPack) {
            const auto& kept = source->bytes;
            return std::vector<std::uint8_t>(kept.end() - static_cast<std::ptrdiff_t>(count), kept.end());
        }
        std::vector<std::uint8_t> bytes(count);
        // With a size of 1000 and a count of 128, reading starts at 872; if only 100 bytes arrive,
        // the next round asks for 28 at 972.
        const std::int64_t from = source->size - static_cast<std::int64_t>(count);
        for (std::size_t done = 0; done < count;) {
            const off_t at = from + static_cast<off_t>(done);
            const ssize_t got = ::pread(source->fd, bytes.data() + done, count - done, at);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return std::nullopt;  // the file was cut short meanwhile
            done += static_cast<std::size_t>(got);
        }
        return bytes;
    };
}

}  // namespace platform
