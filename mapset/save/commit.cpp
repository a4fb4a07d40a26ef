// Putting new files in place together, and carrying out the plans of recovery.
#include "mapset/save/commit.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files/file_kind.h"
#include "mapset/save/backup.h"

namespace vellori {

namespace {

// Carries a save through a record on disk, and later acts on a record that another run left. A
// saving caller goes from begin() to put_in_place() to finish(), or to abandon() after a failure.
// Each stage plans again from what the disk shows, into the plan in the shared buffers, and run()
// carries out one phase of it. record_ follows the record's current name, and lock_fd_ holds its
// lock until the Commit is destroyed. recover() looks for a record, plans, and drives the same
// phases; describe_recovery() then words its result from the plan left in the buffers.
constexpr int kMostLookAttempts = 8;
// Rounds of removing leftovers in one recovery, kMostLeftovers each.
constexpr int kMostSweeps = 64;

bool same_name(const char* a, const char* b) { return a != nullptr && b != nullptr && std::strcmp(a, b) == 0; }

// Keeps the old file under the keep name: a hard link costs nothing; a copy stands in where
// the file system has no links.
bool make_keep(SaveDisk& disk, CopyBuffers& copies, const char* target, const char* keep) {
    if (disk.link(target, keep)) return true;
    // A keep name that is already there ends the attempt: the fallback finishes with a rename,
    // which would replace whatever stands under that name.
    if (errno == EEXIST) return false;
    char temp[PATH_MAX];
    if (copy_to_temp(disk, copies, target, keep, temp) != CopyResult::Done) return false;
    // The copy takes the keep name only when complete, so a copy cut off halfway is never taken
    // for the old file.
    if (disk.rename(temp, keep)) return true;
    disk.unlink(temp);
    return false;
}

// The saved file a rename of the pair puts in place, for the test seam.
bool seam_fails_rename(const SaveDisk& disk, const PlannedAction& action) {
    // Compares pointers, not text: only an action whose path is the file's own temp array moves a
    // new file into place. Renames of kept files or of the record are never failed here.
    if (disk.options.fail_step != WriteStep::Rename || action.file == nullptr || action.path != action.file->temp) {
        return false;
    }
    const CommitRole role = action.file->role;
    return (role == CommitRole::Map && disk.options.fail_file == SavedFile::Map) ||
           (role == CommitRole::Head && disk.options.fail_file == SavedFile::Head);
}

// The locked file is still the one the name gives: its maker may have removed or renamed it
// between our open and our lock.
bool still_named(int fd, const char* name) {
    // lstat does not follow a link put in the record's place, so such a link shows its own inode.
    // The device is compared too, since inode numbers are unique only within one file system.
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::lstat(name, &named) == 0 && held.st_ino == named.st_ino &&
           held.st_dev == named.st_dev;
}

// Opens and reads the record there is, maptemp.undo first. With lock (a run that will act on
// it) its lock is taken and held in fd; without, the lock is only tried, to tell a record
// that a save at work holds, and let go at once.
RecordSeen look_for_record(CommitBuffers& buffers, bool lock, int& fd) {
    fd = -1;
    for (int attempt = 0; attempt < kMostLookAttempts; ++attempt) {
        bool again = false;
        for (const char* name : {kUndoRecord, kCommitRecord}) {
            RecordSeen seen;
            seen.name = name;
            // O_NONBLOCK keeps the open from waiting for a writer when the name is a FIFO;
            // O_NOFOLLOW makes a symbolic link an error, reported as Unreadable.
            const int opened = ::open(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (opened < 0) {
                // Only a missing file lets the search go on to the next name. Other errors must
                // not pass for "no record".
                if (errno == ENOENT) continue;
                seen.state = RecordState::Unreadable;
                return seen;
            }
            struct stat info {};
            const bool regular = ::fstat(opened, &info) == 0 && is_regular(info.st_mode);
            seen.owner = info.st_uid;
            seen.size = static_cast<std::uint64_t>(info.st_size);
            if (!regular || info.st_uid != ::geteuid()) {
                ::close(opened);
                seen.state = regular ? RecordState::OtherUser : RecordState::Unreadable;
                return seen;
            }
            // Read before the lock is tried, so the bytes are at hand even for a Busy record. At
            // most kCommitRecordRoom bytes are taken.
            const ssize_t length = ::pread(opened, buffers.record.data(), buffers.record.size(), 0);
            // LOCK_NB never waits. Runs that only look take a shared lock, so they do not find
            // each other busy, yet a saver's exclusive lock still turns them away.
            const bool locked = ::flock(opened, (lock ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0;
            const bool busy = !locked && errno == EWOULDBLOCK;
            if (length < 0 || (!locked && !busy)) {
                ::close(opened);
                seen.state = RecordState::Unreadable;
                return seen;
            }
            // The locked file may no longer be the record, so its bytes are dropped and both names
            // are tried again from the first.
            if (locked && !still_named(opened, name)) {
                ::close(opened);
                again = true;
                break;
            }
            seen.state = busy ? RecordState::Busy : RecordState::Read;
            // Points into the caller's buffer: valid only until the buffer is written again, as
            // begin() does.
            seen.bytes = buffers.record.data();
            seen.length = static_cast<std::size_t>(length);
            if (busy || !lock) {
                ::close(opened);
            } else {
                fd = opened;
            }
            return seen;
        }
        // Neither name exists: the default RecordSeen stands for no record.
        if (!again) return {};
    }
    // The file under the name changed in every attempt. That is reported as unreadable rather than
    // absent, because something was there each time.
    RecordSeen changing;
    changing.state = RecordState::Unreadable;
    changing.name = kCommitRecord;
    return changing;
}

// Refused and Unreadable leave the switch and share Failed with any value not listed, so a new
// kind counts as a failure until it is given a case.
Commit::Found found_of(PlanKind kind) {
    switch (kind) {
    case PlanKind::Nothing:
        return Commit::Found::None;
    case PlanKind::Finish:
        return Commit::Found::Finished;
    case PlanKind::Undo:
        return Commit::Found::Undone;
    case PlanKind::Junk:
        return Commit::Found::Junk;
    case PlanKind::Busy:
        return Commit::Found::Busy;
    case PlanKind::OtherUser:
        return Commit::Found::Foreign;
    case PlanKind::Refused:
    case PlanKind::Unreadable:
        break;
    }
    return Commit::Found::Failed;
}

}  // namespace

// ---- LiveDisk -----------------------------------------------------------------------------

SeenFile LiveDisk::see(const char* path) const {
    struct stat info {};
    // Any lstat failure, not only a missing file, gives the default SeenFile.
    if (::lstat(path, &info) != 0) return {};
    return {true,
            is_regular(info.st_mode),
            static_cast<std::uint32_t>(info.st_uid),
            static_cast<std::uint64_t>(info.st_dev),
            static_cast<std::uint64_t>(info.st_ino),
            static_cast<std::uint64_t>(info.st_size)};
}

bool LiveDisk::resolve(const char* path, char (&out)[PATH_MAX]) const { return resolve_links(path, out); }

void LiveDisk::list(const char* directory, NameSink& take) const {
    DIR* dir = ::opendir(directory);
    // A directory that cannot be opened looks the same to the caller as one without entries.
    if (dir == nullptr) return;
    while (const dirent* entry = ::readdir(dir)) take.take(entry->d_name);
    ::closedir(dir);
}

// ---- Commit -------------------------------------------------------------------------------

Commit::~Commit() {
    // Closing the descriptor also gives up the flock, so the lock lasts as long as the Commit on
    // every way out.
    if (lock_fd_ >= 0) ::close(lock_fd_);
}

// Carries out the plan's actions of one phase, in plan order. In Prepare and Put the first failure
// stops the run with false, except a directory flush in Put. In Tidy the run goes on past
// failures, and only a failed flush makes the result false.
bool Commit::run(ActionPhase phase) {
    const RecoveryPlan& plan = buffers_.plan;
    bool done = true;
    // A kept file that could not be removed leaves the record, so the next start removes it.
    bool record_stays = false;
    for (const PlannedAction& action : plan) {
        if (action.phase != phase) continue;
        // Both names are needed: plan.record is the name when the plan was made, record_ the name
        // now. They part once the record is renamed, or when its removal sets record_ to null.
        const bool of_record = same_name(action.path, plan.record) || same_name(action.path, record_);
        bool ok = true;
        switch (action.op) {
        case ActionOp::Keep:
            ok = make_keep(disk_, buffers_.copies, action.path, action.to);
            break;
        case ActionOp::Rename:
            ok = !seam_fails_rename(disk_, action) && disk_.rename(action.path, action.to);
            // Later plans start from record_, so it must follow the rename at once. Only the
            // pointer is kept, so the name must outlive this plan.
            if (ok && of_record) record_ = action.to;
            break;
        case ActionOp::Unlink:
            // Works only if the plan lists the record after the files it covers. If removing a
            // kept file fails, the record's own removal and the flush tied to it are skipped, yet
            // run() still returns true.
            if (of_record && record_stays) continue;
            ok = disk_.unlink(action.path);
            if (ok && of_record) record_ = nullptr;
            if (!ok && phase == ActionPhase::Tidy) record_stays = true;
            break;
        case ActionOp::SyncDirectory:
            if (of_record && record_stays) continue;
            ok = disk_.sync_directory_of(action.path);
            // Flushing the directories after an undo is done as well as it can be; after a
            // finish it is said.
            if (!ok && phase == ActionPhase::Put) ok = true;
            if (!ok && phase == ActionPhase::Tidy) done = false;
            break;
        }
        if (!ok && phase != ActionPhase::Tidy) return false;
    }
    return done;
}

// Replaces the plan in the buffers with an undo made from the disk as it is now, so it fits
// whether none, one or both files were renamed. Failed tidying does not count against the undo,
// since the old files are back by then.
bool Commit::run_undo() {
    const LiveDisk live;
    RecoveryPlan& plan = buffers_.plan;
    plan.record = record_;
    plan_undo(live, plan);
    if (!run(ActionPhase::Prepare) || !run(ActionPhase::Put)) return false;
    run(ActionPhase::Tidy);
    return true;
}

bool Commit::begin() {
    CommitFiles& files = buffers_.files;
    files.pid = static_cast<std::int64_t>(::getpid());
    char* const bytes = buffers_.record.data();
    const std::size_t length = commit_record_bytes(files, bytes);
    RecoveryPlan& plan = buffers_.plan;
    // Filled in before the first return, because a caller told false goes on to abandon(), which
    // plans from plan.files and record_.
    plan.files = files;
    plan.record = nullptr;
    if (length == 0) return false;
    char temp[PATH_MAX];
    std::snprintf(temp, sizeof temp, "%s%s", kCommitRecord, kTempSuffix);
    lock_fd_ = disk_.create_temp(temp);
    if (lock_fd_ < 0) return false;
    // Held until the record is gone, so that another process finds it busy, not abandoned.
    ::flock(lock_fd_, LOCK_EX | LOCK_NB);
    // Flushed before the link, so that a crash cannot leave the record's name on bytes that never
    // reached the disk.
    bool written = disk_.write_all(lock_fd_, bytes, length) && disk_.flush(lock_fd_);
    // Linked into place only when whole: a record under its own name is always complete.
    written = written && disk_.link(temp, kCommitRecord);
    // Set as soon as the name exists, so that a failure from here on makes abandon() deal with the
    // record too.
    if (written) record_ = kCommitRecord;
    // Drops only the temporary name. The lock belongs to the open file, not to a name, so it goes
    // on guarding the linked record.
    disk_.unlink(temp);
    // The record's name must be on disk before any old file is touched; otherwise a crash could
    // leave replaced files with nothing to explain them.
    if (!written || !disk_.sync_directory_of(kCommitRecord)) return false;
    const LiveDisk live;
    plan.record = record_;
    plan_finish(live, plan);
    return run(ActionPhase::Prepare);
}

// Needs begin() first, which fills plan.files. All new files are checked before the first rename,
// so one that is missing is found while nothing has been replaced.
bool Commit::put_in_place() {
    const LiveDisk live;
    RecoveryPlan& plan = buffers_.plan;
    // A new file that is gone (someone removed it) cannot be put in place: the save fails.
    for (const CommitFile& file : plan.files) {
        if (!live.see(file.temp).regular) return false;
    }
    plan.record = record_;
    plan_finish(live, plan);
    return run(ActionPhase::Put);  // begin() kept the old files
}

// Plans once more with the new files in place and runs only the tidying. A kept file that cannot
// be removed does not show in the result; it shows in the record staying on disk.
bool Commit::finish() {
    const LiveDisk live;
    RecoveryPlan& plan = buffers_.plan;
    plan.record = record_;
    plan_finish(live, plan);
    return run(ActionPhase::Tidy);
}

// Fits a failure in begin() as well as in put_in_place(): record_ is null if the record was never
// linked, and otherwise gives its present name.
bool Commit::abandon() { return run_undo(); }

Commit::Found Commit::recover(SaveDisk& disk, CommitBuffers& buffers, bool sweep, bool carry_out) {
    int fd = -1;
    const RecordSeen seen = look_for_record(buffers, carry_out, fd);
    const LiveDisk live;
    RecoveryPlan& plan = buffers.plan;
    plan_recovery(seen, live, sweep, plan);
    Found found = found_of(plan.kind);
    // Takes over the lock's descriptor before the first return, so each way out below closes it.
    // Without carry_out, fd is -1 and there is nothing to close.
    Commit commit(disk, buffers);
    commit.lock_fd_ = fd;
    commit.record_ = plan.record;
    if (!carry_out) return found;
    bool fell_back = false;
    switch (plan.kind) {
    case PlanKind::Finish:
        // If finishing fails partway, the save is undone instead, and the result changes from
        // Finished to Undone. Only when the undo fails too is the result Failed.
        if (commit.run(ActionPhase::Prepare) && commit.run(ActionPhase::Put)) break;
        if (!commit.run_undo()) return Found::Failed;
        found = Found::Undone;
        fell_back = true;  // the undo's plan sweeps nothing: looked for below
        break;
    case PlanKind::Undo:
    case PlanKind::Junk:
        if (!commit.run(ActionPhase::Prepare) || !commit.run(ActionPhase::Put)) return Found::Failed;
        break;
    case PlanKind::Nothing:
        break;
    // Busy, another user's, refused and unreadable records: nothing on disk is touched, leftovers
    // included.
    default:
        return found;
    }
    commit.run(ActionPhase::Tidy);
    // A plan removes so many leftovers at most: the rest are looked for again.
    bool look_again = sweep && (fell_back || plan.leftover_count == kMostLeftovers);
    // The limit matters when leftovers cannot be removed: they would fill the plan again each
    // round, and the loop would never end.
    for (int round = 0; look_again && round < kMostSweeps; ++round) {
        // Empties the plan, so that run() carries out only the newly found leftovers and not the
        // earlier actions again.
        plan.count = 0;
        plan.leftover_count = 0;
        plan_leftovers(live, plan);
        commit.run(ActionPhase::Tidy);
        look_again = plan.leftover_count == kMostLeftovers;
    }
    return found;
}

}  // namespace vellori

namespace vellori {

namespace {

// The map files an undo removes, as "maptemp.wl1 and maphead.wl1" (the save made them from none).
void removed_targets(const RecoveryPlan& plan, char* text, std::size_t size) {
    text[0] = '\0';
    const char* separator = "";
    for (const PlannedAction& action : plan) {
        // The pointer comparison picks removals of the targets themselves and passes over
        // temporary and kept names.
        if (action.op != ActionOp::Unlink || action.file == nullptr || action.path != action.file->target) continue;
        // The text always ends within size, so size - at is at least 1 and the subtraction cannot
        // wrap.
        const std::size_t at = std::strlen(text);
        std::snprintf(text + at, size - at, "%s%s", separator, action.path);
        separator = " and ";
    }
}

}  // namespace

// text must have room for at least one byte. The plan has to be the one recover() left, since the
// wording depends on its files, the record seen and the journal flag.
void describe_recovery(Commit::Found found, const RecoveryPlan& plan, bool carried_out, char* text, std::size_t size) {
    const bool pair = plan.files.count > 0 && plan.files.holds_pair();
    const char* record = plan.seen.name != nullptr ? plan.seen.name : kCommitRecord;
    text[0] = '\0';
    switch (found) {
    case Commit::Found::None:
        return;
    case Commit::Found::Finished:
        // A record without the pair holds only backups, which a save puts in place first, so the
        // map files were still untouched when it was cut off.
        if (!pair) {
            std::snprintf(text, size,
                          carried_out
                              ? "An interrupted save had not written the map files yet: they are as they were, and "
                                "its backups of them were put in place (%s, %s)\n"
                              : "An interrupted save had not written the map files yet: the next run that may save "
                                "puts its backups of them in place (%s, %s)\n",
                          kMapBackupPath, kHeadBackupPath);
        } else if (carried_out) {
            std::snprintf(text, size, "An interrupted save was finished: the map set is as it was saved\n%s",
                          plan.removes_journal
                              ? "Its unsaved changes in .vellori.journal are all in that save: the journal "
                                "is removed\n"
                              : "");
        } else {
            std::snprintf(
                text, size,
                "An interrupted save is unfinished (%s): the next run that may save finishes it; shown here as "
                "that run will find it\n",
                record);
        }
        return;
    case Commit::Found::Undone: {
        if (!pair) {
            // The carried_out text has no %s; the extra argument is evaluated and ignored, as C
            // allows.
            std::snprintf(text, size,
                          carried_out
                              ? "An interrupted save had not written the map files yet: they are as they were, and "
                                "so are the backups\n"
                              : "An interrupted save had not written the map files yet (%s): the next run that may "
                                "save puts the earlier backups back\n",
                          record);
            return;
        }
        if (carried_out) {
            std::snprintf(text, size, "An interrupted save was undone: the map set is as it was before that save\n");
            return;
        }
        // Two targets of at most PATH_MAX - 1 bytes, " and " and the ending zero come to 2 *
        // PATH_MAX + 4 bytes, so both fit.
        char removed[2 * PATH_MAX + 8];
        removed_targets(plan, removed, sizeof removed);
        std::snprintf(
            text, size,
            "An interrupted save is to be undone (%s): the next run that may save undoes it%s%s%s; shown here "
            "as that run will find it\n",
            record, removed[0] != '\0' ? ": it removes " : "", removed,
            removed[0] != '\0' ? ", which that save made" : "");
        return;
    }
    case Commit::Found::Junk: {
        const auto bytes = static_cast<unsigned long long>(plan.seen.size);
        if (bytes == 0) {
            std::snprintf(text, size,
                          carried_out
                              ? "%s was empty: it was no save record, and was removed (the map files were not "
                                "touched)\n"
                              : "%s is empty: it is no save record, and the next run that may save removes it\n",
                          record);
        } else {
            std::snprintf(text, size,
                          carried_out
                              ? "%s (%llu bytes) was no save record: it was removed, and the map files were not "
                                "touched\n"
                              : "%s (%llu bytes) is no save record: the next run that may save removes it\n",
                          record, bytes);
        }
        return;
    }
    case Commit::Found::Busy:
        // The pid is 0 for records of the first form, which do not carry one; then the message
        // leaves it out.
        if (plan.files.count > 0 && plan.files.pid > 0) {
            std::snprintf(text, size, "Another program (pid %lld) is saving this map set (%s)\n",
                          static_cast<long long>(plan.files.pid), kCommitRecord);
        } else {
            std::snprintf(text, size, "Another program is saving this map set (%s)\n", kCommitRecord);
        }
        return;
    case Commit::Found::Failed:
        std::snprintf(text, size, "An interrupted save could be neither finished nor undone (%s)\n", kCommitRecord);
        return;
    case Commit::Found::Foreign:
        std::snprintf(text, size, "A save record of another user is in the way (%s or %s)\n", kCommitRecord,
                      kUndoRecord);
        return;
    }
}

}  // namespace vellori
