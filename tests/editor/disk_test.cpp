// The road of one key to the disk: a cell placed, the map set saved with the real save, and the
// files read back into a fresh store; and the recovery journal of a session replayed onto the set
// as loaded.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "mapset/journal/journal.h"
#include "mapset/journal/reader.h"
#include "mapset/save/save.h"
#include "tests/editor/session.h"
#include "tests/mapset/support.h"

namespace vellori::test {
namespace {

// Saving writes into the working directory, so each test gets a fresh one.
class EditorOnDisk : public InTempDir {
protected:
    // Reads the saved map set back as the program does at start.
    static std::unique_ptr<LevelStore> reload() { return read_saved_set(); }
};

TEST_F(EditorOnDisk, PlacedCellIsSavedAndReadBack) {
    for (const std::vector<int>& keys : {script({'E', 'E', ' ', 'S'}), script({'E', 'E', ' ', kEsc, 'Y'})}) {
        auto s = std::make_unique<Session>();
        DiskSave disk(s->store);
        s->editor.files = &disk;
        s->run(keys);
        EXPECT_FALSE(s->state.map_altered);
        const auto saved = reload();
        EXPECT_EQ(saved->map_plane[cell_index(0, 10, 30)], 0x6C);
        EXPECT_EQ(saved->map_plane, s->store.map_plane);
        EXPECT_EQ(saved->obj_plane, s->store.obj_plane);
        EXPECT_EQ(saved->level_headers[9].title, s->store.level_headers[9].title);
    }
}

// A MAP file that cannot be written (a directory stands in its place): the editor says so and
// keeps the change marked as unsaved.
TEST_F(EditorOnDisk, SaveThatCannotWriteIsReported) {
    std::filesystem::create_directory("maptemp.wl1");
    auto s = std::make_unique<Session>();
    DiskSave disk(s->store);
    s->editor.files = &disk;
    s->run(script({'E', 'E', ' ', 'S'}));
    EXPECT_TRUE(s->state.map_altered);
    EXPECT_EQ(s->text(24, 1, 31), "Save failed - map set not saved");
}

// The journal records the undo and redo of a swap (of both levels, through the store) as they
// wrote: replayed onto the set as loaded, it gives the store the session left.
TEST_F(EditorOnDisk, TheJournalReplaysAnUndoneAndRedoneSwap) {
    // Level 2 a copy of level 1 with a title of its own, level 1 with an undone replace, then the
    // two swapped.
    const std::vector<int> swapped = join({script({'l', '2', 'c'}), script({'t', 'x', kBackspace, 'q', kEnter}),
                                           script({kF1, 'E', '.', 'R', 'u'}), script({fkey(2), 'l', '1', 's'})});
    const std::vector<int> undone = join({swapped, script({'u', fkey(2), 'u', 'u'})});
    const SetIdentity loaded = {{true, 11, 402, 1700000000, 5}, {true, 12, 9000, 1700000001, 6}};
    auto buffer = std::make_unique<JournalBuffer>();
    for (const std::vector<int>& keys : {swapped, undone, join({undone, script({'U', 'U', 'U'})})}) {
        std::filesystem::remove(kJournalPath);
        auto s = std::make_unique<Session>();
        Journal journal;
        journal.attach(s->store, loaded);
        s->store.observers.add(&journal);
        s->run(keys);
        EXPECT_EQ(s->keys_read, keys.size());
        journal.keep();
        auto replayed = std::make_unique<Session>();
        EXPECT_EQ(scan_journal_file(kJournalPath, loaded, &replayed->store, *buffer).state, JournalState::Matches);
        EXPECT_EQ(replayed->store.map_plane, s->store.map_plane);
        EXPECT_EQ(replayed->store.obj_plane, s->store.obj_plane);
        for (int level = 0; level < kLevels; ++level)
            EXPECT_EQ(replayed->store.level_headers[level].title, s->store.level_headers[level].title) << level;
    }
}

}  // namespace
}  // namespace vellori::test
