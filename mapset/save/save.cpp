// Saving the map set: backups, then the MAP file and the HEAD file written anew from the store.
#include "mapset/save/save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "mapset/format/bytes.h"
#include "mapset/format/headfile.h"
#include "mapset/format/wordcode.h"
#include "mapset/save/backup.h"
#include "mapset/save/commit.h"
#include "mapset/save/filewriter.h"

namespace vellori {

namespace {

constexpr std::array<std::uint16_t, 3> kThirdPlane = {kRunTag, kLevelCells, 0x0000};
constexpr char kLevelEnd[] = "!ID!";

// Where a save lays out the MAP file: its bytes and the words of one level's two planes.
struct MapLayout {
    std::uint8_t* bytes;  // room for kMaxMapFileBytes
    std::uint16_t* map_words;
    std::uint16_t* obj_words;
};

// Words go to the file little-endian: on a little-endian machine that is their own layout.
std::uint8_t* put_words(std::uint8_t* p, const std::uint16_t* words, int count) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, words, 2 * static_cast<std::size_t>(count));
        return p + 2 * count;
    }
    for (int i = 0; i < count; ++i) p = put16(p, words[i]);
    return p;
}

// Encodes the level, sets the position fields of its header for a level that starts at offset
// start, and lays out its bytes; returns their number.
int level_bytes(LevelStore& store, int level, std::uint32_t start, const MapLayout& layout, std::uint8_t* out) {
    const int m = encode_plane(layout.map_words, store, level, Plane::Map);
    const int o = encode_plane(layout.obj_words, store, level, Plane::Obj);
    LevelHeader& header = store.level_headers[level];
    header.map_start = start + kHeaderBytes;
    header.map_len = static_cast<std::uint16_t>(2 * m);
    header.obj_start = header.map_start + header.map_len;
    header.obj_len = static_cast<std::uint16_t>(2 * o);
    header.obj_end = header.obj_start + header.obj_len;

    const HeaderBytes head = header_to_bytes(header);
    std::uint8_t* p = std::copy(head.begin(), head.end(), out);
    p = put16(p, kPlaneMark);
    p = put_words(p, layout.map_words, m);
    p = put_words(p, layout.obj_words, o);
    p = put_words(p, kThirdPlane.data(), static_cast<int>(kThirdPlane.size()));
    p = std::copy(kLevelEnd, kLevelEnd + 4, p);
    return static_cast<int>(p - out);
}

// Writes the whole MAP file and fills the entry table with the offset of every level. The file
// is laid out whole and written at once: one system call, not one a level.
template <class Writer>
bool write_map(Writer& file, LevelStore& store, const MapLayout& layout, HeadEntries& entries) {
    std::copy(kMapSignature, kMapSignature + kMapSignatureBytes, layout.bytes);
    std::uint32_t offset = kMapSignatureBytes;
    for (int level = 0; level < kLevels; ++level) {
        entries[level] = offset;
        offset += static_cast<std::uint32_t>(level_bytes(store, level, offset, layout, layout.bytes + offset));
    }
    return file.write(layout.bytes, offset);
}

template <class Writer>
bool write_head(Writer& file, const HeadEntries& entries) {
    const HeadFileBytes bytes = head_file_bytes(entries);
    return file.write(bytes.data(), bytes.size());
}

// Writes a file in place, from its first byte, for a save that cannot replace it.
class InPlaceWriter {
public:
    InPlaceWriter(SaveDisk& disk, int fd) : disk_(disk), fd_(fd) {}
    bool write(const void* bytes, std::size_t count) {
        if (!disk_.pwrite_all(fd_, bytes, count, at_)) return false;
        at_ += static_cast<off_t>(count);
        return true;
    }
    // Cuts the file to what was written and flushes it; true when it then has that size.
    bool finish() {
        struct stat info {};
        return disk_.truncate(fd_, at_) && disk_.flush(fd_) && ::fstat(fd_, &info) == 0 && info.st_size == at_;
    }

private:
    SaveDisk& disk_;
    int fd_;
    off_t at_ = 0;
};

// A map file the user may not write is not to be replaced, though the directory may allow it.
// Root may write anything, so for root a file with no write bit at all counts as read-only.
bool read_only(const char* path) {
    char target[PATH_MAX];
    struct stat info {};
    if (!resolve_links(path, target) || ::stat(target, &info) != 0) return false;
    if (::faccessat(AT_FDCWD, target, W_OK, AT_EACCESS) != 0) return errno == EACCES || errno == EROFS;
    return ::geteuid() == 0 && (info.st_mode & 0222) == 0;
}

// Whether the HEAD file still carries the mark of a save in place that stopped part way: the
// pair on disk is torn, and the backups hold the set before it.
bool torn_by_save_in_place(SaveDisk& disk) {
    const int fd = disk.open_read(kSetHeadPath);
    if (fd < 0) return false;
    std::uint8_t tag[2] = {};
    const bool marked = disk.read(fd, tag, sizeof tag) == 2 && get16(tag) == kHeadRewriteMark;
    ::close(fd);
    return marked;
}

// One save's disk, report and buffers, for the steps below.
struct SaveRun {
    SaveDisk& disk;
    SaveReport& report;
    const MapLayout& layout;
    CommitBuffers& commit;
    const JournalClaim& journal;
};

// Rewrites both files where they are: after the backups, and only when both open for writing.
SaveStatus save_in_place(LevelStore& store, SaveRun& run) {
    SaveDisk& disk = run.disk;
    char map_target[PATH_MAX];
    char head_target[PATH_MAX];
    if (!resolve_links(kSetMapPath, map_target) || !resolve_links(kSetHeadPath, head_target)) {
        return SaveStatus::MapFailed;
    }
    const int map_fd = disk.open_write(map_target);
    if (map_fd < 0) return SaveStatus::MapFailed;
    const int head_fd = disk.open_write(head_target);
    if (head_fd < 0) {
        disk.close(map_fd);
        return SaveStatus::HeadFailed;
    }
    run.report.in_place = true;
    HeadEntries entries;
    entries.fill(kEmptySlot);
    InPlaceWriter map_file(disk, map_fd);
    InPlaceWriter head_file(disk, head_fd);
    // The HEAD file is marked before the MAP file changes, and written whole after it: cut off
    // between, the set is refused at the next load instead of mixing new levels with old offsets.
    std::uint8_t mark[2];
    put16(mark, kHeadRewriteMark);
    bool written = disk.pwrite_all(head_fd, mark, sizeof mark, 0) && disk.flush(head_fd);
    written = written && write_map(map_file, store, run.layout, entries) && map_file.finish();
    written = written && write_head(head_file, entries) && head_file.finish();
    const bool map_closed = disk.close(map_fd);
    const bool head_closed = disk.close(head_fd);
    return written && map_closed && head_closed ? SaveStatus::Saved : SaveStatus::InPlaceFailed;
}

// The new pair beside the old, then put in place together.
SaveStatus save_by_replacing(LevelStore& store, SaveRun& run) {
    SaveDisk& disk = run.disk;
    HeadEntries entries;
    entries.fill(kEmptySlot);
    FileReplacer map_file(disk, SavedFile::Map);
    CreateResult created = map_file.create(kSetMapPath, AtLink::Follow);
    if (created == CreateResult::InPlace) return save_in_place(store, run);
    if (created == CreateResult::Failed || !write_map(map_file, store, run.layout, entries) || !map_file.finish()) {
        return SaveStatus::MapFailed;
    }
    FileReplacer head_file(disk, SavedFile::Head);
    created = head_file.create(kSetHeadPath, AtLink::Follow);
    if (created == CreateResult::InPlace) {
        map_file.discard();
        return save_in_place(store, run);
    }
    if (created == CreateResult::Failed || !write_head(head_file, entries) || !head_file.finish()) {
        return SaveStatus::HeadFailed;
    }

    CommitFiles& files = run.commit.files;
    files.count = 2;
    files.journal = run.journal;
    const FileReplacer* replacers[] = {&map_file, &head_file};
    const CommitRole roles[] = {CommitRole::Map, CommitRole::Head};
    for (std::size_t i = 0; i < files.size(); ++i) {
        CommitFile& file = files[i];
        file.role = roles[i];
        copy_path(file.target, replacers[i]->target());
        copy_path(file.temp, replacers[i]->temp());
        struct stat made {};
        if (std::snprintf(file.keep, sizeof file.keep, "%s.keep", replacers[i]->temp()) >= PATH_MAX ||
            ::lstat(file.temp, &made) != 0) {
            return i == 0 ? SaveStatus::MapFailed : SaveStatus::HeadFailed;
        }
        file.had_old = replacers[i]->target_exists();
        file.device = made.st_dev;
        file.inode = made.st_ino;
    }
    // From here the commit owns the temporaries.
    map_file.committed();
    head_file.committed();
    Commit commit(disk, run.commit);
    SaveStatus status = SaveStatus::Saved;
    if (!commit.begin()) {
        status = SaveStatus::MapFailed;
    } else if (!commit.put_in_place()) {
        // The MAP file is renamed first: its temporary still there says which rename failed.
        status = ::access(files[0].temp, F_OK) == 0 ? SaveStatus::MapFailed : SaveStatus::HeadRename;
    } else {
        run.report.dir_not_synced = !commit.finish();
        return SaveStatus::Saved;
    }
    return commit.abandon() ? status : SaveStatus::Unfinished;
}

void set_message(SaveReport& report, const char* format, const char* name = "") {
    std::snprintf(report.message.data(), report.message.size(), format, name);
}

void describe(SaveReport& report, bool backups_made) {
    switch (report.status) {
    case SaveStatus::Saved:
        if (report.backup_failed) {
            set_message(report, "Backup failed - saved without backup");
        } else if (report.dir_not_synced) {
            set_message(report, "Saved - but the directory could not be flushed to disk");
        } else if (report.originals_kept) {
            set_message(report, "Saved - the damaged files are kept as *.damaged");
        }
        break;
    case SaveStatus::Unfinished:
        set_message(report, "Save failed - the next start puts the old files back");
        break;
    case SaveStatus::DamagedNotKept:
        set_message(report, "Damaged files not kept - map set not saved");
        break;
    case SaveStatus::InPlaceFailed:
        set_message(report, backups_made ? "Save failed part way - the set before it is in *.old"
                                         : "Save failed part way - the map files may be damaged");
        break;
    default:
        break;
    }
}

// What recovery found that leaves the pair on disk not to be trusted as a pair nor saved over:
// another save at work, a record that could not be dealt with, or one of another set.
bool pair_in_doubt(Commit::Found found) {
    return found == Commit::Found::Busy || found == Commit::Found::Failed || found == Commit::Found::Foreign;
}

SaveStatus save_set(LevelStore& store, SaveRun& run) {
    SaveReport& report = run.report;
    for (const char* path : {kSetMapPath, kSetHeadPath}) {
        if (read_only(path)) {
            set_message(report, "%s is read-only - map set not saved", path);
            return SaveStatus::ReadOnly;
        }
    }
    // An earlier save of this set that was cut off is finished or undone before this one. Its
    // leftovers were swept at the start of the run.
    const Commit::Found found = Commit::recover(run.disk, run.commit, false);
    if (pair_in_doubt(found)) {
        set_message(report, "%s",
                    found == Commit::Found::Busy ? "Another program is saving - map set not saved"
                                                 : "Save failed - maptemp.commit is in the way");
        return SaveStatus::MapFailed;
    }
    if (store.damage.any() && !store.damage.originals_kept) {
        if (!keep_damaged_pair(run.disk, run.commit.copies, kSetMapPath, kSetHeadPath)) {
            return SaveStatus::DamagedNotKept;
        }
        store.damage.originals_kept = report.originals_kept = true;
    }
    // A backup that fails leaves the earlier backups whole and the save goes on. After a save
    // in place that failed part way (this run's, tried again) the files are torn: the backups
    // made before it are the set before it, and are kept rather than replaced by the torn files.
    if (!torn_by_save_in_place(run.disk)) {
        report.backup_failed =
            !write_backup_pair(run.disk, run.commit, {kSetMapPath, kSetHeadPath}, {kMapBackupPath, kHeadBackupPath});
    }
    return save_by_replacing(store, run);
}

}  // namespace

SaveStatus MapSaver::save(LevelStore& store, const SaveOptions& options, const JournalClaim& journal) {
    report_ = SaveReport{};
    SaveDisk disk(options);
    const MapLayout layout{map_bytes_.data(), map_words_.data(), obj_words_.data()};
    SaveRun run{disk, report_, layout, commit_, journal};
    report_.status = save_set(store, run);
    report_.calls = disk.calls();
    describe(report_, !report_.backup_failed);
    return report_.status;
}

SaveRecovery MapSaver::recover(bool may_save, const SaveOptions& options) {
    SaveDisk disk(options);
    const Commit::Found found = Commit::recover(disk, commit_, may_save, may_save);
    const RecoveryPlan& plan = commit_.plan;
    SaveRecovery recovered;
    recovered.found = found;
    recovered.pair_whole = !pair_in_doubt(found);
    // Said only when it was done: a journal that could not be removed is still there.
    recovered.journal_in_save = plan.removes_journal && (!may_save || !path_exists(kJournalPath));
    if (!may_save) {
        recovered.map_path = plan.view[0];
        recovered.head_path = plan.view[1];
    }
    describe_recovery(found, plan, may_save, recovery_message_.data(), recovery_message_.size());
    if (recovery_message_[0] != '\0') recovered.message = recovery_message_.data();
    return recovered;
}

SaveStatus save_maps(LevelStore& store, const SaveOptions& options) {
    return std::make_unique<MapSaver>()->save(store, options);
}

namespace {

// The message outlives the saver that made it: kept until the next recovery of these.
const char* recover_once(bool& ok, bool may_save, const SaveOptions& options) {
    static std::array<char, kRecoveryMessageBytes> kept;
    const auto saver = std::make_unique<MapSaver>();
    const SaveRecovery recovered = saver->recover(may_save, options);
    ok = recovered.pair_whole;
    if (recovered.message == nullptr) return nullptr;
    std::snprintf(kept.data(), kept.size(), "%s", recovered.message);
    return kept.data();
}

}  // namespace

const char* recover_save(bool& ok, bool may_save) { return recover_once(ok, may_save, SaveOptions{}); }

const char* recover_save(bool& ok, const SaveOptions& options) { return recover_once(ok, true, options); }

}  // namespace vellori
