// Putting new files in place together: a commit record names the new files and what they
// replace, so a save cut off at any point is finished or undone, never left mixed. A save puts
// its two backups in place so first, then the new pair of map files.
//
// The save writes and flushes the new files beside their targets, then writes the record
// (maptemp.commit, made whole under another name and linked into place), keeps each old file
// under a second name (a hard link, or a copy where links cannot be made), and renames the new
// files over the old ones. Then it removes the kept names and the record. A failure on the way
// renames the record to maptemp.undo and puts the old files back. What to do about a record is
// planned from what the disk shows (recovery_plan.h), by the save itself and by whoever finds a
// record later (the next start, the next save); only a run that may save carries a plan out.
#pragma once

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>

#include "files/set_names.h"
#include "mapset/save/backup.h"
#include "mapset/save/commit_record.h"
#include "mapset/save/filewriter.h"
#include "mapset/save/recovery_plan.h"

namespace vellori {

// What a commit works in, kept by its caller so that saving never allocates: fixed, since every
// name is at most PATH_MAX long.
struct CommitBuffers {
    CommitFiles files;                           // the files of the record written
    std::array<char, kCommitRecordRoom> record;  // the record's bytes, written or found
    RecoveryPlan plan;                           // what is to be done about them
    CopyBuffers copies;  // for a kept file copied where links cannot be made, and the save's backups
};

// The disk itself, for the plans.
class LiveDisk final : public DiskView {
public:
    SeenFile see(const char* path) const override;
    bool resolve(const char* path, char (&out)[PATH_MAX]) const override;
    void list(const char* directory, NameSink& take) const override;
};

class Commit {
public:
    // Works on buffers.files, which the caller fills before begin().
    Commit(SaveDisk& disk, CommitBuffers& buffers) : disk_(disk), buffers_(buffers) {}
    Commit(const Commit&) = delete;
    Commit& operator=(const Commit&) = delete;
    ~Commit();

    // Writes the record and keeps the old files. False: nothing is replaced; call abandon().
    bool begin();
    // Renames the new files over the old; false when one could not be put in place.
    bool put_in_place();
    // After put_in_place: flushes the directories and removes the kept files, the journal the
    // record claims, and the record. False when a directory could not be flushed (the new files
    // are in place all the same).
    bool finish();
    // Puts back the old files and removes the record. False when that failed too: the record
    // stays, and whoever finds it next puts them back.
    bool abandon();

    // What recovery found and did.
    enum class Found : std::uint8_t {
        None,      // no record
        Finished,  // a save was finished
        Undone,    // a save was undone
        Junk,      // a record that was no whole record was removed; nothing else was touched
        Busy,      // another process holds the record: it is saving now
        Failed,    // a record that could be neither finished nor undone (or read), or names other files
        Foreign,   // another user's record: not acted on (it could name any file)
    };

    // Plans what to do about a record found on disk (see recovery_plan.h) into buffers.plan and,
    // with carry_out, does it. With sweep, the plan also removes what saves killed before their
    // record was in place left behind. Without carry_out nothing on disk changes: the plan
    // says what the next run that may save will do, and where the files then stand.
    static Found recover(SaveDisk& disk, CommitBuffers& buffers, bool sweep, bool carry_out = true);

private:
    bool run(ActionPhase phase);
    bool run_undo();

    SaveDisk& disk_;
    CommitBuffers& buffers_;
    const char* record_ = nullptr;  // the record's name on disk, once it is there
    int lock_fd_ = -1;              // held while this process works on the record
};

// What recovery found or did (see Commit::recover), in words for the start-up and the commands
// that only read (carried_out false: what the next run that may save will do), into text.
// Empty for Found::None.
void describe_recovery(Commit::Found found, const RecoveryPlan& plan, bool carried_out, char* text, std::size_t size);

}  // namespace vellori
