// Opening a file of the program's own to write into where it is, and the mode of new files.
#include "files/own_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

#include "files/file_kind.h"
#include "files/set_names.h"

namespace vellori {

NotOwn not_own(const struct stat& info) {
    if (is_symbolic_link(info.st_mode)) return NotOwn::SymbolicLink;
    if (!is_regular(info.st_mode)) return NotOwn::NotRegular;
    if (info.st_uid != ::geteuid()) return NotOwn::OtherUser;
    if (info.st_nlink != 1) return NotOwn::HardLink;
    return NotOwn::None;
}

const char* not_own_words(NotOwn why) {
    switch (why) {
    case NotOwn::SymbolicLink:
        return "a symbolic link";
    case NotOwn::NotRegular:
        return "not a regular file";
    case NotOwn::HardLink:
        return "a hard link";
    case NotOwn::OtherUser:
        return "another user's";
    case NotOwn::None:
        break;
    }
    return "";
}

int open_own_file(const char* path, int flags, mode_t mode, NotOwn& why) {
    why = NotOwn::None;
    // Looked at first, so that a device or a FIFO is not even opened; looked at again once open,
    // as something else may have taken the name in between.
    struct stat info {};
    if (::lstat(path, &info) == 0) why = not_own(info);
    int fd = -1;
    if (why == NotOwn::None) {
        fd = ::open(path, (flags & ~O_TRUNC) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
        if (fd < 0 && errno == ELOOP) why = NotOwn::SymbolicLink;
    }
    if (fd >= 0 && (::fstat(fd, &info) != 0 || (why = not_own(info)) != NotOwn::None)) {
        ::close(fd);
        fd = -1;
    }
    if (why != NotOwn::None) errno = EEXIST;
    return fd;
}

mode_t set_file_mode() {
    mode_t shared = 0066;
    for (const char* path : {kSetMapPath, kSetHeadPath}) {
        struct stat info {};
        if (::stat(path, &info) == 0) shared &= info.st_mode;
    }
    return 0600 | shared;
}

}  // namespace vellori
