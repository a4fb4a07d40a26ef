// The file writer of saving: no write ever goes through the old file, so a failure cannot harm it.
#include "mapset/save/filewriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/regular_file.h"

namespace vellori {

namespace {

mode_t current_umask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// A file of someone else's in a directory with the sticky bit may not be renamed over.
bool sticky_keeps_out(const char* target, const struct stat& info) {
    const uid_t me = ::geteuid();
    if (me == 0 || info.st_uid == me) return false;
    char directory[PATH_MAX];
    directory_of(target, directory);
    struct stat dir_info {};
    if (::stat(directory, &dir_info) != 0) return false;
    return (dir_info.st_mode & S_ISVTX) != 0 && dir_info.st_uid != me;
}

bool refused_new_file(int error) { return error == EACCES || error == EPERM; }

}  // namespace

// ---- SaveDisk -----------------------------------------------------------------------------

bool SaveDisk::enter() {
    ++calls_;
    if (calls_ == options.fail_call) {
        errno = EIO;
        leave();
        return false;
    }
    return true;
}

void SaveDisk::leave() {
    if (calls_ == options.kill_after_call) std::raise(SIGKILL);
    if (calls_ == options.stop_after_call) std::raise(SIGSTOP);
}

int SaveDisk::open_read(const char* path) {
    if (!enter()) return -1;
    // Not blocking: a FIFO or a device must not hang the save.
    bool not_regular = false;
    const int fd = open_regular_fd(path, not_regular);
    leave();
    return fd;
}

int SaveDisk::create_temp(char* path_template) {
    if (!enter()) return -1;
    const int fd = ::mkostemp(path_template, O_CLOEXEC);
    leave();
    return fd;
}

int SaveDisk::open_write(const char* path) {
    if (!enter()) return -1;
    const int fd = ::open(path, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    leave();
    return fd;
}

ssize_t SaveDisk::read(int fd, void* bytes, std::size_t count) {
    if (!enter()) return -1;
    ssize_t got = 0;
    do {
        got = ::read(fd, bytes, count);
    } while (got < 0 && errno == EINTR);
    leave();
    return got;
}

bool SaveDisk::write_all(int fd, const void* bytes, std::size_t count) {
    const auto* next = static_cast<const char*>(bytes);
    while (count > 0) {
        if (!enter()) return false;
        const ssize_t written = ::write(fd, next, count);
        leave();
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        next += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

bool SaveDisk::pwrite_all(int fd, const void* bytes, std::size_t count, off_t at) {
    const auto* next = static_cast<const char*>(bytes);
    while (count > 0) {
        if (!enter()) return false;
        const ssize_t written = ::pwrite(fd, next, count, at);
        leave();
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        next += written;
        at += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

bool SaveDisk::flush(int fd) {
    if (!options.flush_to_disk) return true;
    return guarded([fd] { return ::fsync(fd) == 0; });
}

bool SaveDisk::close(int fd) {
    if (!enter()) {
        ::close(fd);  // the descriptor is let go all the same; only the outcome is a failure
        return false;
    }
    const bool closed = ::close(fd) == 0;
    leave();
    return closed;
}

bool SaveDisk::chmod(int fd, mode_t mode) {
    return guarded([fd, mode] { return ::fchmod(fd, mode) == 0; });
}

bool SaveDisk::chown(int fd, uid_t owner, gid_t group) {
    return guarded([fd, owner, group] { return ::fchown(fd, owner, group) == 0; });
}

bool SaveDisk::truncate(int fd, off_t length) {
    return guarded([fd, length] { return ::ftruncate(fd, length) == 0; });
}

bool SaveDisk::link(const char* from, const char* to) {
    return guarded([from, to] { return ::link(from, to) == 0; });
}

bool SaveDisk::rename(const char* from, const char* to) {
    return guarded([from, to] { return std::rename(from, to) == 0; });
}

bool SaveDisk::unlink(const char* path) {
    return guarded([path] { return ::unlink(path) == 0 || errno == ENOENT; });
}

bool SaveDisk::sync_directory_of(const char* path) {
    if (!options.flush_to_disk) return true;
    char directory[PATH_MAX];
    directory_of(path, directory);
    if (!enter()) return false;
    const int fd = ::open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    leave();
    if (fd < 0) return false;
    const bool synced = flush(fd);
    ::close(fd);
    return synced;
}

// ---- FileReplacer -------------------------------------------------------------------------

FileReplacer::~FileReplacer() { discard(); }

bool FileReplacer::fails_at(WriteStep step) const {
    return disk_.options.fail_step == step && disk_.options.fail_file == which_;
}

void FileReplacer::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (temp_exists_) disk_.unlink(temp_);
    temp_exists_ = false;
}

CreateResult FileReplacer::create(const char* path) {
    if (fails_at(WriteStep::Create)) {
        errno = EIO;
        return CreateResult::Failed;
    }
    if (!resolve_links(path, target_)) return CreateResult::Failed;
    // The new file takes the old one's permission bits, owner and group; a new file takes the
    // bits a file created here would get.
    struct stat info {};
    mode_t mode = 0;
    if (::stat(target_, &info) == 0) {
        if (!S_ISREG(info.st_mode)) return CreateResult::Failed;
        target_exists_ = true;
        mode = info.st_mode & 07777;
        if (sticky_keeps_out(target_, info)) return CreateResult::InPlace;
    } else if (errno == ENOENT) {
        mode = 0666 & ~current_umask();
    } else {
        return CreateResult::Failed;
    }

    const std::size_t length = std::strlen(target_);
    if (length + sizeof kTempSuffix > PATH_MAX) return CreateResult::Failed;
    std::memcpy(temp_, target_, length);
    std::memcpy(temp_ + length, kTempSuffix, sizeof kTempSuffix);
    fd_ = disk_.create_temp(temp_);
    if (fd_ < 0) {
        return target_exists_ && refused_new_file(errno) ? CreateResult::InPlace : CreateResult::Failed;
    }
    temp_exists_ = true;
    if (target_exists_) {
        struct stat made {};
        if (::fstat(fd_, &made) != 0) return CreateResult::Failed;
        const bool other_owner = made.st_uid != info.st_uid;
        const bool other_group = made.st_gid != info.st_gid;
        if ((other_owner || other_group) && !disk_.chown(fd_, other_owner ? info.st_uid : static_cast<uid_t>(-1),
                                                         other_group ? info.st_gid : static_cast<gid_t>(-1))) {
            const int error = errno;
            discard();
            return error == EPERM ? CreateResult::InPlace : CreateResult::Failed;
        }
    }
    // After the owner: a change of owner may clear the set-id bits.
    return disk_.chmod(fd_, mode) ? CreateResult::Created : CreateResult::Failed;
}

bool FileReplacer::write(const void* bytes, std::size_t count) {
    const std::int64_t room = disk_.options.disk_room;
    bool full = false;
    if (room >= 0 && disk_.bytes_written + static_cast<std::int64_t>(count) > room) {
        count = static_cast<std::size_t>(room - disk_.bytes_written);
        full = true;
    }
    if (count > 0 && !disk_.write_all(fd_, bytes, count)) return false;
    disk_.bytes_written += static_cast<std::int64_t>(count);
    return !full;
}

bool FileReplacer::finish() {
    const bool flushed = disk_.flush(fd_);
    const bool closed = disk_.close(fd_);
    fd_ = -1;
    return flushed && closed && !fails_at(WriteStep::Flush);
}

bool FileReplacer::commit() {
    if (fails_at(WriteStep::Rename)) return false;
    if (!disk_.rename(temp_, target_)) return false;
    temp_exists_ = false;
    return true;
}

}  // namespace vellori
