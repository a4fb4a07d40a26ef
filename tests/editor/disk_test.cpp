// The road of one key to the disk: a cell placed, the map set saved with the real save, and the
// files read back into a fresh store.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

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

}  // namespace
}  // namespace vellori::test
