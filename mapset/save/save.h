// Saving: backups, then the MAP file and the HEAD file written anew from the level store.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "mapset/format/wordcode.h"
#include "mapset/levelstore.h"
#include "mapset/save/commit.h"
#include "mapset/save/filewriter.h"

namespace vellori {

// How a save ended.
enum class SaveStatus : std::uint8_t {
    Saved,           // both new files are in place (the report may still hold a warning)
    MapFailed,       // the MAP file could not be written; both old files are as they were
    HeadFailed,      // the HEAD file could not be written; both old files are as they were
    HeadRename,      // the HEAD file could not be put in place; both old files are back
    ReadOnly,        // a map file the user may not write: nothing was written
    Unfinished,      // not saved, and the old files could not all be put back yet: the commit
                     // record stays, and the next start or save puts them back
    DamagedNotKept,  // a damaged set whose files could not be kept: nothing replaced
    InPlaceFailed,   // rewriting in place failed part way: see the .old backups
};

constexpr std::size_t kSaveMessageBytes = 76;

// How the last save ended, beyond its status: what the status row should say.
struct SaveReport {
    SaveStatus status = SaveStatus::Saved;
    bool backup_failed = false;                     // a .old copy could not be made; the earlier one is whole
    bool dir_not_synced = false;                    // saved, but a directory could not be flushed to disk
    bool in_place = false;                          // both files were rewritten in place, not replaced
    bool originals_kept = false;                    // this save kept the damaged files as *.damaged
    int calls = 0;                                  // system calls the save made (for the fault-injection test)
    std::array<char, kSaveMessageBytes> message{};  // for the status row; empty: nothing to add
};

constexpr std::size_t kRecoveryMessageBytes = 2 * PATH_MAX + 400;

// What finishing or undoing a save that was cut off did, or, in a run that only reads, what the
// next run that may save will do.
struct SaveRecovery {
    Commit::Found found = Commit::Found::None;
    const char* message = nullptr;  // in words for the console; null when there was nothing to do
    bool pair_whole = true;         // false: the map files cannot be trusted to be a pair
    // The recovery journal's changes are all in the save that was (or will be) finished: it was
    // (or will be) removed with that save's record.
    bool journal_in_save = false;
    // Where the MAP file and the HEAD file stand after the recovery: the set's names, or in a
    // run that only reads, where the plan would leave them (null: there will be none).
    const char* map_path = kSetMapPath;
    const char* head_path = kSetHeadPath;
};

// The most bytes one level takes in the MAP file: its header, the plane mark, two planes of the
// worst case, the third plane's three words and the end mark.
constexpr int kMaxLevelBytes = kHeaderBytes + 2 + 4 * kMaxPlaneWords + 2 * 3 + 4;
constexpr int kMapSignatureBytes = sizeof kMapSignature - 1;
constexpr std::size_t kMaxMapFileBytes = kMapSignatureBytes + kLevels * kMaxLevelBytes;

// Saves the set in the current directory: writes "maptemp.wl1" and "maphead.wl1" after copying
// them to "maptemp.old" and "maphead.old". Prints nothing. The new pair replaces the old one
// together (see commit.h); a set that loaded damaged is kept first as *.damaged. It holds what a
// save works in, so that saving never allocates (about 2 MB: keep it off the stack).
class MapSaver {
public:
    // Saved only when both new files are in place; report() then tells how the save went.
    // journal: the recovery journal whose changes are all in store, to be removed with the
    // record once the new files stand (see JournalClaim).
    SaveStatus save(LevelStore& store, const SaveOptions& options = {}, const JournalClaim& journal = {});
    const SaveReport& report() const { return report_; }

    // Finishes or undoes a save that was cut off (a commit record left in the current directory),
    // before anything is loaded, and removes what saves killed before their record was in
    // place left behind. may_save false (a run that only reads) changes nothing on disk: it
    // only plans, says what the next run that may save will do, and gives where the files
    // then stand; it must not remove the files of a save another process is making at that
    // moment either. The options are the test seam, to cut recovery short.
    SaveRecovery recover(bool may_save = true, const SaveOptions& options = {});

private:
    // The whole MAP file, laid out before it is written at once: room for ten levels of the
    // worst case, whose size the code bounds.
    std::array<std::uint8_t, kMaxMapFileBytes> map_bytes_;
    // The two planes of one level in the code, reused for every level.
    std::array<std::uint16_t, kMaxPlaneWords + 3> map_words_;
    std::array<std::uint16_t, kMaxPlaneWords + 3> obj_words_;
    CommitBuffers commit_;
    SaveReport report_;
    std::array<char, kRecoveryMessageBytes> recovery_message_{};
};

// A save or recovery once, for the tools and tests: each makes its buffers on the heap.
SaveStatus save_maps(LevelStore& store, const SaveOptions& options = {});
const char* recover_save(bool& ok, bool may_save = true);
const char* recover_save(bool& ok, const SaveOptions& options);

}  // namespace vellori
