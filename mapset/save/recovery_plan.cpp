// Planning the recovery of a save that was cut off: what the record and the files it names say.
#include "mapset/save/recovery_plan.h"

#include <cstdio>
#include <cstring>

#include "files/paths.h"

namespace vellori {

namespace {

bool is_commit_record(const char* name) { return name != nullptr && std::strcmp(name, kCommitRecord) == 0; }

// Whether seen is the very file the save made.
bool is_new_file(const SeenFile& seen, const CommitFile& file) {
    return seen.regular && seen.device == file.device && seen.inode == file.inode;
}

bool same_file(const SeenFile& a, const SeenFile& b) {
    return a.exists && b.exists && a.device == b.device && a.inode == b.inode;
}

std::size_t index_of(const RecoveryPlan& plan, const CommitFile& file) {
    return static_cast<std::size_t>(&file - plan.files.begin());
}

// The view slot a file of the record stands for: the MAP file's or the HEAD file's (backups none).
const char** view_slot(RecoveryPlan& plan, const CommitFile& file) {
    if (file.role == CommitRole::Map) return &plan.view[0];
    if (file.role == CommitRole::Head) return &plan.view[1];
    return nullptr;
}

void set_view(RecoveryPlan& plan, const CommitFile& file, const char* path) {
    if (const char** slot = view_slot(plan, file)) *slot = path;
}

void add(RecoveryPlan& plan, ActionOp op, ActionPhase phase, const char* path, const char* to = nullptr,
         const CommitFile* file = nullptr) {
    if (plan.count == plan.actions.size()) return;  // never: the largest plan has room
    plan.actions[plan.count++] = {op, phase, path, to, file};
}

// The state of one file of the record: its temporary, kept and target names.
struct FileState {
    SeenFile temp, keep, target;
};

FileState state_of(const DiskView& disk, const CommitFile& file) {
    return {disk.see(file.temp), disk.see(file.keep), disk.see(file.target)};
}

void reset_actions(RecoveryPlan& plan) {
    plan.count = 0;
    plan.view = {kSetMapPath, kSetHeadPath};
    plan.removes_journal = false;
    plan.removed_targets = 0;
}

// Names the leftovers of killed saves in a directory: regular files named after one of bases
// with a temporary's suffix (and ".keep"), other than the record's own files. prefix is the
// directory part of their paths ("" for the current directory).
class LeftoverSink final : public DiskView::NameSink {
public:
    LeftoverSink(const DiskView& disk, RecoveryPlan& plan, const char* prefix, const char* const* bases, int count)
        : disk_(disk), plan_(plan), prefix_(prefix), bases_(bases), count_(count) {}

    void take(const char* name) override {
        bool ours = false;
        for (int i = 0; i < count_ && !ours; ++i) {
            ours = is_temp_name(name, bases_[i]) || is_temp_name(name, bases_[i], ".keep");
        }
        if (!ours || plan_.leftover_count == plan_.leftovers.size()) return;
        char* path = plan_.leftovers[plan_.leftover_count].data();
        if (std::snprintf(path, PATH_MAX, "%s%s", prefix_, name) >= PATH_MAX) return;
        for (const CommitFile& file : plan_.files) {
            if (std::strcmp(path, file.temp) == 0 || std::strcmp(path, file.keep) == 0) return;  // planned above
        }
        if (!disk_.see(path).regular) return;
        add(plan_, ActionOp::Unlink, ActionPhase::Tidy, path);
        ++plan_.leftover_count;
    }

private:
    const DiskView& disk_;
    RecoveryPlan& plan_;
    const char* prefix_;
    const char* const* bases_;
    int count_;
};

constexpr int kMostBases = 5;

// What a save cut off before its record was in place leaves behind: its temporaries beside the
// map files (where their links lead), the backups and the record, and kept names.
}  // namespace

void plan_leftovers(const DiskView& disk, RecoveryPlan& plan) {
    const char* here[kMostBases] = {kMapBackupPath, kHeadBackupPath, kCommitRecord};
    int in_here = 3;
    for (const char* target : plan.targets) {
        const std::size_t length = directory_length(target);
        if (target[0] == '\0' || length >= PATH_MAX) continue;
        if (length == 0) {
            here[in_here++] = target;  // beside the record: read with the rest
            continue;
        }
        char prefix[PATH_MAX];
        std::memcpy(prefix, target, length);
        prefix[length] = '\0';
        const char* base = target + length;
        LeftoverSink sink(disk, plan, prefix, &base, 1);
        disk.list(prefix, sink);
    }
    LeftoverSink sink(disk, plan, "", here, in_here);
    disk.list(".", sink);
}

bool all_new_files_stand(const CommitFiles& files, const DiskView& disk) {
    for (const CommitFile& file : files) {
        const FileState state = state_of(disk, file);
        // Still at its temporary name, or renamed: then the target is no longer the old file
        // the kept name holds (a kept name that is gone was removed once all were renamed).
        const bool stands = state.temp.exists
                                ? state.temp.regular
                                : state.target.exists && !(file.had_old && same_file(state.keep, state.target));
        if (!stands) return false;
    }
    return true;
}

void plan_finish(const DiskView& disk, RecoveryPlan& plan) {
    reset_actions(plan);
    // Only the temporaries and the kept names tell what is left to do (a save looks at them at
    // every phase, so the targets are not looked at too).
    FileState states[2];
    for (const CommitFile& file : plan.files)
        states[index_of(plan, file)] = {disk.see(file.temp), disk.see(file.keep), {}};
    // The old files are kept first, and on disk before any rename.
    for (const CommitFile& file : plan.files) {
        const FileState& state = states[index_of(plan, file)];
        if (file.had_old && state.temp.exists && !state.keep.exists) {
            add(plan, ActionOp::Keep, ActionPhase::Prepare, file.target, file.keep, &file);
        }
    }
    for (const CommitFile& file : plan.files) {
        if (file.had_old) add(plan, ActionOp::SyncDirectory, ActionPhase::Prepare, file.target, nullptr, &file);
    }
    for (const CommitFile& file : plan.files) {
        const FileState& state = states[index_of(plan, file)];
        if (state.temp.exists) add(plan, ActionOp::Rename, ActionPhase::Put, file.temp, file.target, &file);
        set_view(plan, file, state.temp.exists ? file.temp : file.target);
    }
    for (const CommitFile& file : plan.files) {
        add(plan, ActionOp::SyncDirectory, ActionPhase::Tidy, file.target, nullptr, &file);
    }
    for (const CommitFile& file : plan.files) {
        if (file.had_old) add(plan, ActionOp::Unlink, ActionPhase::Tidy, file.keep, nullptr, &file);
    }
    const JournalClaim& claim = plan.files.journal;
    const SeenFile journal = claim.held ? disk.see(kJournalPath) : SeenFile{};
    if (journal.regular && journal.device == claim.device && journal.inode == claim.inode &&
        journal.size == claim.size) {
        plan.removes_journal = true;
        add(plan, ActionOp::Unlink, ActionPhase::Tidy, kJournalPath);
    }
    if (plan.record == nullptr) return;
    add(plan, ActionOp::Unlink, ActionPhase::Tidy, plan.record);
    add(plan, ActionOp::SyncDirectory, ActionPhase::Tidy, plan.record);
}

void plan_undo(const DiskView& disk, RecoveryPlan& plan) {
    reset_actions(plan);
    if (is_commit_record(plan.record)) {
        // From here on whoever finds the record puts the old files back rather than finishing.
        add(plan, ActionOp::Rename, ActionPhase::Prepare, kCommitRecord, kUndoRecord);
        plan.record = kUndoRecord;
    }
    for (const CommitFile& file : plan.files) {
        const FileState state = state_of(disk, file);
        if (state.temp.exists) {
            // Never renamed: the target is the old file. The kept name goes before the temporary,
            // so that a temporary still there always means the target was not replaced.
            add(plan, ActionOp::Unlink, ActionPhase::Put, file.keep, nullptr, &file);
            add(plan, ActionOp::Unlink, ActionPhase::Put, file.temp, nullptr, &file);
            set_view(plan, file, file.target);
        } else if (state.keep.exists && same_file(state.keep, state.target)) {
            add(plan, ActionOp::Unlink, ActionPhase::Put, file.keep, nullptr, &file);  // the old file stands
            set_view(plan, file, file.target);
        } else if (state.keep.exists) {
            add(plan, ActionOp::Rename, ActionPhase::Put, file.keep, file.target, &file);
            set_view(plan, file, file.keep);
        } else if (!file.had_old && is_new_file(state.target, file)) {
            // Anything else at the target was not made by this save, and is left alone.
            add(plan, ActionOp::Unlink, ActionPhase::Put, file.target, nullptr, &file);
            set_view(plan, file, nullptr);
            if (view_slot(plan, file) != nullptr) ++plan.removed_targets;
        } else {
            set_view(plan, file, file.target);
        }
    }
    // On disk before the record goes, so that it is never gone while the old files are not back.
    for (const CommitFile& file : plan.files) {
        add(plan, ActionOp::SyncDirectory, ActionPhase::Put, file.target, nullptr, &file);
    }
    if (plan.record != nullptr) add(plan, ActionOp::Unlink, ActionPhase::Put, plan.record);
}

void plan_recovery(const RecordSeen& seen, const DiskView& disk, bool sweep, RecoveryPlan& plan) {
    plan.kind = PlanKind::Nothing;
    plan.seen = seen;
    plan.record = seen.name;
    plan.files = CommitFiles{};
    plan.files.count = 0;
    plan.leftover_count = 0;
    reset_actions(plan);
    const char* const names[] = {kSetMapPath, kSetHeadPath};
    for (int i = 0; i < 2; ++i) {
        if (!disk.resolve(names[i], plan.targets[i])) plan.targets[i][0] = '\0';
    }
    switch (seen.state) {
    case RecordState::None:
        break;
    case RecordState::Unreadable:
        plan.kind = PlanKind::Unreadable;
        return;
    case RecordState::OtherUser:
        // Only a record this user's own save made is acted on: in a shared directory another
        // user could leave one that names the files of this user's set.
        plan.kind = PlanKind::OtherUser;
        return;
    case RecordState::Busy:
    case RecordState::Read:
        if (!parse_commit_record(seen.bytes, seen.length, plan.files)) {
            // Records are linked into place whole, so this one never led to a rename.
            plan.kind = seen.state == RecordState::Busy ? PlanKind::Busy : PlanKind::Junk;
            plan.files.count = 0;
            if (plan.kind == PlanKind::Junk) add(plan, ActionOp::Unlink, ActionPhase::Put, seen.name);
            break;
        }
        // A record that names other files than a save of this set would is not acted on: it
        // could rename or remove anything its maker chose.
        if (plan.targets[0][0] == '\0' || plan.targets[1][0] == '\0' ||
            !commit_record_names_this_set(plan.files, plan.targets[0], plan.targets[1])) {
            plan.kind = PlanKind::Refused;
            plan.files.count = 0;
            return;
        }
        if (is_commit_record(seen.name) && all_new_files_stand(plan.files, disk)) {
            plan.kind = PlanKind::Finish;
            plan_finish(disk, plan);
        } else {
            plan.kind = PlanKind::Undo;
            plan_undo(disk, plan);
        }
        if (seen.state == RecordState::Busy) {
            // Its maker carries it out: only where it will leave the files is of use, to a run
            // that only reads and has waited long enough.
            plan.kind = PlanKind::Busy;
            plan.count = 0;
            return;
        }
        break;
    }
    if (plan.kind == PlanKind::Busy) return;
    if (sweep) plan_leftovers(disk, plan);
}

}  // namespace vellori
