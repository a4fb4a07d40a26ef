// Fuzzes the start-up's recovery decisions: a directory's worth of files in (a record, as found
// or made of the input, and the names beside it with what they are), the plan out. No plan acts
// on a file outside the set: every name it renames or removes is the set's, its backups', its
// record's or the journal, or one of theirs with a temporary's suffix; a map file is removed only
// as the very file the record says its save made; and a record it may not act on gets no action.
//
// Input layout, byte by byte (missing bytes read as zero):
//   flags: bit 0 the record is maptemp.undo, bits 1-3 how it was found (RecordState, modulo),
//     bit 4 its bytes come raw from the input (else made of the fields below), bit 5 sweep,
//     bits 6-7 where maptemp.wl1 leads (itself, real/map, /abs/map, ../up/map);
//   a raw record: a length byte and that many bytes; a made one: the file count (1 or 2), then per
//     file a byte of role and had_old, three name bytes (see name_of) and the identity's two bytes;
//     a byte of pid, and a journal claim byte;
//   then, to the end, entries of the directory, four bytes each: a name byte, a kind byte (bit 0
//     exists, bit 1 regular), device and inode.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "files/paths.h"
#include "files/set_names.h"
#include "fuzz/mapset/fuzz_support.h"
#include "mapset/save/recovery_plan.h"

namespace {

using namespace vellori;

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t take() { return at_ < size_ ? data_[at_++] : 0; }
    bool more() const { return at_ < size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

constexpr const char* kMapTargets[] = {kSetMapPath, "real/map", "/abs/map", "../up/map"};

// The names a directory (and a record) may hold: the set's, their temporaries' and kept names,
// and others that only look like them or lie outside the set.
std::vector<std::string> vocabulary(const char* map_target) {
    std::vector<std::string> names;
    for (const char* base : {map_target, kSetHeadPath, kMapBackupPath, kHeadBackupPath, kCommitRecord}) {
        names.emplace_back(base);
        names.push_back(std::string(base) + ".vlsave-AAAAAA");
        names.push_back(std::string(base) + ".vlsave-AAAAAA.keep");
        names.push_back(std::string(base) + ".vlsave-Zz0912");
        names.push_back(std::string(base) + ".vlsave-Zz0912.keep");
        names.push_back(std::string(base) + ".vlsave-AB_123");
    }
    for (const char* other :
         {kSetMapPath, kUndoRecord, kJournalPath, "victim", "victim.vlsave-AAAAAA", "../outside", "/etc/passwd",
          "real/map", "real/map.vlsave-CCCCCC", "real/other", "maptemp.wl1.backup", "real/../maptemp.wl1"}) {
        names.emplace_back(other);
    }
    return names;
}

// The directory as the input gives it.
class FuzzDisk final : public DiskView {
public:
    struct Entry {
        std::string name;
        SeenFile seen;
    };
    std::vector<Entry> entries;
    const char* map_target = kSetMapPath;

    SeenFile see(const char* path) const override {
        for (const Entry& entry : entries) {
            if (entry.name == path) return entry.seen;
        }
        return {};
    }
    bool resolve(const char* path, char (&out)[PATH_MAX]) const override {
        return copy_path(out, std::strcmp(path, kSetMapPath) == 0 ? map_target : path);
    }
    void list(const char* directory, NameSink& take) const override {
        const std::string prefix = std::strcmp(directory, ".") == 0 ? "" : directory;
        for (const Entry& entry : entries) {
            const std::size_t cut = entry.name.rfind('/');
            const std::string dir = cut == std::string::npos ? "" : entry.name.substr(0, cut + 1);
            if (dir == prefix) take.take(entry.name.c_str() + dir.size());
        }
    }
};

// Where the set's files are, as the directory has them (not as the plan says).
struct SetNames {
    const char* map_target;
};

// Whether path is one of the set's own names, or one of theirs with a temporary's suffix.
bool of_the_set(const char* path, const SetNames& set) {
    const char* const bases[] = {set.map_target, kSetHeadPath, kMapBackupPath, kHeadBackupPath, kCommitRecord};
    for (const char* fixed : {kCommitRecord, kUndoRecord, kJournalPath}) {
        if (std::strcmp(path, fixed) == 0) return true;
    }
    for (const char* base : bases) {
        if (std::strcmp(path, base) == 0 || is_temp_name(path, base) || is_temp_name(path, base, ".keep")) return true;
    }
    return false;
}

bool is_target(const char* path, const SetNames& set) {
    for (const char* target : {set.map_target, kSetHeadPath, kMapBackupPath, kHeadBackupPath}) {
        if (std::strcmp(path, target) == 0) return true;
    }
    return false;
}

void check(const RecoveryPlan& plan, const FuzzDisk& disk) {
    const SetNames set{disk.map_target};
    const bool may_act = plan.kind == PlanKind::Nothing || plan.kind == PlanKind::Finish ||
                         plan.kind == PlanKind::Undo || plan.kind == PlanKind::Junk;
    fuzz::require(may_act || plan.count == 0);
    fuzz::require(plan.count <= plan.actions.size());
    for (const PlannedAction& action : plan) {
        fuzz::require(action.path != nullptr && of_the_set(action.path, set));
        if (action.to != nullptr) fuzz::require(of_the_set(action.to, set));
        if (plan.kind == PlanKind::Junk || plan.kind == PlanKind::Nothing) {
            // Only the record itself goes, and leftovers: never a target.
            fuzz::require(action.op == ActionOp::Unlink && !is_target(action.path, set));
        }
        if (action.op == ActionOp::Unlink && is_target(action.path, set)) {
            // A map file or a backup goes only as the very file its save made from nothing.
            const CommitFile* file = action.file;
            fuzz::require(plan.kind == PlanKind::Undo && file != nullptr && !file->had_old &&
                          action.path == file->target);
            const SeenFile seen = disk.see(action.path);
            fuzz::require(seen.regular && seen.device == file->device && seen.inode == file->inode);
        }
        if (action.op == ActionOp::Rename && is_target(action.to, set)) {
            const CommitFile* file = action.file;
            fuzz::require(file != nullptr && action.to == file->target &&
                          (action.path == file->temp || action.path == file->keep));
        }
        if (action.op == ActionOp::Keep) {
            fuzz::require(action.file != nullptr && action.path == action.file->target &&
                          action.to == action.file->keep);
        }
    }
    for (const char* view : plan.view) {
        if (view == nullptr || std::strcmp(view, kSetMapPath) == 0 || std::strcmp(view, kSetHeadPath) == 0) continue;
        bool named = false;
        for (const CommitFile& file : plan.files) {
            named = named || view == file.target || view == file.temp || view == file.keep;
        }
        fuzz::require(named);
    }
}

void put_name(char (&field)[PATH_MAX], const std::vector<std::string>& names, std::uint8_t pick) {
    copy_path(field, names[pick % names.size()].c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static auto plan = std::make_unique<fuzz::Guarded<RecoveryPlan>>();
    static auto files = std::make_unique<CommitFiles>();
    static std::array<char, kCommitRecordRoom> bytes;
    Input in(data, size);
    const std::uint8_t flags = in.take();
    FuzzDisk disk;
    disk.map_target = kMapTargets[flags >> 6];
    const std::vector<std::string> names = vocabulary(disk.map_target);

    RecordSeen seen;
    seen.name = (flags & 1) != 0 ? kUndoRecord : kCommitRecord;
    seen.state = static_cast<RecordState>(((flags >> 1) & 7) % 5);
    seen.bytes = bytes.data();
    if ((flags & 0x10) != 0) {
        const std::size_t length = in.take();
        for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(in.take());
        seen.length = length;
    } else {
        *files = CommitFiles{};
        files->count = 1 + in.take() % 2;
        for (CommitFile& file : *files) {
            const std::uint8_t kind = in.take();
            file.role = static_cast<CommitRole>(kind & 3);
            file.had_old = (kind & 4) != 0;
            put_name(file.target, names, in.take());
            put_name(file.temp, names, in.take());
            put_name(file.keep, names, in.take());
            file.device = in.take();
            file.inode = in.take();
        }
        files->pid = in.take();
        const std::uint8_t claim = in.take();
        files->journal = {(claim & 1) != 0, 1, static_cast<std::uint64_t>(claim >> 1), 0};
        seen.length = commit_record_bytes(*files, bytes.data());
    }
    seen.size = seen.length;
    while (in.more()) {
        FuzzDisk::Entry entry;
        entry.name = names[in.take() % names.size()];
        const std::uint8_t kind = in.take();
        entry.seen = {(kind & 1) != 0, (kind & 3) == 3, 0, in.take(), in.take(), 0};
        disk.entries.push_back(entry);
    }

    RecoveryPlan& made = plan->state;
    plan_recovery(seen, disk, (flags & 0x20) != 0, made);
    plan->check();
    check(made, disk);
    // What the commit plans when a finish fails part way, or once the files stand.
    if (made.kind == PlanKind::Finish || made.kind == PlanKind::Undo) {
        made.kind = PlanKind::Undo;
        plan_undo(disk, made);
        check(made, disk);
        if (all_new_files_stand(made.files, disk)) {
            made.kind = PlanKind::Finish;
            made.record = kCommitRecord;
            plan_finish(disk, made);
            check(made, disk);
        }
    }
    plan->check();
    return 0;
}
