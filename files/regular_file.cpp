// Opening regular files to read, refusing anything else that has the name.
#include "files/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/file_kind.h"

namespace vellori {

int open_regular_fd(const char* path, bool& not_regular) {
    not_regular = false;
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat info {};
    // Asked of the open descriptor rather than the path, so the answer is about the very file that
    // will be read.
    if (::fstat(fd, &info) != 0 || !is_regular(info.st_mode)) {
        not_regular = true;
        ::close(fd);
        // Set after the close, which could change errno itself.
        errno = EINVAL;
        return -1;
    }
    return fd;
}

std::FILE* open_regular_file(const char* path, bool& not_regular) {
    const int fd = open_regular_fd(path, not_regular);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "rb");
    // Once fdopen succeeds, the stream owns the descriptor and fclose closes it; on failure it is
    // still ours to close.
    if (file == nullptr) ::close(fd);
    return file;
}

}  // namespace vellori
