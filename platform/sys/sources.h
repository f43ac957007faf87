// The one way into what the program opens by name: a regular file on disk, or an entry of a pack,
// named by the pack's path followed by the entry's path inside it ("/art/group.zip/sub/page.ans").
// Every room that reads a named file goes through OpenSource, so that only it decides whether a
// path runs into a pack. Anything else is refused: a folder, a device, a named pipe (without
// waiting for a writer), a file that cannot be opened, an entry the pack reader refuses (it logs
// why to torv.pack).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// How an entry of a pack is handed over: its bytes in memory, or those bytes in an anonymous file
// in memory, for a reader that opens only names (the media framework, through /proc/self/fd/N).
enum class SourceForm { Bytes, MemoryFile };

// What a path names, opened. A file on disk comes as its descriptor and size; an entry of a pack
// as its bytes (or, in the memory-file form, a descriptor of a file in memory holding them).
// The descriptor is the source's, closed with it, unless taken with TakeDescriptor.
struct Source {
    int fd = -1;
    std::int64_t size = 0;
    std::vector<std::uint8_t> bytes;  // an entry's, in the bytes form
    bool inPack = false;              // the path runs into a pack
    // 0 when open; otherwise errno's reason: EISDIR for a folder, ENXIO for any other kind of file
    // that is not regular, ENOTDIR for an entry its pack cannot give, and the system's own reason
    // for a file that cannot be opened or an entry that finds no room in memory.
    int error = 0;

    Source() = default;
    Source(Source&& other) noexcept;
    Source& operator=(Source&& other) noexcept;
    ~Source();

    explicit operator bool() const { return error == 0; }
    // The descriptor, which the caller closes from now on; -1 where there is none.
    int TakeDescriptor();
};

Source OpenSource(const std::string& path, SourceForm form = SourceForm::Bytes);
// The same for a reader of what files keep at their end: an entry of a pack is read through, but
// only its last `lastBytes` bytes are kept (all of it when it is shorter), and `size` is theirs.
// A file on disk comes as OpenSource gives it.
Source OpenSourceEnd(const std::string& path, std::size_t lastBytes);

// The source's bytes: an entry's as they came, a file's read whole from its start. False when the
// file reads short of its size.
bool ReadWholeSource(Source& source);

}  // namespace platform
