/*
 * Keeps open files in a table under numbers the caller picks. Reads go through a window of up to
 * 64 KiB, fetched at explicit offsets from a descriptor or from a pack entry's bytes, so the
 * kernel's own file position plays no part in them. Writes go straight to the descriptor, one
 * after the other. A file is either read or written: reading calls on a writable one yield
 * nothing, and WriteData refuses one opened for reading.
 */
#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/core/object_table.h"
#include "platform/core/release_order.h"
#include "sources.h"

namespace platform {
namespace {

// Reads are buffered; the position the program sees is `bufferStart + bufferPos`. An entry of a
// pack has no descriptor: its bytes are in `memory`, and reads copy from there.
struct OpenFile {
    int fd = -1;
    std::vector<std::uint8_t> memory;
    bool writable = false;
    // Taken once at opening and not raised by writes, so it stays 0 for a file being written.
    std::int64_t length = 0;
    std::int64_t bufferStart = 0;
    std::size_t bufferPos = 0;
    std::vector<std::uint8_t> buffer;
    ~OpenFile() {
        if (fd >= 0) ::close(fd);
    }
    std::int64_t Position() const { return bufferStart + static_cast<std::int64_t>(bufferPos); }
};

NumberedTable<OpenFile> g_files;
constexpr std::size_t ReadChunk = 64 * 1024;

ssize_t ReadAt(const OpenFile& file, void* out, std::size_t size, std::int64_t position) {
    if (file.fd < 0) {
        // Must come before the subtraction below, which is unsigned and would wrap for a position
        // past the end.
        if (position >= static_cast<std::int64_t>(file.memory.size())) return 0;
        const std::size_t take = std::min(size, file.memory.size() - static_cast<std::size_t>(position));
        std::memcpy(out, file.memory.data() + position, take);
        return static_cast<ssize_t>(take);
    }
    ssize_t got;
    do {
        got = ::pread(file.fd, out, size, position);
    } while (got < 0 && errno == EINTR);
    return got;
}

// Moves the window to the current position, dropping what was buffered, so it is called only once
// the buffer is used up. When nothing can be read the buffer is left empty and the position
// unchanged.
bool Refill(OpenFile& file) {
    // Position() counts bufferPos in, so this has to happen before bufferPos is cleared.
    file.bufferStart = file.Position();
    file.bufferPos = 0;
    file.buffer.resize(ReadChunk);
    const ssize_t got = ReadAt(file, file.buffer.data(), ReadChunk, file.bufferStart);
    file.buffer.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return got > 0;
}

}  // namespace

bool OpenFileRead(int n, const std::string& path) {
    // The number is given up before the open is tried: after a failure n holds no file, not the
    // earlier one.
    g_files.Free(n);
    Source source = OpenSource(path);
    if (!source) return false;
    auto file = std::make_unique<OpenFile>();
    file->length = source.size;
    file->fd = source.TakeDescriptor();
    file->memory = std::move(source.bytes);
    g_files.Create(n, std::move(file));
    return true;
}

bool CreateFileWrite(int n, const std::string& path) {
    g_files.Free(n);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    auto file = std::make_unique<OpenFile>();
    file->fd = fd;
    file->writable = true;
    g_files.Create(n, std::move(file));
    return true;
}

void CloseFile(int n) { g_files.Free(n); }
bool IsFile(int n) { return g_files.Get(n) != nullptr; }

// A 0 may also be a real byte of the file; AtEndOfFile tells the two apart.
std::uint8_t ReadByte(int n) {
    OpenFile* file = g_files.Get(n);
    if (!file || file->writable) return 0;
    if (file->bufferPos >= file->buffer.size() && !Refill(*file)) return 0;
    return file->buffer[file->bufferPos++];
}

std::size_t ReadData(int n, void* buffer, std::size_t size) {
    OpenFile* file = g_files.Get(n);
    if (!file || file->writable) return 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        // With 1,000 bytes still buffered, a request for 150,000 first copies those, then asks for
        // the other 149,000 directly.
        if (file->bufferPos >= file->buffer.size() && size - done >= ReadChunk) {
            // A whole chunk or more: straight into the caller's buffer, not copied twice.
            const std::int64_t position = file->Position();
            const ssize_t got = ReadAt(*file, out + done, size - done, position);
            if (got <= 0) break;
            file->bufferStart = position + got;
            file->bufferPos = 0;
            // The old bytes do not belong to the new position; left in place, they would be served
            // by the next small read.
            file->buffer.clear();
            done += static_cast<std::size_t>(got);
            continue;
        }
        if (file->bufferPos >= file->buffer.size() && !Refill(*file)) break;
        const std::size_t take = std::min(size - done, file->buffer.size() - file->bufferPos);
        std::memcpy(out + done, file->buffer.data() + file->bufferPos, take);
        file->bufferPos += take;
        done += take;
    }
    return done;
}

// Judged by the length taken at opening, not by a read coming up empty, so a position set past the
// end counts too.
bool AtEndOfFile(int n) {
    OpenFile* file = g_files.Get(n);
    if (!file || file->writable) return true;
    return file->Position() >= file->length;
}

std::int64_t FileLength(int n) {
    OpenFile* file = g_files.Get(n);
    return file ? file->length : 0;
}

void SetFilePosition(int n, std::int64_t position) {
    OpenFile* file = g_files.Get(n);
    if (!file || position < 0) return;
    // The end of the window is included. With 65,536 bytes buffered from 65,536 on, position
    // 70,000 becomes bufferPos 4,464, and 131,072 leaves the buffer used up, so the next read
    // refills.
    if (position >= file->bufferStart &&
        position <= file->bufferStart + static_cast<std::int64_t>(file->buffer.size())) {
        file->bufferPos = static_cast<std::size_t>(position - file->bufferStart);
        return;
    }
    file->bufferStart = position;
    file->bufferPos = 0;
    file->buffer.clear();
}

// Carries on after partial writes and stops at the first error, so a result below `size` means
// failure.
std::size_t WriteData(int n, const void* data, std::size_t size) {
    OpenFile* file = g_files.Get(n);
    if (!file || !file->writable) return 0;
    std::size_t written = 0;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (written < size) {
        ssize_t put = ::write(file->fd, bytes + written, size - written);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) break;
        written += static_cast<std::size_t>(put);
    }
    return written;
}

bool WriteWholeFile(int n, const std::string& path, const void* data, std::size_t size) {
    g_files.Free(n);
    // Beside the target, because rename cannot move a file to another file system.
    std::string temporary = path + ".XXXXXX";
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return false;
    auto file = std::make_unique<OpenFile>();
    file->fd = fd;
    file->writable = true;
    g_files.Create(n, std::move(file));
    // Synced before the rename, so that path does not come to name data that has yet to reach the
    // disk.
    bool complete = WriteData(n, data, size) == size && ::fsync(fd) == 0;
    // The table owns the descriptor and closes it here; `fd` must not be used after this.
    g_files.Free(n);
    complete = complete && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!complete) ::unlink(temporary.c_str());
    return complete;
}

namespace {

void ReleaseAllFiles() { g_files.FreeAll(); }

// Signed up as the program starts: only a program that links this file can hold what it frees.
[[maybe_unused]] const bool g_releaseSignedUp = ReleaseWith(ReleaseStep::Files, ReleaseAllFiles);

}  // namespace

}  // namespace platform
