// One editor per map set: a lock on the set's directory, and on the lock file beside the set.
#include "driver/set_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "files/file_kind.h"
#include "files/own_file.h"

namespace vellori {
namespace {

constexpr int kAttempts = 8;

int read_holder(int fd) {
    char text[24] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) return 0;
    const long pid = std::strtol(text, nullptr, 10);
    return pid > 0 && pid < 1L << 30 ? static_cast<int>(pid) : 0;
}

// The lock file as it stands, to be read or locked only: a regular file, never through a link.
int open_lock_file_to_read() {
    const int fd = ::open(kLockPath, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    if (fd >= 0 && (::fstat(fd, &info) != 0 || !is_regular(info.st_mode))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The locked file is still the one the path names: its last holder may have removed it
// between our open and our lock, and a lock on a removed file keeps nobody out.
bool still_named(int fd) {
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::lstat(kLockPath, &named) == 0 && held.st_ino == named.st_ino &&
           held.st_dev == named.st_dev;
}

struct Locked {
    dev_t device;
    ino_t inode;
};

// The process that holds an exclusive flock on one of files, as the system lists its locks; 0
// when none does, none when the list cannot be read.
std::optional<int> listed_holder(const Locked* files, int count) {
    std::FILE* locks = std::fopen("/proc/locks", "re");
    if (locks == nullptr) return std::nullopt;
    int holder = 0;
    char line[256];
    while (holder == 0 && std::fgets(line, sizeof line, locks) != nullptr) {
        char type[16];
        char kind[16];
        char mode[16];
        int pid = 0;
        unsigned major_number = 0;
        unsigned minor_number = 0;
        unsigned long long inode = 0;
        // "1: FLOCK  ADVISORY  WRITE 1234 fe:00:5678 0 EOF"; a waiter's line has "->" for its type.
        if (std::sscanf(line, "%*d: %15s %15s %15s %d %x:%x:%llu", type, kind, mode, &pid, &major_number, &minor_number,
                        &inode) != 7 ||
            std::strcmp(type, "FLOCK") != 0 || std::strcmp(mode, "WRITE") != 0 || pid <= 0) {
            continue;
        }
        for (int i = 0; i < count; ++i) {
            const bool same = major(files[i].device) == major_number && minor(files[i].device) == minor_number &&
                              files[i].inode == inode;
            if (same) holder = pid;
        }
    }
    std::fclose(locks);
    return holder;
}

// The directory and the lock file as they are now, for the list of locks; returns how many.
int locked_files(Locked (&files)[2]) {
    int count = 0;
    struct stat info {};
    if (::stat(".", &info) == 0) files[count++] = {info.st_dev, info.st_ino};
    if (::lstat(kLockPath, &info) == 0 && is_regular(info.st_mode)) files[count++] = {info.st_dev, info.st_ino};
    return count;
}

// Whether fd is locked by another, looked at by taking a shared lock for a moment.
bool locked_by_other(int fd) {
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (!held) ::flock(fd, LOCK_UN);
    ::close(fd);
    return held;
}

}  // namespace

int SetLock::find_holder() const {
    Locked files[2];
    const int listed = listed_holder(files, locked_files(files)).value_or(0);
    if (listed > 0) return listed;
    const int fd = open_lock_file_to_read();
    if (fd < 0) return 0;
    const int pid = read_holder(fd);
    ::close(fd);
    return pid;
}

void SetLock::let_go_of_directory() {
    if (dir_fd_ >= 0) ::close(dir_fd_);
    dir_fd_ = -1;
}

SetLock::FileLock SetLock::lock_file() {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        NotOwn why = NotOwn::None;
        int fd = open_own_file(kLockPath, O_RDWR | O_CREAT, set_file_mode(), why);
        const int open_error = errno;
        const bool ours = fd >= 0;
        // Another user's lock file (or one of ours we may not write) is locked all the same where
        // it can be read: an older program holding it is seen, and sees this one. Anything else
        // at the name is not touched.
        if (!ours && (why == NotOwn::OtherUser || (why == NotOwn::None && open_error == EACCES))) {
            fd = open_lock_file_to_read();
        }
        if (fd < 0) {
            file_why_ = why;
            file_error_ = open_error;
            return FileLock::Refused;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            file_error_ = errno;
            holder_ = file_error_ == EWOULDBLOCK ? read_holder(fd) : 0;
            ::close(fd);
            return file_error_ == EWOULDBLOCK ? FileLock::HeldByOther : FileLock::Refused;
        }
        if (!still_named(fd)) {
            ::close(fd);
            continue;
        }
        if (ours) {
            char text[24];
            const int length = std::snprintf(text, sizeof text, "%d\n", static_cast<int>(::getpid()));
            struct stat info {};
            // One an older program made may give more than the map files do.
            if (::fstat(fd, &info) == 0 && (info.st_mode & 0777 & ~set_file_mode()) != 0) {
                ::fchmod(fd, info.st_mode & 0777 & set_file_mode());
            }
            // Still locked without it; the pid is only for others' message.
            if (::ftruncate(fd, 0) == 0) ::pwrite(fd, text, static_cast<std::size_t>(length), 0);
        }
        file_fd_ = fd;
        file_ours_ = ours;
        return FileLock::Taken;
    }
    file_error_ = EAGAIN;  // it changed while it was being locked, every time
    return FileLock::Refused;
}

SetLock::Outcome SetLock::take() {
    holder_ = 0;
    dir_error_ = file_error_ = 0;
    file_why_ = NotOwn::None;
    reason_[0] = '\0';
    dir_fd_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd_ < 0) {
        dir_error_ = errno;
    } else if (::flock(dir_fd_, LOCK_EX | LOCK_NB) != 0) {
        dir_error_ = errno;
        let_go_of_directory();
        if (dir_error_ == EWOULDBLOCK) {
            holder_ = find_holder();
            return Outcome::HeldByOther;
        }
    }
    switch (lock_file()) {
    case FileLock::HeldByOther:
        let_go_of_directory();
        if (holder_ == 0) holder_ = find_holder();
        return Outcome::HeldByOther;
    case FileLock::Taken:
        return Outcome::Taken;
    case FileLock::Refused:
        break;
    }
    if (dir_fd_ >= 0) return Outcome::Taken;  // the directory's lock keeps every other editor out
    describe_failure();
    return Outcome::Unavailable;
}

void SetLock::describe_failure() {
    const bool no_access = file_error_ == EACCES || file_error_ == EPERM;
    if (file_why_ != NotOwn::None) {
        std::snprintf(reason_, sizeof reason_, "%s is %s", kLockPath, not_own_words(file_why_));
    } else if (no_access) {
        std::snprintf(reason_, sizeof reason_, "the directory may not be %s",
                      dir_error_ == EACCES ? "read or written" : "written");
    } else {
        std::snprintf(reason_, sizeof reason_, "%s: %s", kLockPath, std::strerror(file_error_));
    }
    if (dir_error_ != 0 && !(no_access && dir_error_ == EACCES)) {
        const std::size_t used = std::strlen(reason_);
        std::snprintf(reason_ + used, sizeof reason_ - used, "; the directory: %s", std::strerror(dir_error_));
    }
}

bool SetLock::held_elsewhere() {
    Locked files[2];
    if (const std::optional<int> listed = listed_holder(files, locked_files(files))) {
        holder_ = *listed;
        return holder_ > 0;
    }
    // No list of locks: each is tried, and let go at once.
    holder_ = 0;
    const bool held =
        locked_by_other(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) || locked_by_other(open_lock_file_to_read());
    if (held) holder_ = find_holder();
    return held;
}

SetLock::~SetLock() {
    // The file goes while still locked, so that no one takes a removed file.
    if (file_fd_ >= 0 && file_ours_ && still_named(file_fd_)) ::unlink(kLockPath);
    if (file_fd_ >= 0) ::close(file_fd_);
    let_go_of_directory();
}

}  // namespace vellori
