// The file writer of saving: no write ever goes through the old file, so a failure cannot harm it.
#include "mapset/filewriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vellori {

namespace {

constexpr int MAX_LINK_HOPS = 40;
constexpr char TEMP_SUFFIX[] = ".XXXXXX";

bool copy_path(char (&out)[PATH_MAX], const char* path) {
    const std::size_t length = std::strlen(path);
    if (length >= PATH_MAX) return false;
    std::memcpy(out, path, length + 1);
    return true;
}

std::size_t directory_length(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash == nullptr ? 0 : static_cast<std::size_t>(slash - path) + 1;
}

// Follows a chain of symbolic links to the file that is really to be replaced. A dangling link
// names the file to create; a relative link is taken from the directory of the link.
bool resolve_links(const char* path, char (&out)[PATH_MAX]) {
    if (!copy_path(out, path)) return false;
    for (int hop = 0; hop < MAX_LINK_HOPS; ++hop) {
        struct stat info {};
        if (::lstat(out, &info) != 0 || !S_ISLNK(info.st_mode)) return true;
        char link[PATH_MAX];
        const ssize_t length = ::readlink(out, link, sizeof link - 1);
        if (length < 0) return false;
        link[length] = '\0';
        const std::size_t keep = link[0] == '/' ? 0 : directory_length(out);
        if (keep + static_cast<std::size_t>(length) >= PATH_MAX) return false;
        std::memcpy(out + keep, link, static_cast<std::size_t>(length) + 1);
    }
    return false;
}

mode_t current_umask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// The permission bits the new file gets: the old file's, or those a new file would get. Only
// a regular file (or none) may be replaced.
bool mode_for(const char* target, mode_t& mode) {
    struct stat info {};
    if (::stat(target, &info) == 0) {
        mode = info.st_mode & 07777;
        return S_ISREG(info.st_mode);
    }
    mode = 0666 & ~current_umask();
    return errno == ENOENT;
}

}  // namespace

FileReplacer::~FileReplacer() { discard(); }

bool FileReplacer::fails_at(WriteStep step) const {
    return disk_.options.fail_step == step && disk_.options.fail_file == which_;
}

void FileReplacer::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (temp_exists_) ::unlink(temp_);
    temp_exists_ = false;
}

bool FileReplacer::create(const char* path) {
    mode_t mode = 0;
    if (fails_at(WriteStep::create) || !resolve_links(path, target_) || !mode_for(target_, mode)) {
        return false;
    }
    const std::size_t length = std::strlen(target_);
    if (length + sizeof TEMP_SUFFIX > PATH_MAX) return false;
    std::memcpy(temp_, target_, length);
    std::memcpy(temp_ + length, TEMP_SUFFIX, sizeof TEMP_SUFFIX);
    fd_ = ::mkostemp(temp_, O_CLOEXEC);
    if (fd_ < 0) return false;
    temp_exists_ = true;
    return ::fchmod(fd_, mode) == 0;
}

bool FileReplacer::write(const void* bytes, std::size_t count) {
    const std::int64_t room = disk_.options.disk_room;
    bool full = false;
    if (room >= 0 && disk_.bytes_written + static_cast<std::int64_t>(count) > room) {
        count = static_cast<std::size_t>(room - disk_.bytes_written);
        full = true;
    }
    const auto* next = static_cast<const char*>(bytes);
    while (count > 0) {
        const ssize_t written = ::write(fd_, next, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        next += written;
        count -= static_cast<std::size_t>(written);
        disk_.bytes_written += written;
    }
    return !full;
}

bool FileReplacer::finish() {
    const bool flushed = !disk_.options.flush_to_disk || ::fsync(fd_) == 0;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    return flushed && closed && !fails_at(WriteStep::flush);
}

bool FileReplacer::commit() {
    if (fails_at(WriteStep::rename) || std::rename(temp_, target_) != 0) return false;
    temp_exists_ = false;
    return true;
}

bool FileReplacer::sync_directory() {
    if (!disk_.options.flush_to_disk) return true;
    char directory[PATH_MAX] = ".";
    const std::size_t length = directory_length(target_);
    if (length > 0) {
        std::memcpy(directory, target_, length);
        directory[length] = '\0';
    }
    const int fd = ::open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

}  // namespace vellori
