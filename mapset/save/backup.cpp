// Copies of the map files that never overwrite anything in their way.
#include "mapset/save/backup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files/file_kind.h"
#include "mapset/save/commit.h"

namespace vellori {

namespace {

constexpr int kMostDamagedPairs = 1000;

// Gives the copy its source's owner and group where the process may; a copy it cannot give
// them stays the process's own, which is never wider than the source's.
void keep_owner(SaveDisk& disk, int fd, const struct stat& source) {
    struct stat made {};
    if (::fstat(fd, &made) != 0) return;
    if (made.st_uid == source.st_uid && made.st_gid == source.st_gid) return;
    if (disk.chown(fd, source.st_uid, source.st_gid)) return;
    if (made.st_gid != source.st_gid) disk.chown(fd, static_cast<uid_t>(-1), source.st_gid);
}

bool copy_bytes(SaveDisk& disk, std::array<char, kCopyChunkBytes>& chunk, int in, BesideFile& out) {
    for (;;) {
        const ssize_t got = disk.read(in, chunk.data(), chunk.size());
        if (got < 0) return false;
        if (got == 0) return true;
        if (!out.write(chunk.data(), static_cast<std::size_t>(got))) return false;
    }
}

void numbered(char (&out)[PATH_MAX], const char* path, int number) {
    if (number == 0) {
        std::snprintf(out, sizeof out, "%s.damaged", path);
    } else {
        std::snprintf(out, sizeof out, "%s.damaged.%d", path, number);
    }
}

}  // namespace

CopyResult copy_to_temp(SaveDisk& disk, CopyBuffers& copies, const char* source, const char* name,
                        char (&temp)[PATH_MAX]) {
    const int in = disk.open_read(source);
    if (in < 0) return errno == ENOENT ? CopyResult::NoSource : CopyResult::Failed;
    struct stat info {};
    BesideFile out(disk);
    if (::fstat(in, &info) != 0 || !out.create(name)) {
        ::close(in);
        return CopyResult::Failed;
    }
    keep_owner(disk, out.fd(), info);
    const bool copied = out.set_mode(info.st_mode & 07777) && copy_bytes(disk, copies.chunk, in, out) && out.flush();
    const bool closed = out.close();
    ::close(in);
    if (!copied || !closed) return CopyResult::Failed;  // the temporary goes with out
    copy_path(temp, out.temp());
    out.let_go();
    return CopyResult::Done;
}

namespace {

bool regular_file_at(const char* path) {
    struct stat info {};
    return ::lstat(path, &info) == 0 && is_regular(info.st_mode);
}

// What may stand at a backup's name and be replaced by the new backup: a file, a link (replaced,
// never followed) or nothing.
bool replaceable(const char* path) {
    struct stat info {};
    if (::lstat(path, &info) != 0) return errno == ENOENT;
    return is_regular(info.st_mode) || is_symbolic_link(info.st_mode);
}

}  // namespace

bool write_backup_pair(SaveDisk& disk, CommitBuffers& buffers, const char* const (&sources)[2],
                       const char* const (&backups)[2]) {
    CopyBuffers& copies = buffers.copies;
    char(&temps)[2][PATH_MAX] = copies.temps;
    CopyResult result[2];
    for (int i = 0; i < 2; ++i) {
        result[i] =
            replaceable(backups[i]) ? copy_to_temp(disk, copies, sources[i], backups[i], temps[i]) : CopyResult::Failed;
    }
    // The one that failed keeps its earlier backup: where there is one, the other copy is not
    // put in place either, so the two earlier backups stay together.
    for (int failed = 0; failed < 2; ++failed) {
        const int other = 1 - failed;
        if (result[failed] != CopyResult::Failed || result[other] != CopyResult::Done ||
            !regular_file_at(backups[failed])) {
            continue;
        }
        disk.unlink(temps[other]);
        result[other] = CopyResult::Failed;
    }
    CommitFiles& files = buffers.files;
    files.count = 0;
    files.journal = {};
    const CommitRole roles[] = {CommitRole::MapBackup, CommitRole::HeadBackup};
    for (int i = 0; i < 2; ++i) {
        if (result[i] != CopyResult::Done) continue;
        CommitFile& file = files[files.count++];
        file.role = roles[i];
        struct stat made {};
        if (!copy_path(file.target, backups[i]) || !copy_path(file.temp, temps[i]) ||
            std::snprintf(file.keep, sizeof file.keep, "%s.keep", temps[i]) >= PATH_MAX ||
            ::lstat(temps[i], &made) != 0) {
            for (int j = 0; j < 2; ++j) {
                if (result[j] == CopyResult::Done) disk.unlink(temps[j]);
            }
            return false;
        }
        file.had_old = path_exists(backups[i]);
        file.device = made.st_dev;
        file.inode = made.st_ino;
    }
    if (files.count == 0) return result[0] != CopyResult::Failed && result[1] != CopyResult::Failed;
    Commit commit(disk, buffers);
    if (commit.begin() && commit.put_in_place()) {
        commit.finish();  // the backups stand; a directory not flushed costs nothing more here
        return result[0] != CopyResult::Failed && result[1] != CopyResult::Failed;
    }
    commit.abandon();  // what it cannot put back, the next start or save does
    return false;
}

bool keep_damaged_pair(SaveDisk& disk, CopyBuffers& copies, const char* map_path, const char* head_path) {
    char map_temp[PATH_MAX];
    char head_temp[PATH_MAX];
    if (copy_to_temp(disk, copies, map_path, map_path, map_temp) != CopyResult::Done) return false;
    if (copy_to_temp(disk, copies, head_path, head_path, head_temp) != CopyResult::Done) {
        disk.unlink(map_temp);
        return false;
    }
    bool kept = false;
    for (int number = 0; number < kMostDamagedPairs && !kept; ++number) {
        char map_name[PATH_MAX];
        char head_name[PATH_MAX];
        numbered(map_name, map_path, number);
        numbered(head_name, head_path, number);
        if (path_exists(map_name) || path_exists(head_name)) continue;
        // A link takes the name only if nothing has it, so even a name made meanwhile is safe.
        if (!disk.link(map_temp, map_name)) {
            if (errno == EEXIST) continue;
            break;
        }
        if (!disk.link(head_temp, head_name)) {
            const int error = errno;
            disk.unlink(map_name);
            if (error == EEXIST) continue;
            break;
        }
        disk.sync_directory_of(map_name);  // the copies are there; a flush that fails cannot undo that
        kept = true;
    }
    disk.unlink(map_temp);
    disk.unlink(head_temp);
    return kept;
}

}  // namespace vellori
