// The map set being edited: loading it, its files on disk, the journal, and saving it.
#include "mapset/session.h"

#include "files/set_names.h"
#include "mapset/format/headfile.h"

namespace vellori {

SaveRecovery MapSetSession::recover_save(bool sweep) { return saver_.recover(sweep); }

bool MapSetSession::read_head(LoadMessages& said) { return vellori::read_head(store, said, kSetHeadPath); }

LevelLoad MapSetSession::load_level(std::int16_t level, LoadMessages& said) {
    return vellori::load_level(store, loader, said, kSetMapPath, level);
}

void MapSetSession::note_files() { on_disk_ = look_at_set(kSetHeadPath, kSetMapPath); }

bool MapSetSession::changed_on_disk() const { return !(look_at_set(kSetHeadPath, kSetMapPath) == on_disk_); }

JournalScan MapSetSession::scan_journal(bool apply) {
    return scan_journal_file(kJournalPath, on_disk_.identity, apply ? &store : nullptr, journal_buffer_);
}

SaveStatus MapSetSession::save_set(const SaveOptions& options) {
    const SaveStatus status = saver_.save(store, options);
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
