// Replacing a file whole: a new temporary beside it, flushed to disk, then renamed over it.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

#include "mapset/save.h"

namespace vellori {

// The disk as one save sees it: its options and the bytes of new files written so far, which
// the test seam's disk_room limits.
struct SaveDisk {
    const SaveOptions& options;
    std::int64_t bytes_written = 0;
};

// One file being replaced. Until commit() the old file is untouched; a replacer that is
// destroyed before it was committed removes its temporary.
class FileReplacer {
public:
    FileReplacer(SaveDisk& disk, SavedFile which) : disk_(disk), which_(which) {}
    FileReplacer(const FileReplacer&) = delete;
    FileReplacer& operator=(const FileReplacer&) = delete;
    ~FileReplacer();

    bool create(const char* path);  // a symbolic link is followed: its target is replaced
    bool write(const void* bytes, std::size_t count);
    bool finish();  // flush to disk (unless turned off) and close the temporary
    bool commit();  // rename the temporary over the file
    bool sync_directory();

private:
    bool fails_at(WriteStep step) const;
    void discard();

    SaveDisk& disk_;
    SavedFile which_;
    int fd_ = -1;
    bool temp_exists_ = false;
    char target_[PATH_MAX] = {};
    char temp_[PATH_MAX] = {};
};

}  // namespace vellori
