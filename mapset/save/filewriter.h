// The system calls of saving, counted for the test seam, and replacing a file whole: a new
// temporary beside it, flushed to disk, then renamed over it.
#pragma once

#include <sys/types.h>

#include <climits>
#include <cstddef>
#include <cstdint>

#include "files/beside_file.h"
#include "files/paths.h"

namespace vellori {

// The steps of writing one file that the test seam can make fail.
enum class WriteStep : std::uint8_t { None, Create, Flush, Rename };

// The two files a save writes, in the order it writes them.
enum class SavedFile : std::uint8_t { Map, Head };

struct SaveOptions {
    bool flush_to_disk = true;  // off in the benchmarks, and in the kill tests (a kill keeps the page cache)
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
// the test seam can make the n-th fail (errno EIO) or end the process right after it; the calls
// that write files are the plain ones of FileCalls, counted.
class SaveDisk final : public FileCalls {
public:
    explicit SaveDisk(const SaveOptions& seam) : options(seam) {}

    int open_read(const char* path);                // a regular file only (-1, errno EINVAL)
    int create_temp(char* path_template) override;  // mkostemp: never follows a link
    int open_write(const char* path);               // an existing file, for writing in place
    ssize_t read(int fd, void* bytes, std::size_t count);
    bool write_all(int fd, const void* bytes, std::size_t count) override;
    bool pwrite_all(int fd, const void* bytes, std::size_t count, off_t at);
    bool flush(int fd) override;  // fsync, unless the options turn flushing off
    bool close(int fd) override;
    bool chmod(int fd, mode_t mode) override;
    bool chown(int fd, uid_t owner, gid_t group);
    bool truncate(int fd, off_t length);
    bool link(const char* from, const char* to);
    bool rename(const char* from, const char* to) override;
    bool unlink(const char* path) override;
    bool sync_directory_of(const char* path) override;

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

// Whether a file being replaced is the one its name leads to through symbolic links (the map
// files, which a user may keep elsewhere) or what has the name itself (the program's outputs:
// a link there is replaced by the new file, never followed out of its folder).
enum class AtLink : std::uint8_t { Replace, Follow };

// One file being replaced, written beside it. Until commit() the old file is untouched; a
// replacer that is destroyed before it was committed removes its temporary. A new file takes
// the old one's permission bits, owner and group; without an old one, set_file_mode()'s bits.
class FileReplacer {
public:
    FileReplacer(SaveDisk& disk, SavedFile which) : disk_(disk), which_(which), file_(disk) {}
    FileReplacer(const FileReplacer&) = delete;
    FileReplacer& operator=(const FileReplacer&) = delete;

    CreateResult create(const char* path, AtLink at_link = AtLink::Replace);
    bool write(const void* bytes, std::size_t count);
    bool finish();  // flush to disk (unless turned off) and close the temporary
    bool commit();  // rename the temporary over the file
    void discard() { file_.discard(); }

    const char* target() const { return file_.path(); }
    const char* temp() const { return file_.temp(); }
    bool target_exists() const { return target_exists_; }
    void committed() { file_.let_go(); }

private:
    bool fails_at(WriteStep step) const;

    SaveDisk& disk_;
    SavedFile which_;
    BesideFile file_;
    bool target_exists_ = false;
};

}  // namespace vellori
