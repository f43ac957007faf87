#include "source.h"

#include <errno.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <utility>

#include <QByteArray>

#include "host.h"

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
    if (fd_ >= 0) ::close(fd_);
}

MovieSource::MovieSource(MovieSource&& other) noexcept
    : address_(std::move(other.address_)), fd_(std::exchange(other.fd_, -1)) {}

MovieSource& MovieSource::operator=(MovieSource&& other) noexcept {
    if (this == &other) return *this;
    if (fd_ >= 0) ::close(fd_);
    address_ = std::move(other.address_);
    fd_ = std::exchange(other.fd_, -1);
    return *this;
}

// The framework opens the anonymous file by its /proc/self/fd path and reads it as any file,
// seeking where it likes; nothing is on disk.
std::optional<MovieSource> MovieSource::InMemory(const void* bytes, std::size_t size) {
    MovieSource source;
    source.fd_ = ::memfd_create("torv-movie", MFD_CLOEXEC);
    if (source.fd_ < 0) return std::nullopt;
    const auto* data = static_cast<const std::uint8_t*>(bytes);
    for (std::size_t done = 0; done < size;) {
        const ssize_t wrote = ::write(source.fd_, data + done, size - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return std::nullopt;
        done += static_cast<std::size_t>(wrote);
    }
    source.address_ = FileAddress("/proc/self/fd/" + std::to_string(source.fd_));
    return source;
}

std::optional<MovieSource> MovieSource::Open(const std::string& path) {
    const platform::MovieFile file = Host().openFile(path);
    if (file.fd < 0) {
        // Only regular files: a named pipe or a device would leave the framework waiting.
        if (file.error == ENOTDIR)
            qCWarning(MovieLog, "%s: not readable from its pack", path.c_str());
        else if (file.inPack)
            qCWarning(MovieLog, "%s: no room in memory: %s", path.c_str(), std::strerror(file.error));
        else
            qCWarning(MovieLog, "%s: %s", path.c_str(), std::strerror(file.error));
        return std::nullopt;
    }
    MovieSource source;
    source.fd_ = file.fd;
    if (file.size == 0) {
        qCWarning(MovieLog, "%s: the file is empty", path.c_str());
        return std::nullopt;
    }
    // Read through the descriptor opened here, a pack entry's file in memory as a file on disk: a
    // movie that starts anew opens it again, and finds the same bytes even once the file on disk
    // was renamed or removed.
    source.address_ = FileAddress("/proc/self/fd/" + std::to_string(file.fd));
    return source;
}

}  // namespace movie_module
