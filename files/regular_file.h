// Opening a file to read only when it is a regular file, so a FIFO or a device in its place
// gives an error at once instead of a read that never ends.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace vellori {

// The stream, or null with errno set; not_regular tells that something else has the name.
// The open does not block, so even a FIFO without a writer is only looked at.
inline std::FILE* open_regular_file(const char* path, bool& not_regular) {
    not_regular = false;
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        not_regular = true;
        ::close(fd);
        errno = EINVAL;
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr) ::close(fd);
    return file;
}

}  // namespace vellori
