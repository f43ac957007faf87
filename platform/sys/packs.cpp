#include "packs.h"

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "platform/core/log.h"
#include "regular_files.h"

namespace platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A pack's bytes: an open file on disk or memory, and how deep in packs it lies (1 on disk).
struct Source {
    std::string name;  // for the log
    int fd = -1;
    const Bytes* memory = nullptr;
    std::int64_t size = 0;
    int depth = 1;
    bool quiet = false;  // refusals are not logged: another way to the same entry follows
};

// libarchive turns names into the thread's character set; while a pack is read that is UTF-8,
// whatever the program's locale, so every name arrives as UTF-8 (or fails to convert).
class Utf8Names {
public:
    Utf8Names() {
        static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
        if (utf8) previous_ = ::uselocale(utf8);
    }
    ~Utf8Names() {
        if (previous_) ::uselocale(previous_);
    }
    Utf8Names(const Utf8Names&) = delete;
    Utf8Names& operator=(const Utf8Names&) = delete;

private:
    locale_t previous_{};
};

class DiskPack {
public:
    explicit DiskPack(const std::string& path) {
        fd_ = OpenRegularFile(path, info_);
        size_ = info_.st_size;
    }
    const struct stat& Info() const { return info_; }
    ~DiskPack() {
        if (fd_ >= 0) ::close(fd_);
    }
    DiskPack(const DiskPack&) = delete;
    DiskPack& operator=(const DiskPack&) = delete;
    std::optional<Source> AsSource(const std::string& path) const {
        if (fd_ < 0) return std::nullopt;
        return Source{path, fd_, nullptr, size_, 1};
    }

private:
    int fd_ = -1;
    std::int64_t size_ = 0;
    struct stat info_ {};
};

struct ArchiveFree {
    void operator()(archive* a) const { archive_read_free(a); }
};
using Archive = std::unique_ptr<archive, ArchiveFree>;

void Refuse(const Source& source, const std::string& what, const char* reason = nullptr) {
    if (source.quiet) return;
    qCWarning(PackLog).noquote() << QString::fromStdString(source.name) + ": " + QString::fromStdString(what) +
                                        (reason ? QStringLiteral(": ") + QString::fromUtf8(reason) : QString());
}

Archive Open(const Source& source) {
    Archive a(archive_read_new());
    if (!a) return {};
    // Only the pack formats and the compressions built into the library: no other kind of file
    // is taken for a pack, and no outside program is started to expand one.
    archive_read_support_format_zip(a.get());
    archive_read_support_format_lha(a.get());
    archive_read_support_format_rar(a.get());
    archive_read_support_format_rar5(a.get());
    archive_read_support_format_7zip(a.get());
    archive_read_support_format_tar(a.get());
    archive_read_support_filter_gzip(a.get());
    archive_read_support_filter_bzip2(a.get());
    archive_read_support_filter_xz(a.get());
    archive_read_support_filter_lzma(a.get());
    archive_read_support_filter_zstd(a.get());
    archive_read_support_filter_compress(a.get());
    // Names that carry no character set of their own come from DOS: code page 437.
    archive_read_set_options(a.get(), "zip:hdrcharset=CP437,lha:hdrcharset=CP437,rar:hdrcharset=CP437");
    const int opened = source.memory
                           ? archive_read_open_memory(a.get(), source.memory->data(), source.memory->size())
                           : archive_read_open_fd(a.get(), source.fd, 64 * 1024);
    if (opened != ARCHIVE_OK) {
        Refuse(source, "not a pack", archive_error_string(a.get()));
        return {};
    }
    return a;
}

// The most an entry of this pack may expand to.
std::int64_t EntryCap(const Source& source, const PackLimits& limits) {
    const std::int64_t byRatio = source.size > limits.entryBytes / std::max<std::int64_t>(limits.ratio, 1)
                                     ? limits.entryBytes
                                     : std::max(limits.ratioFloor, limits.ratio * source.size);
    return std::min(limits.entryBytes, byRatio);
}

// Calls `visit` with each file entry in the pack's order until it returns false. False when the
// pack could not be read as far as that, or passed a limit on the way.
template <class Visit>
bool EachEntry(archive* a, const Source& source, const PackLimits& limits, Visit visit) {
    std::unordered_set<std::string> seen;
    std::size_t count = 0;
    const std::int64_t cap = EntryCap(source, limits);
    for (;;) {
        archive_entry* header = nullptr;
        const int status = archive_read_next_header(a, &header);
        if (status == ARCHIVE_EOF) return true;
        if (status < ARCHIVE_WARN) {
            Refuse(source, "unreadable", archive_error_string(a));
            return false;
        }
        if (++count > limits.entries) {
            Refuse(source, "more than " + std::to_string(limits.entries) + " entries");
            return false;
        }
        // Passing over a compressed stream's entries expands them: that too is bounded.
        if (archive_filter_bytes(a, 0) > std::max(cap, source.size)) {
            Refuse(source, "expands past its limit");
            return false;
        }
        const char* raw = archive_entry_pathname_utf8(header);
        if (!raw) raw = archive_entry_pathname(header);
        const std::string rawName = raw ? raw : "";
        if (archive_entry_filetype(header) != AE_IFREG || archive_entry_hardlink(header)) continue;
        const std::optional<std::string> path = SafeEntryPath(rawName);
        if (!path) {
            Refuse(source, "entry name left out (climbs out, empty or not UTF-8)");
            continue;
        }
        if (!seen.insert(*path).second) {
            Refuse(source, *path + ": duplicate entry left out");
            continue;
        }
        PackEntry entry{*path, archive_entry_size_is_set(header) ? archive_entry_size(header) : 0,
                        archive_entry_is_encrypted(header) == 0, archive_entry_size_is_set(header) != 0};
        if (!visit(entry)) return true;
    }
}

// The entry's bytes, or only its last `keepLast` bytes: the rest is read through all the same,
// under the same limits, and let go of as it passes.
std::optional<Bytes> ReadEntry(archive* a, const Source& source, const PackEntry& entry, const PackLimits& limits,
                               std::size_t keepLast = SIZE_MAX) {
    if (!entry.readable) {
        Refuse(source, entry.path + ": encrypted");
        return std::nullopt;
    }
    const std::int64_t cap = EntryCap(source, limits);
    if (entry.size > cap) {
        Refuse(source, entry.path + ": declared larger than its limit of " + std::to_string(cap) + " bytes");
        return std::nullopt;
    }
    Bytes data;
    data.reserve(std::min(static_cast<std::size_t>(std::max<std::int64_t>(entry.size, 0)), keepLast));
    std::int64_t read = 0;
    std::uint8_t chunk[64 * 1024];
    for (;;) {
        const la_ssize_t got = archive_read_data(a, chunk, sizeof chunk);
        if (got == 0) break;
        if (got < 0) {
            Refuse(source, entry.path + ": unreadable", archive_error_string(a));
            return std::nullopt;
        }
        if (read + got > cap) {
            Refuse(source, entry.path + ": expands past its limit of " + std::to_string(cap) + " bytes");
            return std::nullopt;
        }
        // More than the pack says the entry holds: damaged, or a bomb behind a small size.
        if (entry.sizeDeclared && read + got > entry.size) {
            Refuse(source, entry.path + ": expands past the " + std::to_string(entry.size) + " bytes its pack declares");
            return std::nullopt;
        }
        read += got;
        data.insert(data.end(), chunk, chunk + got);
        if (data.size() > keepLast && data.size() - keepLast >= sizeof chunk)
            data.erase(data.begin(), data.end() - static_cast<std::ptrdiff_t>(keepLast));
    }
    if (data.size() > keepLast) data.erase(data.begin(), data.end() - static_cast<std::ptrdiff_t>(keepLast));
    return data;
}

// The pack opened for reading, unless it lies deeper in packs than the limits allow.
Archive OpenWithinDepth(const Source& source, const PackLimits& limits) {
    if (source.depth > limits.depth) {
        Refuse(source, "packed deeper than " + std::to_string(limits.depth) + " packs");
        return {};
    }
    return Open(source);
}

// The entries of the pack; with `data`, also where each entry's data starts in a zip (left empty
// for other formats).
std::optional<std::vector<PackEntry>> ListSource(const Source& source, const PackLimits& limits,
                                                 std::vector<std::int64_t>* data = nullptr) {
    Archive a = OpenWithinDepth(source, limits);
    if (!a) return std::nullopt;
    std::vector<PackEntry> entries;
    if (!EachEntry(a.get(), source, limits, [&](const PackEntry& entry) {
            entries.push_back(entry);
            // The zip reader has read the entry's header, and stands at its data.
            if (data) data->push_back(archive_filter_bytes(a.get(), 0));
            return true;
        }))
        return std::nullopt;
    if (data && (archive_format(a.get()) & ARCHIVE_FORMAT_BASE_MASK) != ARCHIVE_FORMAT_ZIP) data->clear();
    return entries;
}

// The last zip on disk whose directory was read whole, and where each of its entries' data starts:
// reading an entry then starts at its header, found just before its data, instead of passing over
// every entry before it (a page from a pack of 1,000 cost several times the page). One pack, as
// many places as it has entries (at most the limit on entries). The file is known by its identity,
// size and time; what is found at a place must still be the entry asked for, or the entry is read
// the long way.
struct Directory {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    timespec modified{};
    std::unordered_map<std::string, std::int64_t> data;

    bool Describes(const std::string& other, const struct stat& info) const {
        return other == path && info.st_dev == device && info.st_ino == inode && info.st_size == size &&
               info.st_mtim.tv_sec == modified.tv_sec && info.st_mtim.tv_nsec == modified.tv_nsec;
    }
};

std::mutex g_directoryLock;  // listings may run on another thread than reads
Directory g_directory;

void KeepDirectory(const std::string& path, const struct stat& info, const std::vector<PackEntry>& entries,
                   const std::vector<std::int64_t>& data) {
    Directory kept{path, info.st_dev, info.st_ino, info.st_size, info.st_mtim, {}};
    if (data.size() == entries.size())
        for (std::size_t i = 0; i < entries.size(); ++i) kept.data.emplace(entries[i].path, data[i]);
    const std::lock_guard lock(g_directoryLock);
    g_directory = std::move(kept);
}

std::optional<std::int64_t> KeptData(const std::string& path, const struct stat& info, const std::string& inner) {
    const std::lock_guard lock(g_directoryLock);
    if (!g_directory.Describes(path, info)) return std::nullopt;
    const auto found = g_directory.data.find(inner);
    if (found == g_directory.data.end()) return std::nullopt;
    return found->second;
}

std::uint32_t Little(const std::uint8_t* at, int bytes) {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | at[i];
    return value;
}

// Where the zip's local header of the data at `data` starts: the one header close before it
// whose own lengths (30 bytes, the name, the extra field) end exactly there.
std::optional<std::int64_t> HeaderBefore(int fd, std::int64_t data) {
    constexpr std::int64_t Window = 4096;
    const std::int64_t from = std::max<std::int64_t>(0, data - Window);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(data - from));
    ssize_t got;
    do {
        got = ::pread(fd, bytes.data(), bytes.size(), from);
    } while (got < 0 && errno == EINTR);
    if (got != static_cast<ssize_t>(bytes.size())) return std::nullopt;
    for (std::int64_t at = static_cast<std::int64_t>(bytes.size()) - 30; at >= 0; --at) {
        const std::uint8_t* header = bytes.data() + at;
        if (Little(header, 4) != 0x04034b50u) continue;
        if (from + at + 30 + Little(header + 26, 2) + Little(header + 28, 2) == data) return from + at;
    }
    return std::nullopt;
}

// Reads the zip on disk from `offset` on, as a stream.
struct FromOffset {
    int fd = -1;
    std::int64_t at = 0;
    std::vector<std::uint8_t> block = std::vector<std::uint8_t>(64 * 1024);
};

la_ssize_t ReadFromOffset(archive* a, void* data, const void** buffer) {
    auto* from = static_cast<FromOffset*>(data);
    ssize_t got;
    do {
        got = ::pread(from->fd, from->block.data(), from->block.size(), from->at);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        archive_set_error(a, errno, "cannot read the pack");
        return -1;
    }
    from->at += got;
    *buffer = from->block.data();
    return got;
}

// The entry `inner` read from the header at `offset` of the zip `source`. Nothing when no such
// entry starts there or it cannot be read this way: the entry is then read the long way, which
// decides, and says why it refuses one.
std::optional<Bytes> ReadAtHeader(const Source& source, std::int64_t offset, const std::string& inner,
                                  const PackLimits& limits, std::size_t keepLast) {
    Archive a(archive_read_new());
    if (!a) return std::nullopt;
    archive_read_support_format_zip_streamable(a.get());
    archive_read_set_options(a.get(), "zip:hdrcharset=CP437");
    FromOffset from{source.fd, offset};
    if (archive_read_open(a.get(), &from, nullptr, ReadFromOffset, nullptr) != ARCHIVE_OK) return std::nullopt;
    archive_entry* header = nullptr;
    if (archive_read_next_header(a.get(), &header) < ARCHIVE_WARN) return std::nullopt;
    const char* raw = archive_entry_pathname_utf8(header);
    if (!raw) raw = archive_entry_pathname(header);
    if (archive_entry_filetype(header) != AE_IFREG || archive_entry_hardlink(header) || !raw ||
        SafeEntryPath(raw) != inner)
        return std::nullopt;
    const PackEntry entry{inner, archive_entry_size_is_set(header) ? archive_entry_size(header) : 0,
                          archive_entry_is_encrypted(header) == 0, archive_entry_size_is_set(header) != 0};
    Source quiet = source;
    quiet.quiet = true;
    return ReadEntry(a.get(), quiet, entry, limits, keepLast);
}

struct Found {
    Bytes bytes;
    int depth = 1;  // of the pack the entry was found in
};

// The entry `inner` of the pack `source` (its last `keepLast` bytes), going into the packs inside
// it on the way.
std::optional<Found> ReadInner(const Source& source, const std::string& inner, const PackLimits& limits,
                               std::size_t keepLast = SIZE_MAX) {
    Archive a = OpenWithinDepth(source, limits);
    if (!a) return std::nullopt;
    std::optional<Bytes> found;
    std::optional<Bytes> nested;
    std::string rest;
    bool named = false;
    EachEntry(a.get(), source, limits, [&](const PackEntry& entry) {
        if (entry.path == inner) {
            named = true;
            found = ReadEntry(a.get(), source, entry, limits, keepLast);
            return false;
        }
        if (inner.size() > entry.path.size() && inner.starts_with(entry.path) && inner[entry.path.size()] == '/' &&
            IsPackName(entry.path)) {
            named = true;
            nested = ReadEntry(a.get(), source, entry, limits);
            rest = inner.substr(entry.path.size() + 1);
            return false;
        }
        return true;
    });
    a.reset();
    if (!named) Refuse(source, inner + ": no such entry");
    if (found) return Found{std::move(*found), source.depth};
    if (!nested) return std::nullopt;
    const Source inside{source.name + "/" + inner.substr(0, inner.size() - rest.size() - 1), -1, &*nested,
                        static_cast<std::int64_t>(nested->size()), source.depth + 1};
    return ReadInner(inside, rest, limits, keepLast);
}

// The pack on disk that `path` goes into, and the rest of the path inside it.
std::optional<std::pair<std::string, std::string>> SplitPackPath(const std::string& path) {
    for (std::size_t slash = path.rfind('/'); slash != std::string::npos && slash > 0;
         slash = path.rfind('/', slash - 1)) {
        struct stat info {};
        if (::stat(path.substr(0, slash).c_str(), &info) != 0) continue;
        if (!S_ISREG(info.st_mode) || slash + 1 >= path.size()) return std::nullopt;
        return std::pair{path.substr(0, slash), path.substr(slash + 1)};
    }
    return std::nullopt;
}

}  // namespace

bool IsPackPath(const std::string& path) { return SplitPackPath(path).has_value(); }

std::optional<std::vector<PackEntry>> ListPack(const std::string& path, const PackLimits& limits) {
    const Utf8Names names;
    {
        const DiskPack disk(path);
        if (const std::optional<Source> source = disk.AsSource(path)) {
            std::vector<std::int64_t> data;
            std::optional<std::vector<PackEntry>> entries = ListSource(*source, limits, &data);
            if (entries) KeepDirectory(path, disk.Info(), *entries, data);
            return entries;
        }
    }
    const auto split = SplitPackPath(path);
    if (!split) return std::nullopt;
    const DiskPack disk(split->first);
    const std::optional<Source> outer = disk.AsSource(split->first);
    if (!outer || !IsPackName(split->second)) return std::nullopt;
    const std::optional<Found> inner = ReadInner(*outer, split->second, limits);
    if (!inner) return std::nullopt;
    return ListSource(Source{path, -1, &inner->bytes, static_cast<std::int64_t>(inner->bytes.size()), inner->depth + 1},
                      limits);
}

namespace {

std::optional<Bytes> ReadPackPath(const std::string& path, const PackLimits& limits, std::size_t keepLast) {
    const Utf8Names names;
    const auto split = SplitPackPath(path);
    if (!split) return std::nullopt;
    const DiskPack disk(split->first);
    const std::optional<Source> outer = disk.AsSource(split->first);
    if (!outer) return std::nullopt;
    if (outer->depth <= limits.depth) {
        if (const std::optional<std::int64_t> data = KeptData(split->first, disk.Info(), split->second))
            if (const std::optional<std::int64_t> header = HeaderBefore(outer->fd, *data))
                if (std::optional<Bytes> read = ReadAtHeader(*outer, *header, split->second, limits, keepLast))
                    return read;
    }
    std::optional<Found> found = ReadInner(*outer, split->second, limits, keepLast);
    if (!found) return std::nullopt;
    return std::move(found->bytes);
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ReadPackFile(const std::string& path, const PackLimits& limits) {
    return ReadPackPath(path, limits, SIZE_MAX);
}

std::optional<std::vector<std::uint8_t>> ReadPackFileEnd(const std::string& path, std::size_t bytes,
                                                         const PackLimits& limits) {
    return ReadPackPath(path, limits, bytes);
}

std::optional<std::vector<std::uint8_t>> ReadPackMemory(const std::vector<std::uint8_t>& pack,
                                                       const std::string& inner, const PackLimits& limits) {
    const Utf8Names names;
    std::optional<Found> found =
        ReadInner(Source{"(memory)", -1, &pack, static_cast<std::int64_t>(pack.size()), 1}, inner, limits);
    if (!found) return std::nullopt;
    return std::move(found->bytes);
}

std::optional<std::vector<PackEntry>> ListPackMemory(const std::vector<std::uint8_t>& pack, const PackLimits& limits) {
    const Utf8Names names;
    return ListSource(Source{"(memory)", -1, &pack, static_cast<std::int64_t>(pack.size()), 1}, limits);
}

}  // namespace platform
