// The map-set session's save: the look at the disk first, the save, and the journal kept in step.
#include "mapset/session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "files/set_names.h"
#include "mapset/store_edit.h"
#include "tests/mapset/support.h"

namespace vellori {
namespace {

using Saved = SetFiles::Saved;

class SessionSave : public test::InTempDir {
protected:
    // A set saved and loaded as the start-up does, the journal recording.
    void SetUp() override {
        InTempDir::SetUp();
        auto fixture = std::make_unique<LevelStore>();
        ASSERT_EQ(save_maps(*fixture), SaveStatus::Saved);
        LoadMessages said;
        ASSERT_TRUE(set->read_head(said));
        for (std::int16_t level = 0; level < kLevels; ++level) {
            ASSERT_EQ(set->load_level(level, said), LevelLoad::Loaded);
        }
        set->note_files();
        set->journal.attach(set->store, set->on_disk());
        set->store.observers.add(&set->journal);
    }

    std::unique_ptr<MapSetSession> set = std::make_unique<MapSetSession>();
};

TEST_F(SessionSave, FilesChangedByAnotherProgramAreNotWrittenOverUnasked) {
    write_cell(set->store, Plane::Map, cell_index(1, 2, 3), 0x44);
    ASSERT_TRUE(std::filesystem::exists(kJournalPath));
    const test::Bytes theirs = {0xCD, 0xAB};
    test::write_file(kSetHeadPath, theirs);

    EXPECT_EQ(set->save(false), Saved::FilesChanged);
    EXPECT_EQ(test::read_file(kSetHeadPath), theirs) << "nothing written";
    EXPECT_TRUE(std::filesystem::exists(kJournalPath)) << "the change is still unsaved";

    EXPECT_EQ(set->save(true), Saved::Yes);
    EXPECT_STREQ(set->save_message(), "");
    EXPECT_EQ(test::read_file(kSetHeadPath).size(), 402u);
    EXPECT_FALSE(std::filesystem::exists(kJournalPath)) << "nothing unsaved is left";
    EXPECT_FALSE(set->changed_on_disk()) << "its own save is no other program's change";
    EXPECT_EQ(set->save(false), Saved::Yes);
}

// A save that fails says why, and the journal keeps the change.
TEST_F(SessionSave, FailedSaveKeepsTheJournal) {
    write_cell(set->store, Plane::Obj, cell_index(4, 5, 6), 0x13);
    std::filesystem::remove(kSetMapPath);
    std::filesystem::create_directory(kSetMapPath);
    EXPECT_EQ(set->save(true), Saved::No);
    EXPECT_EQ(set->last_save().status, SaveStatus::MapFailed);
    EXPECT_TRUE(std::filesystem::exists(kJournalPath));
}

}  // namespace
}  // namespace vellori
