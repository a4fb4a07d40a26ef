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

#include "files/file_kind.h"
#include "files/own_file.h"
#include "files/regular_file.h"

namespace vellori {

namespace {

// The mask can only be read by setting it, so it is set to 0 and put straight back.
mode_t current_umask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// A file of someone else's in a directory with the sticky bit may not be renamed over.
bool sticky_keeps_out(const char* target, const struct stat& info) {
    const uid_t me = ::geteuid();
    // The sticky bit does not bind root or the file's owner, so the directory need not be looked
    // at for them.
    if (me == 0 || info.st_uid == me) return false;
    char directory[PATH_MAX];
    directory_of(target, directory);
    struct stat dir_info {};
    // A directory that cannot be looked at does not count as keeping the file; creating the
    // temporary then decides.
    if (::stat(directory, &dir_info) != 0) return false;
    // The directory's own owner may replace files in it too, whoever owns them.
    return (dir_info.st_mode & S_ISVTX) != 0 && dir_info.st_uid != me;
}

bool refused_new_file(int error) { return error == EACCES || error == EPERM; }

}  // namespace

// ---- SaveDisk -----------------------------------------------------------------------------

bool SaveDisk::enter() {
    // Counted before the comparison, so the first call is number 1 and an option left at 0 never
    // matches.
    ++calls_;
    if (calls_ == options.fail_call) {
        errno = EIO;
        // A call made to fail still counts as made, so a kill or stop set for the same number
        // takes effect here too.
        leave();
        return false;
    }
    return true;
}

void SaveDisk::leave() {
    // calls_ still holds the number enter() gave, so the signal comes after that system call and
    // before the next one.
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
    const int fd = FileCalls::create_temp(path_template);
    leave();
    return fd;
}

int SaveDisk::open_write(const char* path) {
    if (!enter()) return -1;
    // Without O_CREAT a missing file is an error, and without O_TRUNC the old bytes stay until
    // they are written over or cut off. O_NOFOLLOW refuses a link as the last part of the path.
    const int fd = ::open(path, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    leave();
    return fd;
}

ssize_t SaveDisk::read(int fd, void* bytes, std::size_t count) {
    if (!enter()) return -1;
    ssize_t got = 0;
    // Interrupted reads are tried again within one counted call, whereas the write loops count
    // each attempt.
    do {
        got = ::read(fd, bytes, count);
    } while (got < 0 && errno == EINTR);
    leave();
    return got;
}

bool SaveDisk::write_all(int fd, const void* bytes, std::size_t count) {
    const auto* next = static_cast<const char*>(bytes);
    while (count > 0) {
        // Each pass is a call of its own: if 10 bytes go out as 6 and then 4, two calls are
        // counted and fail_call can fall between them. A count of 0 makes no call and succeeds.
        if (!enter()) return false;
        const ssize_t written = ::write(fd, next, count);
        leave();
        if (written < 0 && errno == EINTR) continue;
        // A write that takes nothing is a failure, or the loop would never end.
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
        // pwrite leaves the descriptor's own offset alone, so the position must move on here along
        // with the bytes.
        at += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

bool SaveDisk::flush(int fd) {
    // Returns before enter(), so turning flushing off also shifts the numbers of the calls that
    // follow.
    if (!options.flush_to_disk) return true;
    return guarded([this, fd] { return FileCalls::flush(fd); });
}

bool SaveDisk::close(int fd) {
    if (!enter()) {
        ::close(fd);  // the descriptor is let go all the same; only the outcome is a failure
        return false;
    }
    const bool closed = FileCalls::close(fd);
    leave();
    return closed;
}

bool SaveDisk::chmod(int fd, mode_t mode) {
    return guarded([this, fd, mode] { return FileCalls::chmod(fd, mode); });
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
    return guarded([this, from, to] { return FileCalls::rename(from, to); });
}

bool SaveDisk::unlink(const char* path) {
    return guarded([this, path] { return FileCalls::unlink(path); });
}

bool SaveDisk::sync_directory_of(const char* path) {
    if (!options.flush_to_disk) return true;
    char directory[PATH_MAX];
    directory_of(path, directory);
    if (!enter()) return false;
    const int fd = ::open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    leave();
    if (fd < 0) return false;
    // Counted apart from the open above, so syncing a directory takes two call numbers; the close
    // after it takes none.
    const bool synced = flush(fd);
    ::close(fd);
    return synced;
}

// ---- FileReplacer -------------------------------------------------------------------------

bool FileReplacer::fails_at(WriteStep step) const {
    return disk_.options.fail_step == step && disk_.options.fail_file == which_;
}

CreateResult FileReplacer::create(const char* path, AtLink at_link) {
    if (fails_at(WriteStep::Create)) {
        errno = EIO;
        return CreateResult::Failed;
    }
    char target[PATH_MAX];
    if (at_link == AtLink::Follow && !resolve_links(path, target)) return CreateResult::Failed;
    if (at_link == AtLink::Replace && !copy_path(target, path)) {
        errno = ENAMETOOLONG;
        return CreateResult::Failed;
    }
    // The new file takes the old one's permission bits, owner and group. A symbolic link that
    // is to be replaced is no old file: the new one is this user's, with the bits of the file
    // read through the link, or those of any new file.
    struct stat info {};
    mode_t mode = 0;
    target_exists_ = false;
    if (::lstat(target, &info) == 0 && !is_symbolic_link(info.st_mode)) {
        if (!is_regular(info.st_mode)) {
            errno = is_directory(info.st_mode) ? EISDIR : EEXIST;
            return CreateResult::Failed;
        }
        target_exists_ = true;
        // Includes the set-id and sticky bits, which is why the mode is set last, after any change
        // of owner.
        mode = info.st_mode & 07777;
        if (sticky_keeps_out(target, info)) return CreateResult::InPlace;
    } else if (errno == ENOENT || is_symbolic_link(info.st_mode)) {
        const bool read_through =
            is_symbolic_link(info.st_mode) && ::stat(target, &info) == 0 && is_regular(info.st_mode);
        // stat has refilled info with the file behind the link, but only its plain permission bits
        // are taken, as the new file belongs to this user. Otherwise the umask applies: 0666 under
        // a umask of 022 would give 0644.
        mode = read_through ? info.st_mode & 0777 : set_file_mode() & ~current_umask();
    } else {
        return CreateResult::Failed;
    }

    if (!file_.create(target)) {
        // Rewriting in place needs an old file, so the same refusal without one is a plain
        // failure.
        return target_exists_ && refused_new_file(errno) ? CreateResult::InPlace : CreateResult::Failed;
    }
    if (target_exists_) {
        struct stat made {};
        if (::fstat(file_.fd(), &made) != 0) return CreateResult::Failed;
        const bool other_owner = made.st_uid != info.st_uid;
        const bool other_group = made.st_gid != info.st_gid;
        // An id of -1 leaves that one unchanged, so only what differs is asked for.
        if ((other_owner || other_group) && !disk_.chown(file_.fd(), other_owner ? info.st_uid : static_cast<uid_t>(-1),
                                                         other_group ? info.st_gid : static_cast<gid_t>(-1))) {
            // Kept because discarding the temporary may change errno, which decides the result
            // below.
            const int error = errno;
            file_.discard();
            return error == EPERM ? CreateResult::InPlace : CreateResult::Failed;
        }
    }
    // After the owner: a change of owner may clear the set-id bits.
    return file_.set_mode(mode) ? CreateResult::Created : CreateResult::Failed;
}

bool FileReplacer::write(const void* bytes, std::size_t count) {
    const std::int64_t room = disk_.options.disk_room;
    bool full = false;
    // With room for 100 bytes and 90 written, a write of 30 is cut to 10, and those go out before
    // false is returned, as on a disk that fills up. The next write has a count of 0 and fails
    // without touching the file. The total is kept in the SaveDisk, so replacers sharing it share
    // the room.
    if (room >= 0 && disk_.bytes_written + static_cast<std::int64_t>(count) > room) {
        count = static_cast<std::size_t>(room - disk_.bytes_written);
        full = true;
    }
    if (count > 0 && !file_.write(bytes, count)) return false;
    disk_.bytes_written += static_cast<std::int64_t>(count);
    return !full;
}

// The temporary is really finished first; a failure asked for at Flush only changes the answer.
bool FileReplacer::finish() { return file_.finish() && !fails_at(WriteStep::Flush); }

// A failure asked for at Rename is checked first, so the target is left as it was.
bool FileReplacer::commit() { return !fails_at(WriteStep::Rename) && file_.put_in_place(); }

}  // namespace vellori
