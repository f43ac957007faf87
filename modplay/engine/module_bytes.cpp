#include "module_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "module_engine.h"

namespace engine {
namespace {

// No tracker module comes near this; a bigger file is not read into memory at all.
constexpr std::uint64_t LargestModule = 256u << 20;

struct FileDescriptor {
    int fd;
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

int ReadModuleFile(const char* path, std::uint64_t offset, std::uint64_t length, std::vector<std::uint8_t>& bytes) {
    if (!path) return EngineErrorFileOpen;
    FileDescriptor file{::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK)};  // a FIFO must not block
    struct stat info {};
    if (file.fd < 0 || ::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) return EngineErrorFileOpen;
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (offset > size) return EngineErrorParameter;
    if (length == 0) length = size - offset;
    if (length > size - offset) return EngineErrorParameter;
    if (length > LargestModule) return EngineErrorFormat;
    bytes.resize(static_cast<std::size_t>(length));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::pread(file.fd, bytes.data() + done, bytes.size() - done,
                                    static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return EngineErrorFileOpen;  // the file shrank or cannot be read
        done += static_cast<std::size_t>(got);
    }
    return EngineOk;
}

}  // namespace engine
