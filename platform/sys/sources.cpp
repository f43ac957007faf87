/*
 * Tries each path as a regular file on disk first and turns to the pack reader only when the
 * system reports ENOTDIR. The result travels as a move-only Source that owns at most one
 * descriptor, so each handover empties the giver's. Failures go through Refused, which leaves
 * neither descriptor nor bytes behind. A file on disk arrives unread, and ReadWholeSource fills
 * its bytes when a caller wants them.
 */
#include "sources.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "packs.h"
#include "regular_files.h"

namespace platform {
namespace {

// False, with errno set, when the file cannot be made or filled.
bool PutInMemoryFile(Source& source) {
    source.fd = ::memfd_create("torv-pack-entry", MFD_CLOEXEC);
    if (source.fd < 0) return false;
    // A write may take only part: with 10 bytes and 6 written, the next pass writes 4 from offset
    // 6. The descriptor's offset ends up behind the last byte, while opening it anew through /proc
    // starts at 0.
    for (std::size_t done = 0; done < source.bytes.size();) {
        const ssize_t wrote = ::write(source.fd, source.bytes.data() + done, source.bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<std::size_t>(wrote);
    }
    source.bytes = {};
    return true;
}

// The error comes by value, so closing the descriptor here cannot change the reason through errno.
Source Refused(Source source, int error) {
    if (source.fd >= 0) ::close(std::exchange(source.fd, -1));
    source.bytes = {};
    source.error = error != 0 ? error : EIO;  // a refusal never reads as open
    return source;
}

}  // namespace

Source::Source(Source&& other) noexcept
    : fd(std::exchange(other.fd, -1)), size(other.size), bytes(std::move(other.bytes)), inPack(other.inPack),
      error(other.error) {}

Source& Source::operator=(Source&& other) noexcept {
    // Moving onto itself would close the descriptor and then keep its dead number.
    if (this != &other) {
        if (fd >= 0) ::close(fd);
        fd = std::exchange(other.fd, -1);
        size = other.size;
        bytes = std::move(other.bytes);
        inPack = other.inPack;
        error = other.error;
    }
    return *this;
}

Source::~Source() {
    if (fd >= 0) ::close(fd);
}

int Source::TakeDescriptor() { return std::exchange(fd, -1); }

namespace {

// A regular file on disk, or the entry that `readEntry` reads from its pack.
template <class ReadEntry>
Source OpenFileOrEntry(const std::string& path, const ReadEntry& readEntry) {
    Source source;
    struct stat info {};
    source.fd = OpenRegularFile(path, info);
    if (source.fd >= 0) {
        source.size = info.st_size;
        return source;
    }
    // For "/art/group.zip/a.ans" open gives ENOTDIR, because group.zip is a file where a folder is
    // needed.
    const int error = errno;
    // Only a path through a regular file goes into a pack.
    if (error != ENOTDIR) return Refused(std::move(source), error);
    source.inPack = true;
    std::optional<std::vector<std::uint8_t>> entry = readEntry(path);
    if (!entry) return Refused(std::move(source), ENOTDIR);
    source.size = static_cast<std::int64_t>(entry->size());
    source.bytes = std::move(*entry);
    return source;
}

}  // namespace

Source OpenSource(const std::string& path, SourceForm form) {
    Source source = OpenFileOrEntry(path, [](const std::string& entry) { return ReadPackFile(entry); });
    if (source && source.inPack && form == SourceForm::MemoryFile && !PutInMemoryFile(source))
        return Refused(std::move(source), errno);
    return source;
}

Source OpenSourceEnd(const std::string& path, std::size_t lastBytes) {
    return OpenFileOrEntry(path, [&](const std::string& entry) { return ReadPackFileEnd(entry, lastBytes); });
}

bool ReadWholeSource(Source& source) {
    // An entry's bytes are left as they are, even when they went into a memory file and the vector
    // is empty.
    if (source.fd < 0 || source.inPack) return true;
    source.bytes.resize(static_cast<std::size_t>(source.size));
    for (std::size_t done = 0; done < source.bytes.size();) {
        // Reading by position leaves the descriptor's own offset untouched for later readers.
        const ssize_t got = ::pread(source.fd, source.bytes.data() + done, source.bytes.size() - done,
                                    static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            source.bytes = {};
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace platform
