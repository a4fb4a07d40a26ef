// What the recovery of a save that was cut off is to do, decided from what the disk shows and
// nothing else, with no write: the plan. Carrying it out is the commit's (commit.h), and only a
// run that may save does; a run that only reads reports the plan, and reads the set where the
// plan would leave it.
//
// A commit record (maptemp.commit) is finished when every new file it names still stands, at its
// temporary name or already renamed into place; otherwise, and for an undo record
// (maptemp.undo), the old files are put back. A record that is not whole was never acted on
// (records are linked into place whole) and is only removed. Another user's record, a record
// another process holds, and a record naming other files than a save of this set would, are
// not acted on at all.
#pragma once

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>

#include "files/set_names.h"
#include "mapset/save/commit_record.h"

namespace vellori {

// A name on disk as lstat sees it: a link is a file of its own.
struct SeenFile {
    bool exists = false;  // anything has the name, a dangling link too
    bool regular = false;
    std::uint32_t owner = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
};

// The disk as recovery looks at it, for the plan: the real one (LiveDisk, in commit.h), or a
// made-up one in the tests and the fuzzer.
class DiskView {
public:
    class NameSink {
    public:
        virtual void take(const char* name) = 0;

    protected:
        ~NameSink() = default;
    };

    virtual ~DiskView() = default;
    virtual SeenFile see(const char* path) const = 0;
    // Where a chain of links from path leads (see resolve_links); false when it cannot be told.
    virtual bool resolve(const char* path, char (&out)[PATH_MAX]) const = 0;
    // Gives take every name in directory.
    virtual void list(const char* directory, NameSink& take) const = 0;
};

// The record found, as opened and read: maptemp.undo is looked for first.
enum class RecordState : std::uint8_t {
    None,        // neither name is there
    Unreadable,  // it could not be opened or read, or it is not a regular file
    OtherUser,   // another user's: not even read
    Busy,        // another process holds it: a save is at work (its bytes are read all the same)
    Read,        // read whole, for this run to act on
};

struct RecordSeen {
    RecordState state = RecordState::None;
    const char* name = nullptr;   // kUndoRecord or kCommitRecord
    std::uint32_t owner = 0;      // the file's owner
    std::uint64_t size = 0;       // the file's size
    const char* bytes = nullptr;  // its bytes (Busy, Read)
    std::size_t length = 0;
};

enum class PlanKind : std::uint8_t {
    Nothing,     // no record: nothing to finish or undo
    Finish,      // the new files are put in place, as the save meant to
    Undo,        // the old files are put back
    Junk,        // the record is no whole record: it is removed, and nothing else
    Busy,        // another process is saving: nothing is done
    OtherUser,   // another user's record is in the way: nothing is done, the set is not loaded
    Refused,     // a record naming files other than this set's: nothing is done, as for another user's
    Unreadable,  // a record that cannot be read: nothing is done
};

enum class ActionOp : std::uint8_t {
    Keep,           // keeps path under the name to (a hard link, or a copy where there are none)
    Rename,         // renames path to to
    Unlink,         // removes path (already gone is done)
    SyncDirectory,  // flushes the directory of path
};

// The steps of a plan come in three phases. A failure while preparing or putting in place stops
// a finish, and the save is undone instead; a failure while undoing leaves the record for the
// next run. Tidying is what follows once the files stand: a failure there leaves the record, so
// that the next run tidies again, and the files stand all the same.
enum class ActionPhase : std::uint8_t { Prepare, Put, Tidy };

struct PlannedAction {
    ActionOp op = ActionOp::Unlink;
    ActionPhase phase = ActionPhase::Tidy;
    const char* path = nullptr;
    const char* to = nullptr;          // Keep and Rename
    const CommitFile* file = nullptr;  // the record's file the action is about, if any
};

constexpr std::size_t kMostActions = 48;
// Leftovers of killed saves removed in one plan; more are left to the next run.
constexpr std::size_t kMostLeftovers = 16;

struct RecoveryPlan {
    PlanKind kind = PlanKind::Nothing;
    const char* record = nullptr;  // the record's name now (an undo renames a commit record first)
    RecordSeen seen;               // the record as found
    CommitFiles files;             // the record's files, once read
    std::array<PlannedAction, kMostActions> actions{};
    std::size_t count = 0;
    // Where the MAP file and the HEAD file stand once the plan is carried out: the set's own
    // names, or a temporary or kept name of the record's, or null when none will be there.
    std::array<const char*, 2> view{kSetMapPath, kSetHeadPath};
    bool removes_journal = false;     // the journal's changes are all in the files a finish puts in place
    std::size_t removed_targets = 0;  // map files an undo removes, as the save made them from nothing
    char targets[2][PATH_MAX] = {};   // where the links of the pair's names lead
    std::array<std::array<char, PATH_MAX>, kMostLeftovers> leftovers{};
    std::size_t leftover_count = 0;

    // Whether the map files on disk (or where the plan leaves them) can be read as a pair.
    bool pair_whole() const {
        return kind != PlanKind::Busy && kind != PlanKind::OtherUser && kind != PlanKind::Refused &&
               kind != PlanKind::Unreadable;
    }
    const PlannedAction* begin() const { return actions.data(); }
    const PlannedAction* end() const { return actions.data() + count; }
};

// Plans what to do about the record seen. With sweep, what saves killed before their record was
// in place left behind is removed too (only regular files named after the set's files with a
// temporary's suffix, beside them), unless the record stops everything.
void plan_recovery(const RecordSeen& seen, const DiskView& disk, bool sweep, RecoveryPlan& plan);

// Whether every new file of files still stands: at its temporary name, or put in place. (Told
// by names, not by the device and inode numbers the record holds, so that a copy of the
// directory, or a disk whose device number changed across a restart, is finished all the same.)
bool all_new_files_stand(const CommitFiles& files, const DiskView& disk);

// The plans of finishing and of undoing plan.files as the disk shows them now (plan.record names
// the record), replacing plan's actions: each is safe to plan and carry out again after a cut.
void plan_finish(const DiskView& disk, RecoveryPlan& plan);
void plan_undo(const DiskView& disk, RecoveryPlan& plan);
// Adds to plan the removal of what saves killed before their record was in place left behind:
// regular files named after the set's files (plan.targets, the backups, the record) with a
// temporary's suffix, beside them, other than the files of plan's record.
void plan_leftovers(const DiskView& disk, RecoveryPlan& plan);

}  // namespace vellori
