// The map set being edited: loading it, its files on disk, the journal, and saving it.
#include "mapset/session.h"

#include <ctime>

#include "files/set_names.h"
#include "mapset/format/headfile.h"

namespace vellori {

SaveRecovery MapSetSession::recover_save(bool may_save) {
    recovered_ = saver_.recover(may_save);
    map_path_ = recovered_.map_path;
    head_path_ = recovered_.head_path;
    return recovered_;
}

SaveRecovery MapSetSession::wait_for_save(bool may_save, int ms) {
    constexpr int kLookEveryMs = 20;
    const timespec pause{0, kLookEveryMs * 1000000L};
    for (int waited = 0; waited < ms && recovered_.found == Commit::Found::Busy; waited += kLookEveryMs) {
        ::nanosleep(&pause, nullptr);
        recover_save(may_save);
    }
    return recovered_;
}

bool MapSetSession::read_head(LoadMessages& said) {
    if (head_path_ == nullptr) {
        said.add(LoadNote::HeadNotOpened, -1, kSetHeadPath);
        return false;
    }
    return vellori::read_head(store, said, head_path_);
}

LevelLoad MapSetSession::load_level(std::int16_t level, LoadMessages& said) {
    if (map_path_ == nullptr) {
        said.add(LoadNote::MapNotOpened, level, kSetMapPath);
        return LevelLoad::MapNotOpened;
    }
    return vellori::load_level(store, loader, said, map_path_, level);
}

void MapSetSession::note_files() {
    // The files where this run read them; one that recovery would remove is looked at as missing.
    on_disk_ = look_at_set(head_path_ != nullptr ? head_path_ : "", map_path_ != nullptr ? map_path_ : "");
}

bool MapSetSession::changed_on_disk() const { return !(look_at_set(kSetHeadPath, kSetMapPath) == on_disk_); }

JournalScan MapSetSession::scan_journal(bool apply) {
    return scan_journal_file(kJournalPath, on_disk_.identity, apply ? &store : nullptr, journal_buffer_);
}

SaveStatus MapSetSession::save_set(const SaveOptions& options) {
    const SaveStatus status = saver_.save(store, options, journal.claim());
    const SetLook now = look_at_set(kSetHeadPath, kSetMapPath);
    if (status == SaveStatus::Saved) {
        journal.saved(now.identity);
    } else if (!(now.identity == on_disk_.identity)) {
        journal.rebase(now.identity);  // the files are neither the old ones nor the new ones
    }
    on_disk_ = now;  // what this run wrote is not another program's change
    return status;
}

SetFiles::Saved MapSetSession::save(bool overwrite) {
    if (!overwrite && changed_on_disk()) return Saved::FilesChanged;
    return save_set() == SaveStatus::Saved ? Saved::Yes : Saved::No;
}

const char* MapSetSession::take_notice() {
    if (journal.failures() == failures_told_) return nullptr;
    failures_told_ = journal.failures();
    return "Journal failed - save soon";
}

}  // namespace vellori
