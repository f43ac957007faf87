#include "file_end.h"

#include <unistd.h>

#include <cerrno>
#include <memory>

#include "packs.h"
#include "regular_files.h"

namespace platform {
namespace {

struct Descriptor {
    int fd = -1;
    explicit Descriptor(int opened) : fd(opened) {}
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

}  // namespace

LastBytes OpenFileEnd(const std::string& path, std::size_t mostBytes) {
    struct stat info {};
    const int fd = OpenRegularFile(path, info);
    if (fd >= 0) {
        auto file = std::make_shared<Descriptor>(fd);
        const std::int64_t length = info.st_size;
        return [file, length](std::size_t count) -> std::optional<std::vector<std::uint8_t>> {
            if (static_cast<std::uint64_t>(length) < count) return std::nullopt;
            std::vector<std::uint8_t> bytes(count);
            std::size_t done = 0;
            while (done < count) {
                const ssize_t got = ::pread(file->fd, bytes.data() + done, count - done,
                                            length - static_cast<std::int64_t>(count - done));
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) return std::nullopt;  // the file was cut short meanwhile
                done += static_cast<std::size_t>(got);
            }
            return bytes;
        };
    }
    // A path through a regular file goes into a pack.
    if (errno != ENOTDIR) return {};
    std::optional<std::vector<std::uint8_t>> end = ReadPackFileEnd(path, mostBytes);
    if (!end) return {};
    auto kept = std::make_shared<const std::vector<std::uint8_t>>(std::move(*end));
    return [kept](std::size_t count) -> std::optional<std::vector<std::uint8_t>> {
        if (kept->size() < count) return std::nullopt;
        return std::vector<std::uint8_t>(kept->end() - static_cast<std::ptrdiff_t>(count), kept->end());
    };
}

}  // namespace platform
