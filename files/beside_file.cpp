// Writing a file beside its name and renaming it into place.
#include "files/beside_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/paths.h"

namespace vellori {

// ---- FileCalls ----------------------------------------------------------------------------

int FileCalls::create_temp(char* path_template) { return ::mkostemp(path_template, O_CLOEXEC); }

bool FileCalls::write_all(int fd, const void* bytes, std::size_t count) {
    const auto* next = static_cast<const char*>(bytes);
    while (count > 0) {
        const ssize_t written = ::write(fd, next, count);
        // A signal that interrupts the call before any byte goes out leaves next and count as they
        // were, so the same write is simply tried again.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        // A write may take fewer bytes than asked: of 10 bytes, 4 taken leave 6 to go from next +
        // 4.
        next += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

bool FileCalls::flush(int fd) { return ::fsync(fd) == 0; }

bool FileCalls::close(int fd) { return ::close(fd) == 0; }

bool FileCalls::chmod(int fd, mode_t mode) { return ::fchmod(fd, mode) == 0; }

bool FileCalls::rename(const char* from, const char* to) { return std::rename(from, to) == 0; }

// A name that is already gone counts as removed, so removing twice still succeeds.
bool FileCalls::unlink(const char* path) { return ::unlink(path) == 0 || errno == ENOENT; }

bool FileCalls::sync_directory_of(const char* path) { return flush_directory_of(path); }

// ---- BesideFile ---------------------------------------------------------------------------

bool BesideFile::create(const char* path) {
    // Must come before the buffers are refilled: an earlier temporary still pending is removed by
    // the name in temp_, which is lost once overwritten.
    discard();
    const std::size_t length = std::strlen(path);
    // sizeof counts the suffix's zero byte, so this is 14 characters plus 1. Where PATH_MAX is
    // 4096, a path of 4081 characters just fits and one of 4082 is refused.
    if (length + sizeof kTempSuffix > PATH_MAX) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(path_, path, length + 1);
    std::memcpy(temp_, path, length);
    std::memcpy(temp_ + length, kTempSuffix, sizeof kTempSuffix);
    // mkostemp writes the unique characters over the X's in temp_ itself, so from here temp_ is
    // the name that rename and unlink need.
    fd_ = calls_.create_temp(temp_);
    made_ = fd_ >= 0;
    return made_;
}

bool BesideFile::set_mode(mode_t mode) { return calls_.chmod(fd_, mode); }

bool BesideFile::write(const void* bytes, std::size_t count) { return calls_.write_all(fd_, bytes, count); }

bool BesideFile::flush() { return calls_.flush(fd_); }

bool BesideFile::close() {
    if (fd_ < 0) return true;
    const bool closed = calls_.close(fd_);
    // Forgotten even when the close failed: Linux has released the number by then, and a second
    // close could hit a file opened since.
    fd_ = -1;
    return closed;
}

bool BesideFile::put_in_place() {
    // On failure made_ stays true, so discard still removes the temporary.
    if (!calls_.rename(temp_, path_)) return false;
    made_ = false;
    return true;
}

void BesideFile::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (made_) calls_.unlink(temp_);
    made_ = false;
}

}  // namespace vellori
