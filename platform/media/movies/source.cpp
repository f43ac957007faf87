#include "source.h"

#include <errno.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include <QByteArray>

#include "host.h"
#include "platform/sys/packs.h"

namespace movie_module {
namespace {

std::string FileAddress(const std::string& path) {
    std::error_code error;
    const std::string absolute = std::filesystem::absolute(path, error).string();
    const QByteArray bytes(absolute.data(), static_cast<qsizetype>(absolute.size()));
    return "file://" + bytes.toPercentEncoding("/").toStdString();
}

}  // namespace

MovieSource::~MovieSource() {
    if (memoryFile_ >= 0) ::close(memoryFile_);
}

MovieSource::MovieSource(MovieSource&& other) noexcept
    : address_(std::move(other.address_)), memoryFile_(std::exchange(other.memoryFile_, -1)) {}

MovieSource& MovieSource::operator=(MovieSource&& other) noexcept {
    if (this == &other) return *this;
    if (memoryFile_ >= 0) ::close(memoryFile_);
    address_ = std::move(other.address_);
    memoryFile_ = std::exchange(other.memoryFile_, -1);
    return *this;
}

// The framework opens the anonymous file by its /proc/self/fd path and reads it as any file,
// seeking where it likes; nothing is on disk.
std::optional<MovieSource> MovieSource::InMemory(const void* bytes, std::size_t size) {
    MovieSource source;
    source.memoryFile_ = ::memfd_create("torv-pack-entry", MFD_CLOEXEC);
    if (source.memoryFile_ < 0) return std::nullopt;
    const auto* data = static_cast<const std::uint8_t*>(bytes);
    for (std::size_t done = 0; done < size;) {
        const ssize_t wrote = ::write(source.memoryFile_, data + done, size - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return std::nullopt;
        done += static_cast<std::size_t>(wrote);
    }
    source.address_ = FileAddress("/proc/self/fd/" + std::to_string(source.memoryFile_));
    return source;
}

std::optional<MovieSource> MovieSource::Open(const std::string& path) {
    // Only regular files: a named pipe or a device would leave the framework waiting. A path
    // through a regular file goes into a pack, whose entry is read into memory.
    struct stat info {};
    const int fd = Host().openRegularFile(path, info);
    if (fd >= 0) {
        ::close(fd);
        if (info.st_size == 0) {
            qCWarning(MovieLog, "%s: the file is empty", path.c_str());
            return std::nullopt;
        }
        MovieSource source;
        source.address_ = FileAddress(path);
        return source;
    }
    const int error = errno;
    std::optional<std::vector<std::uint8_t>> entry;
    if (error == ENOTDIR) entry = Host().readPackFile(path, platform::PackLimits{});
    if (!entry) {
        qCWarning(MovieLog, "%s: %s", path.c_str(), error == ENOTDIR ? "not readable from its pack" : std::strerror(error));
        return std::nullopt;
    }
    if (entry->empty()) {
        qCWarning(MovieLog, "%s: the file is empty", path.c_str());
        return std::nullopt;
    }
    std::optional<MovieSource> source = InMemory(entry->data(), entry->size());
    if (!source) qCWarning(MovieLog, "%s: no room in memory: %s", path.c_str(), std::strerror(errno));
    return source;
}

}  // namespace movie_module
