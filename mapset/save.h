// Saving: backups, then the MAP file and the HEAD file written anew from the level store.
#pragma once

#include <cstdint>

#include "mapset/levelstore.h"

namespace vellori {

// The steps of writing one file that the test seam can make fail.
enum class WriteStep : std::uint8_t { none, create, flush, rename };

enum SavedFile : std::uint8_t { SAVED_MAP_FILE, SAVED_HEAD_FILE };

struct SaveOptions {
    bool flush_to_disk = true;  // the benchmark turns the flushes to disk off
    // Test seam, standing in for a full or failing disk: the disk takes disk_room bytes of the
    // new files in all before a write fails (-1: no limit), and fail_step fails for fail_file.
    std::int64_t disk_room = -1;
    WriteStep fail_step = WriteStep::none;
    SavedFile fail_file = SAVED_MAP_FILE;
};

// The results of a save other than 0.
enum SaveStatus : std::int16_t {
    SAVE_MAP_FAILED = 1,     // the MAP file could not be written; both old files are as they were
    SAVE_HEAD_FAILED = 2,    // the HEAD file could not be written; both old files are as they were
    SAVE_HEAD_RENAME = 3,    // the MAP file was replaced, the HEAD file could not be put in place
    SAVE_DIR_NOT_SYNCED = 4  // both were replaced, but a directory could not be flushed to disk
};

// Writes "maptemp.wl1" and "maphead.wl1" in the current directory, after copying them to
// "maptemp.old" and "maphead.old". Prints nothing. 0 only when both files were written whole;
// otherwise a SaveStatus. Each file is written to a temporary beside it and renamed over it.
std::int16_t SAVE_MAPS(LevelStore& store);
std::int16_t SAVE_MAPS(LevelStore& store, const SaveOptions& options);

}  // namespace vellori
