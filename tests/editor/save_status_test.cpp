// What the status row says after a real save that did not go plainly: a backup that failed,
// a read-only map file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include "mapset/save/save.h"
#include "tests/editor/session.h"
#include "tests/mapset/support.h"

namespace vellori::test {
namespace {

using SaveStatusRow = InTempDir;

TEST_F(SaveStatusRow, SaysWhatTheSaveSaid) {
    struct Case {
        const char* name;
        void (*prepare)();
        bool map_altered;
        const char* row;
        const char* message;  // in the message place
    };
    const Case cases[] = {
        {"backup failed", [] { std::filesystem::create_directory("maptemp.old"); }, false,
         "Backup failed - saved without backup", "Saved"},
        {"read-only", [] { ::chmod("maptemp.wl1", 0444); }, true, "maptemp.wl1 is read-only - map set not saved", ""},
    };
    for (const Case& c : cases) {
        for (const auto& entry : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(entry.path());
        auto first = std::make_unique<LevelStore>();
        ASSERT_EQ(save_maps(*first), SaveStatus::Saved);
        c.prepare();
        auto s = std::make_unique<Session>();
        DiskSave disk(s->store);
        s->editor.files = &disk;
        s->run(script({'E', 'E', ' ', 'S'}));
        EXPECT_EQ(s->state.map_altered, c.map_altered) << c.name;
        const std::string row = c.row;
        EXPECT_EQ(s->text(24, 1, static_cast<int>(row.size())), row) << c.name;
        EXPECT_EQ(s->message(), c.message) << c.name;
    }
}

// The warning gives way to the mode line at the next save that has nothing to say.
TEST_F(SaveStatusRow, WarningIsClearedByAPlainSave) {
    auto first = std::make_unique<LevelStore>();
    ASSERT_EQ(save_maps(*first), SaveStatus::Saved);
    std::filesystem::create_directory("maptemp.old");
    auto s = std::make_unique<Session>();
    DiskSave disk(s->store);
    s->editor.files = &disk;
    s->hooks = {{4, [] { std::filesystem::remove("maptemp.old"); }}};
    s->run(script({'E', 'E', ' ', 'S', 'S'}));
    EXPECT_EQ(s->text(24, 1, 15), "Edit mode - Map");
}

}  // namespace
}  // namespace vellori::test
