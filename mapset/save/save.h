// Saving: backups, then the MAP file and the HEAD file written anew from the level store.
#pragma once

#include <cstdint>

#include "mapset/levelstore.h"

namespace vellori {

// The steps of writing one file that the test seam can make fail.
enum class WriteStep : std::uint8_t { None, Create, Flush, Rename };

enum SavedFile : std::uint8_t { SavedMapFile, SavedHeadFile };

struct SaveOptions {
    bool flush_to_disk = true;  // the benchmark turns the flushes to disk off
    // Test seam, standing in for a full or failing disk: the disk takes disk_room bytes of the
    // new files in all before a write fails (-1: no limit), and fail_step fails for fail_file.
    std::int64_t disk_room = -1;
    WriteStep fail_step = WriteStep::None;
    SavedFile fail_file = SavedMapFile;
    // Test seam over every system call the save makes that reads or changes a file (see
    // SaveDisk): call number fail_call (from 1) fails with EIO, and the process is killed
    // (SIGKILL) right after call number kill_after_call. 0: never.
    int fail_call = 0;
    int kill_after_call = 0;
};

// The results of a save other than 0. 0 means both new files are in place; the save may
// still have a warning for the user (a backup that failed, a directory not flushed), which
// store.last_save holds with the words for the status row.
enum SaveStatus : std::int16_t {
    SaveMapFailed = 1,       // the MAP file could not be written; both old files are as they were
    SaveHeadFailed = 2,      // the HEAD file could not be written; both old files are as they were
    SaveHeadRename = 3,      // the HEAD file could not be put in place; both old files are back
    SaveReadOnly = 4,        // a map file the user may not write: nothing was written
    SaveUnfinished = 5,      // not saved, and the old files could not all be put back yet: the
                             // commit record stays, and the next start or save puts them back
    SaveDamagedNotKept = 6,  // a damaged set whose files could not be kept: nothing replaced
    SaveInPlaceFailed = 7,   // rewriting in place failed part way: see the .old backups
};

// Writes "maptemp.wl1" and "maphead.wl1" in the current directory, after copying them to
// "maptemp.old" and "maphead.old". Prints nothing. 0 only when both new files are in place;
// otherwise a SaveStatus. store.last_save tells how the save went. The new pair replaces the
// old one together (see commit.h); a set that loaded damaged is kept first as *.damaged.
std::int16_t save_maps(LevelStore& store);
std::int16_t save_maps(LevelStore& store, const SaveOptions& options);

// Finishes or undoes a save that was cut off (a commit record left in the current directory),
// before anything is loaded. Returns what it did, in words for the console, or null when there
// was nothing to do; ok is false when the map files cannot be trusted to be a pair.
const char* recover_save(bool& ok);
// sweep false leaves what a save killed before its record was in place left behind: a run that
// only reads must not remove the files of a save another process is making at that moment.
const char* recover_save(bool& ok, bool sweep);
// The same under the test seam of options, to cut recovery itself short.
const char* recover_save(bool& ok, const SaveOptions& options);

}  // namespace vellori
