#include "regular_files.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

int OpenRegularFile(const std::string& path, struct stat& info) {
    // Non-blocking only for the open itself: opening a named pipe would otherwise wait for a
    // writer forever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    const bool known = ::fstat(fd, &info) == 0;
    if (!known || !S_ISREG(info.st_mode) || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        int reason = errno;
        if (known && !S_ISREG(info.st_mode)) reason = S_ISDIR(info.st_mode) ? EISDIR : ENXIO;
        ::close(fd);
        errno = reason;
        return -1;
    }
    return fd;
}

std::string ExactFilePath(const std::string& path) {
    return path.find('/') == std::string::npos ? "./" + path : path;
}

}  // namespace platform
