// The map set being edited, as one object: the level store, the identity of its files on disk,
// the recovery journal, and the save with its buffers and its last report. One instance for the
// run, owned by the driver and lent out by reference.
#pragma once

#include <cstdint>

#include "files/set_names.h"
#include "mapset/format/load_messages.h"
#include "mapset/format/mapfile.h"
#include "mapset/journal/journal.h"
#include "mapset/levelstore.h"
#include "mapset/save/save.h"
#include "mapset/save/set_identity.h"

namespace vellori {

// The set's files as the editor uses them: the save key's save, and what the disk around it
// holds. The session is the program's; the editor's tests give their own.
class SetFiles {
public:
    enum class Saved : std::uint8_t {
        Yes,           // both files were written whole
        No,            // not saved: save_message says why, when it can
        FilesChanged,  // nothing done: another program wrote the files since they were loaded
                       // or last saved (save again with overwrite to write over them)
    };

    virtual ~SetFiles() = default;
    // Saves the set. Unless overwrite, first makes sure that the files are as they were loaded
    // or last saved. Afterwards the journal holds only what is still unsaved.
    virtual Saved save(bool overwrite) = 0;
    // What the last save had to say for the status row: why it failed, or what it could not do
    // though it saved; "" when nothing.
    virtual const char* save_message() const = 0;
    // The user chose to leave without saving the changes.
    virtual void changes_discarded() = 0;
    // An undo or a redo brought every level back to what the files hold: nothing is unsaved.
    virtual void back_at_saved() {}
    // Something the user should know, once, in the message place (null: nothing): that the
    // changes are not being kept safe as they should be.
    virtual const char* take_notice() = 0;
};

class MapSetSession final : public SetFiles {
public:
    LevelStore store;
    MapLoader loader;  // the loader's state: its decoder lives for the whole run
    Journal journal;   // every unsaved change, for a start after a crash

    // Loading, a step at a time, so that whoever shows it can show each step's messages as they
    // come. First a save cut off by a crash is finished or undone (see MapSaver::recover: a run
    // that only reads changes nothing and reads the files where the recovery would leave them),
    // then the HEAD file is read and the levels loaded from the set's files.
    SaveRecovery recover_save(bool may_save);
    // After recover_save found another process saving the set: looks again every few
    // milliseconds until its save has ended, or for at most ms.
    SaveRecovery wait_for_save(bool may_save, int ms);
    const SaveRecovery& last_recovery() const { return recovered_; }
    bool read_head(LoadMessages& said);
    LevelLoad load_level(std::int16_t level, LoadMessages& said);

    // Notes the files as they are on disk now: as loaded, for the journal and the saves.
    void note_files();
    const SetIdentity& on_disk() const { return on_disk_.identity; }
    // True when the files are not as loaded or last saved: another program wrote them (their
    // change time tells even when their size and modification time were put back).
    bool changed_on_disk() const;

    // Reads the journal beside the set against the files as noted; with apply, its records are
    // replayed onto the store (see scan_journal).
    JournalScan scan_journal(bool apply);

    // Saves the set without looking at the disk first, and keeps the journal in step: removed
    // after a save that wrote both files, begun anew of the files as they are after one that
    // failed but changed them.
    SaveStatus save_set(const SaveOptions& options = {});
    const SaveReport& last_save() const { return saver_.report(); }

    Saved save(bool overwrite) override;
    const char* save_message() const override { return saver_.report().message.data(); }
    void changes_discarded() override { journal.remove(); }
    // The journal's changes add up to none: it goes, and the next change begins one anew.
    void back_at_saved() override { journal.saved(on_disk_.identity); }
    const char* take_notice() override;

private:
    SetLook on_disk_;                     // the files as loaded or last saved
    SaveRecovery recovered_;              // what the recovery before loading found
    const char* map_path_ = kSetMapPath;  // where the files are read from (see recover_save)
    const char* head_path_ = kSetHeadPath;
    JournalBuffer journal_buffer_;     // the journal reader's record
    MapSaver saver_;                   // the save's buffers and its last report
    std::uint32_t failures_told_ = 0;  // journal failures take_notice has told of
};

}  // namespace vellori
