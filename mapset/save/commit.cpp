// The commit record of a save, and finishing or undoing a save that was cut off.
#include "mapset/save/commit.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "mapset/save/backup.h"

namespace vellori {

namespace {

constexpr char kRecordTag[] = "VLcommit\n";
constexpr char kRecordEnd[] = "end\n";
constexpr std::size_t kRecordRoom = kCommitRecordRoom;
constexpr SavedFile kFileOrder[] = {SavedFile::Map, SavedFile::Head};  // of CommitFiles

// A number as the record writes it: lowercase hex digits without leading zeros, at most 16.
bool take_hex(const char*& text, std::uint64_t& value) {
    value = 0;
    int digits = 0;
    for (;; ++text, ++digits) {
        const char c = *text;
        const bool digit = c >= '0' && c <= '9';
        if (!digit && !(c >= 'a' && c <= 'f')) break;
        if (digits == 16 || (digits == 1 && value == 0)) return false;
        value = value * 16 + static_cast<std::uint64_t>(digit ? c - '0' : c - 'a' + 10);
    }
    return digits > 0;
}

// Whether path is the very file the save made (it had no old file to put back).
bool is_new_file(const char* path, const CommitFile& file) {
    struct stat info {};
    return ::lstat(path, &info) == 0 && S_ISREG(info.st_mode) && info.st_dev == file.device &&
           info.st_ino == file.inode;
}

}  // namespace

std::size_t commit_record_bytes(const CommitFiles& files, char* out) {
    std::size_t at = 0;
    const auto put = [&](const char* text, std::size_t length) {
        if (at + length > kRecordRoom) return false;
        std::memcpy(out + at, text, length);
        at += length;
        return true;
    };
    bool fits = put(kRecordTag, sizeof kRecordTag - 1);
    for (const CommitFile& file : files) {
        fits = fits && put(file.had_old ? "1" : "0", 1);
        for (const char* name : {file.target, file.temp, file.keep}) fits = fits && put(name, std::strlen(name) + 1);
        char identity[40];
        const int length =
            std::snprintf(identity, sizeof identity, "%llx:%llx", static_cast<unsigned long long>(file.device),
                          static_cast<unsigned long long>(file.inode));
        fits = fits && put(identity, static_cast<std::size_t>(length) + 1);
    }
    fits = fits && put(kRecordEnd, sizeof kRecordEnd - 1);
    return fits ? at : 0;
}

bool parse_commit_record(const char* bytes, std::size_t length, CommitFiles& files) {
    const std::size_t tag = sizeof kRecordTag - 1;
    const std::size_t end = sizeof kRecordEnd - 1;
    if (length < tag + end || std::memcmp(bytes, kRecordTag, tag) != 0 ||
        std::memcmp(bytes + length - end, kRecordEnd, end) != 0) {
        return false;
    }
    std::size_t at = tag;
    const std::size_t stop = length - end;
    const auto take = [&](char(&name)[PATH_MAX]) {
        const void* zero = std::memchr(bytes + at, '\0', stop - at);
        if (zero == nullptr) return false;
        const auto size = static_cast<std::size_t>(static_cast<const char*>(zero) - (bytes + at));
        if (size == 0 || size >= PATH_MAX) return false;
        std::memcpy(name, bytes + at, size + 1);
        at += size + 1;
        return true;
    };
    for (CommitFile& file : files) {
        if (at >= stop || (bytes[at] != '0' && bytes[at] != '1')) return false;
        file.had_old = bytes[at++] == '1';
        if (!take(file.target) || !take(file.temp) || !take(file.keep)) return false;
        char identity[PATH_MAX];
        if (!take(identity)) return false;
        const char* next = identity;
        if (!take_hex(next, file.device) || *next++ != ':' || !take_hex(next, file.inode) || *next != '\0') {
            return false;
        }
    }
    return at == stop;
}

bool commit_record_names_this_set(const CommitFiles& files, const char* map_path, const char* head_path) {
    const char* paths[] = {map_path, head_path};
    for (std::size_t i = 0; i < files.size(); ++i) {
        const CommitFile& file = files[i];
        char target[PATH_MAX];
        if (!resolve_links(paths[i], target) || std::strcmp(target, file.target) != 0) return false;
        // The names a save gives: the target with a temporary's suffix, and that with ".keep".
        char keep[PATH_MAX];
        if (!is_temp_name(file.temp, target) || std::snprintf(keep, sizeof keep, "%s.keep", file.temp) >= PATH_MAX ||
            std::strcmp(keep, file.keep) != 0) {
            return false;
        }
    }
    return true;
}

namespace {

// Keeps the old file under the keep name: a hard link costs nothing; a copy stands in where
// the file system has no links.
bool make_keep(SaveDisk& disk, CopyBuffers& copies, const CommitFile& file) {
    if (disk.link(file.target, file.keep)) return true;
    if (errno == EEXIST) return false;
    char temp[PATH_MAX];
    if (copy_to_temp(disk, copies, file.target, file.keep, temp) != CopyResult::Done) return false;
    if (disk.rename(temp, file.keep)) return true;
    disk.unlink(temp);
    return false;
}

constexpr int kMostBases = 5;

// Removes from directory the files named after one of bases with a temporary's suffix (and
// ".keep"), reading the directory once.
void remove_temps_in(SaveDisk& disk, const char* directory, const char* const* bases, int count) {
    DIR* dir = ::opendir(directory);
    if (dir == nullptr) return;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        bool ours = false;
        for (int i = 0; i < count && !ours; ++i) {
            ours = is_temp_name(name, bases[i]) || is_temp_name(name, bases[i], ".keep");
        }
        char path[PATH_MAX];
        if (!ours || std::snprintf(path, sizeof path, "%s/%s", directory, name) >= PATH_MAX) continue;
        struct stat info {};
        if (::lstat(path, &info) == 0 && S_ISREG(info.st_mode)) disk.unlink(path);
    }
    ::closedir(dir);
}

// What a save cut off before its record was in place leaves behind: its temporaries beside
// the map files (where their links lead), the backups and the record, and kept names. Only
// names made with the temporaries' suffix are taken, and only regular files.
void remove_leftovers(SaveDisk& disk, char (&targets)[2][PATH_MAX]) {
    const char* here[kMostBases] = {kMapBackupPath, kHeadBackupPath, kCommitRecord};
    int in_here = 3;
    const char* paths[] = {kSetMapPath, kSetHeadPath};
    for (int i = 0; i < 2; ++i) {
        if (!resolve_links(paths[i], targets[i])) continue;
        const char* base = targets[i] + directory_length(targets[i]);
        if (base == targets[i]) {
            here[in_here++] = base;  // beside the record: read with the rest
            continue;
        }
        char directory[PATH_MAX];
        directory_of(targets[i], directory);
        remove_temps_in(disk, directory, &base, 1);
    }
    remove_temps_in(disk, ".", here, in_here);
}

}  // namespace

Commit::~Commit() {
    if (lock_fd_ >= 0) ::close(lock_fd_);
}

bool Commit::begin() {
    char* const bytes = buffers_.record.data();
    const std::size_t length = commit_record_bytes(files_, bytes);
    if (length == 0) return false;
    char temp[PATH_MAX];
    std::snprintf(temp, sizeof temp, "%s%s", kCommitRecord, kTempSuffix);
    lock_fd_ = disk_.create_temp(temp);
    if (lock_fd_ < 0) return false;
    // Held until the record is gone, so that another process finds it busy, not abandoned.
    ::flock(lock_fd_, LOCK_EX | LOCK_NB);
    bool written = disk_.write_all(lock_fd_, bytes, length) && disk_.flush(lock_fd_);
    // Linked into place only when whole: a record under its own name is always complete.
    written = written && disk_.link(temp, kCommitRecord);
    if (written) record_ = kCommitRecord;
    disk_.unlink(temp);
    return written && disk_.sync_directory_of(kCommitRecord) && keep_old_files();
}

bool Commit::keep_old_files() {
    for (const CommitFile& file : files_) {
        if (file.had_old && path_exists(file.temp) && !path_exists(file.keep) &&
            !make_keep(disk_, buffers_.copies, file)) {
            return false;
        }
    }
    // The kept names must be on disk before the renames are.
    for (const CommitFile& file : files_) {
        if (file.had_old && !disk_.sync_directory_of(file.target)) return false;
    }
    return true;
}

bool Commit::put_in_place() {
    for (std::size_t i = 0; i < files_.size(); ++i) {
        const CommitFile& file = files_[i];
        if (!path_exists(file.temp)) {
            if (!resumed_) return false;
            continue;  // put in place before the save was cut off
        }
        const bool seam_fails =
            disk_.options.fail_step == WriteStep::Rename && disk_.options.fail_file == kFileOrder[i];
        if (seam_fails || !disk_.rename(file.temp, file.target)) return false;
    }
    return true;
}

bool Commit::remove_kept() {
    bool removed = true;
    for (const CommitFile& file : files_) {
        if (file.had_old) removed = disk_.unlink(file.keep) && removed;
    }
    return removed;
}

bool Commit::finish() {
    bool synced = true;
    for (const CommitFile& file : files_) synced = disk_.sync_directory_of(file.target) && synced;
    // A kept file that could not be removed leaves the record, so the next start removes it.
    if (remove_kept() && record_ != nullptr && disk_.unlink(record_)) {
        record_ = nullptr;
        synced = disk_.sync_directory_of(kCommitRecord) && synced;
    }
    return synced;
}

// Puts back each old file, whatever point the save reached; safe to run again after a cut.
bool Commit::undo() {
    bool restored = true;
    for (const CommitFile& file : files_) {
        if (path_exists(file.temp)) {
            // Never renamed: the target is the old file. The kept name goes before the temporary,
            // so that a temporary still there always means the target was not replaced.
            restored = disk_.unlink(file.keep) && disk_.unlink(file.temp) && restored;
        } else if (path_exists(file.keep)) {
            restored = disk_.rename(file.keep, file.target) && restored;
        } else if (!file.had_old && is_new_file(file.target, file)) {
            // Anything else at the target was not made by this save, and is left alone.
            restored = disk_.unlink(file.target) && restored;
        }
    }
    return restored;
}

bool Commit::abandon() {
    if (record_ != nullptr) {
        // From here on whoever finds the record puts the old files back rather than finishing.
        if (!disk_.rename(record_, kUndoRecord)) return false;
        record_ = kUndoRecord;
    }
    if (!undo()) return false;
    for (const CommitFile& file : files_) disk_.sync_directory_of(file.target);
    if (record_ != nullptr) {
        if (!disk_.unlink(record_)) return false;
        record_ = nullptr;
    }
    return true;
}

Commit::Found Commit::recover(SaveDisk& disk, CommitBuffers& buffers, bool sweep) {
    for (const char* name : {kUndoRecord, kCommitRecord}) {
        const int fd = ::open(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT) continue;
            return Found::Failed;
        }
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(fd);
            return Found::Failed;
        }
        // Only a record this user's own save made is acted on: in a shared directory another
        // user could leave one that names the files of this user's set.
        if (info.st_uid != ::geteuid()) {
            ::close(fd);
            return Found::Foreign;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return errno == EWOULDBLOCK ? Found::Busy : Found::Failed;
        }
        char* const bytes = buffers.record.data();
        const ssize_t length = ::read(fd, bytes, buffers.record.size());
        CommitFiles& files = buffers.files;
        Commit commit(disk, buffers);
        commit.lock_fd_ = fd;
        commit.record_ = name;
        commit.resumed_ = true;
        if (length < 0) return Found::Failed;
        if (!parse_commit_record(bytes, static_cast<std::size_t>(length), files)) {
            // Records are linked into place whole, so this one never led to a rename.
            return disk.unlink(name) ? Found::Undone : Found::Failed;
        }
        // A record that names other files than a save of this set would is not acted on: it
        // could rename or remove anything its maker chose.
        if (!commit_record_names_this_set(files, kSetMapPath, kSetHeadPath)) return Found::Failed;
        Found found = Found::Undone;
        if (name == kCommitRecord && commit.keep_old_files() && commit.put_in_place()) {
            commit.finish();
            found = Found::Finished;
        } else if (!commit.abandon()) {
            return Found::Failed;
        }
        if (sweep) remove_leftovers(disk, buffers.targets);
        return found;
    }
    if (sweep) remove_leftovers(disk, buffers.targets);
    return Found::None;
}

const char* recovery_message(Commit::Found found) {
    switch (found) {
    case Commit::Found::Finished:
        return "An interrupted save was finished: the map set is as it was saved\n";
    case Commit::Found::Undone:
        return "An interrupted save was undone: the map set is as it was before that save\n";
    case Commit::Found::Busy:
        return "Another program is saving this map set (maptemp.commit)\n";
    case Commit::Found::Failed:
        return "An interrupted save could be neither finished nor undone (maptemp.commit)\n";
    case Commit::Found::Foreign:
        return "A save record of another user is in the way (maptemp.commit or maptemp.undo)\n";
    case Commit::Found::None:
        break;
    }
    return nullptr;
}

}  // namespace vellori
