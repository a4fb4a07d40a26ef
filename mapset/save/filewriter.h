// The system calls of saving, counted for the test seam, and replacing a file whole: a new
// temporary beside it, flushed to disk, then renamed over it.
#pragma once

#include <sys/types.h>

#include <climits>
#include <cstddef>
#include <cstdint>

#include "files/paths.h"

namespace vellori {

// The steps of writing one file that the test seam can make fail.
enum class WriteStep : std::uint8_t { None, Create, Flush, Rename };

// The two files a save writes, in the order it writes them.
enum class SavedFile : std::uint8_t { Map, Head };

struct SaveOptions {
    bool flush_to_disk = true;  // the benchmark turns the flushes to disk off
    // Test seam, standing in for a full or failing disk: the disk takes disk_room bytes of the
    // new files in all before a write fails (-1: no limit), and fail_step fails for fail_file.
    std::int64_t disk_room = -1;
    WriteStep fail_step = WriteStep::None;
    SavedFile fail_file = SavedFile::Map;
    // Test seam over every system call the save makes that reads or changes a file (see
    // SaveDisk): call number fail_call (from 1) fails with EIO, and the process is killed
    // (SIGKILL) right after call number kill_after_call, or stopped (SIGSTOP, as a save at work
    // that another process finds) right after call number stop_after_call. 0: never.
    int fail_call = 0;
    int kill_after_call = 0;
    int stop_after_call = 0;
};

// The disk as one save sees it. Every call that reads or changes a file goes through here, so
// the test seam can make the n-th fail (errno EIO) or end the process right after it.
class SaveDisk {
public:
    explicit SaveDisk(const SaveOptions& seam) : options(seam) {}

    int open_read(const char* path);       // a regular file only (-1, errno EINVAL)
    int create_temp(char* path_template);  // mkostemp: never follows a link
    int open_write(const char* path);      // an existing file, for writing in place
    ssize_t read(int fd, void* bytes, std::size_t count);
    bool write_all(int fd, const void* bytes, std::size_t count);
    bool pwrite_all(int fd, const void* bytes, std::size_t count, off_t at);
    bool flush(int fd);  // fsync, unless the options turn flushing off
    bool close(int fd);
    bool chmod(int fd, mode_t mode);
    bool chown(int fd, uid_t owner, gid_t group);
    bool truncate(int fd, off_t length);
    bool link(const char* from, const char* to);
    bool rename(const char* from, const char* to);
    bool unlink(const char* path);
    bool sync_directory_of(const char* path);

    int calls() const { return calls_; }

    const SaveOptions& options;
    std::int64_t bytes_written = 0;  // bytes of new map files so far, which disk_room limits

private:
    bool enter();
    void leave();
    // One counted call that reports only success or failure: enter, the call, leave.
    template <class Call>
    bool guarded(Call call) {
        if (!enter()) return false;
        const bool done = call();
        leave();
        return done;
    }
    int calls_ = 0;
};

// Why a new file beside the target cannot stand in for it, so that the file must be rewritten
// in place: the directory refuses new files, a new file cannot have the target's owner and
// group, or the directory's sticky bit keeps the target from being replaced.
enum class CreateResult : std::uint8_t { Created, Failed, InPlace };

// One file being replaced. Until commit() the old file is untouched; a replacer that is
// destroyed before it was committed removes its temporary.
class FileReplacer {
public:
    FileReplacer(SaveDisk& disk, SavedFile which) : disk_(disk), which_(which) {}
    FileReplacer(const FileReplacer&) = delete;
    FileReplacer& operator=(const FileReplacer&) = delete;
    ~FileReplacer();

    CreateResult create(const char* path);  // a symbolic link is followed: its target is replaced
    bool write(const void* bytes, std::size_t count);
    bool finish();  // flush to disk (unless turned off) and close the temporary
    bool commit();  // rename the temporary over the file
    void discard();

    const char* target() const { return target_; }
    const char* temp() const { return temp_; }
    bool target_exists() const { return target_exists_; }
    void committed() { temp_exists_ = false; }

private:
    bool fails_at(WriteStep step) const;

    SaveDisk& disk_;
    SavedFile which_;
    int fd_ = -1;
    bool temp_exists_ = false;
    bool target_exists_ = false;
    char target_[PATH_MAX] = {};
    char temp_[PATH_MAX] = {};
};

}  // namespace vellori
