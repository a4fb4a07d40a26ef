// One editor per map set: an advisory lock on a file in the set's directory.
#include "driver/set_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace vellori {
namespace {

int read_holder(int fd) {
    char text[24] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) return 0;
    const long pid = std::strtol(text, nullptr, 10);
    return pid > 0 && pid < 1L << 30 ? static_cast<int>(pid) : 0;
}

// The locked file is still the one the path names: its last holder may have removed it
// between our open and our lock, and a lock on a removed file keeps nobody out.
bool still_named(int fd) {
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::stat(kLockPath, &named) == 0 && held.st_ino == named.st_ino &&
           held.st_dev == named.st_dev;
}

}  // namespace

SetLock::Outcome SetLock::take() {
    for (int attempt = 0; attempt < 8; ++attempt) {
        bool writable = true;
        int fd = ::open(kLockPath, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) {
            writable = false;
            fd = ::open(kLockPath, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        }
        if (fd < 0) return Outcome::Unavailable;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const bool held = errno == EWOULDBLOCK;
            holder_ = held ? read_holder(fd) : 0;
            ::close(fd);
            return held ? Outcome::HeldByOther : Outcome::Unavailable;
        }
        if (!still_named(fd)) {
            ::close(fd);
            continue;
        }
        if (writable) {
            char text[24];
            const int length = std::snprintf(text, sizeof text, "%d\n", static_cast<int>(::getpid()));
            if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, text, static_cast<std::size_t>(length), 0) != length) {
                writable = false;  // still locked; the pid is only for others' message
            }
        }
        fd_ = fd;
        writable_ = writable;
        return Outcome::Taken;
    }
    return Outcome::Unavailable;
}

SetLock::~SetLock() {
    if (fd_ < 0) return;
    if (writable_) ::unlink(kLockPath);  // while still locked, so no one takes a removed file
    ::close(fd_);
}

}  // namespace vellori
